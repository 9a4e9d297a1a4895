/*
 * Converts tags between the core's items, whose texts are UTF-8, and lists of elements, whose
 * texts have wide and narrow forms. Filling a list sets each text from UTF-8 and copies the
 * payload; reading one goes through the wide form back to UTF-8. Payloads are copied both ways, so
 * items and elements never share those bytes.
 */
#include "reference_codecs/common/tag_list_bridge.h"

#include "system/text_helpers.h"

#include <cstdlib>
#include <cstring>

std::string Utf8FromWideText(const wchar_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    // The converted text is ours to free, so the string copies it first; a null result becomes an
    // empty text.
    char* utf8 = Utf8FromWide(text, true);
    std::string result = utf8 ? utf8 : "";
    std::free(utf8);
    return result;
}

std::string Utf8FromNarrowText(const char* text) {
    if (text == nullptr) {
        return std::string();
    }
    DualText value(text);
    return Utf8FromWideText(value.Wide());
}

void CopyAsNarrow(const std::string& utf8, char* destination, std::size_t size) {
    DualText value;
    value.SetUtf8(utf8.c_str());
    CopyBounded(destination, value.Narrow() ? value.Narrow() : "", size);
}

bool AppendElements(const std::vector<tags::TagItem>& items, TagList* list) {
    for (const tags::TagItem& item : items) {
        TagElement* element = NewTagElement();
        if (element == nullptr) {
            return false;
        }
        if (element->name) {
            element->name->SetUtf8(item.name.c_str());
        }
        if (element->value) {
            element->value->SetUtf8(item.value.c_str());
        }
        // malloc(0) may return null, which would pass for a lack of memory, so an empty payload
        // allocates nothing.
        if (!item.payload.empty()) {
            element->data = static_cast<uint8_t*>(std::malloc(item.payload.size()));
            if (element->data == nullptr) {
                // The element is not in the list yet, so freeing the list would miss it; those
                // added before stay there.
                FreeTagElement(element);
                return false;
            }
            std::memcpy(element->data, item.payload.data(), item.payload.size());
            element->dataLength = int32_t(item.payload.size());
        }
        list->Add(element);
    }
    return true;
}

std::vector<tags::TagItem> ItemsFromList(const TagList* list) {
    std::vector<tags::TagItem> items;
    for (int32_t i = 0; list && i < list->count; ++i) {
        const auto* element = static_cast<const TagElement*>(list->items[i]);
        if (element == nullptr || element->name == nullptr || element->name->Wide() == nullptr) {
            continue;
        }
        tags::TagItem item;
        item.name = Utf8FromWideText(element->name->Wide());
        if (element->value) {
            item.value = Utf8FromWideText(element->value->Wide());
        }
        // A length of zero or less counts as no payload.
        if (element->dataLength > 0 && element->data) {
            item.payload.assign(element->data, element->data + element->dataLength);
        }
        items.push_back(std::move(item));
    }
    return items;
}
