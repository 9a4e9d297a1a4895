/*
 * Creates, searches, copies and releases the tag records that lists exchange with codecs. Records
 * and texts come from malloc, and the texts' constructor and destructor are run by hand, so
 * creation and release must go through the matching functions here. AddTagElement takes over an
 * element whether or not it finds room for it, which lets CopyTagList stop at a refusal without
 * cleaning up.
 */
#include "codec/tag_element.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <wchar.h>

DualText* NewTagText() {
    void* storage = std::malloc(sizeof(DualText));
    if (storage == nullptr) {
        return nullptr;
    }
    DualText* text = new (storage) DualText();
    // A text without its empty forms is no text: callers set and read it as a whole one.
    if (text->narrow == nullptr || text->wide == nullptr) {
        DeleteTagText(text);
        return nullptr;
    }
    return text;
}

void DeleteTagText(DualText* text) {
    if (text != nullptr) {
        text->~DualText();
        std::free(text);
    }
}

TagElement* NewTagElement() {
    TagElement* element = static_cast<TagElement*>(std::malloc(sizeof(TagElement)));
    if (element == nullptr) {
        return nullptr;
    }
    InitTagElement(element);
    // Either text may be missing alone; FreeTagElement accepts such a half-built element because
    // its release calls take null.
    if (element->name == nullptr || element->value == nullptr) {
        FreeTagElement(element);
        std::free(element);
        return nullptr;
    }
    return element;
}

// Each pointer is cleared after its release, so a second call on the same element releases nothing
// twice.
void FreeTagElement(TagElement* element) {
    std::free(element->data);
    element->data = nullptr;
    DeleteTagText(element->name);
    element->name = nullptr;
    DeleteTagText(element->value);
    element->value = nullptr;
}

bool AddTagElement(TagList* list, TagElement* element) {
    if (list->Add(element) != 0) {
        return true;
    }
    FreeTagElement(element);
    std::free(element);
    return false;
}

void FreeTagList(TagList* list) {
    if (list == nullptr) {
        return;
    }
    for (int32_t index = 0; index < list->count; ++index) {
        TagElement* element = static_cast<TagElement*>(list->items[index]);
        if (element != nullptr) {
            FreeTagElement(element);
            std::free(element);
        }
    }
    list->Clear();
}

bool TagNamesEqual(const DualText* a, const DualText* b) {
    return _wcsicmp(a->Wide(), b->Wide()) == 0;
}

TagElement* FindTagElement(const DualText* name, const TagList* list) {
    for (int32_t index = 0; index < list->count; ++index) {
        TagElement* element = static_cast<TagElement*>(list->items[index]);
        if (element != nullptr && element->name != nullptr && TagNamesEqual(element->name, name)) {
            return element;
        }
    }
    return nullptr;
}

bool HasTagElement(const DualText* name, const TagList* list) {
    return FindTagElement(name, list) != nullptr;
}

// Old contents are overwritten, not released, so a filled element must go through FreeTagElement
// first. Either text is left null when memory runs out.
void InitTagElement(TagElement* element) {
    std::memset(element, 0, sizeof *element);
    element->name = NewTagText();
    element->value = NewTagText();
}

namespace {
DualText* CopyText(const DualText* source) {
    DualText* copy = NewTagText();
    if (copy != nullptr) {
        copy->SetWide(source->Wide());
    }
    return copy;
}
} // namespace

// Each copy is appended at once and counts in later name tests: from "Title" and "TITLE" into an
// empty destination, only "Title" is copied unless duplicates are allowed. The lists must be two
// different ones, because with duplicates allowed the loop would chase a count it keeps raising.
void CopyTagList(const TagList* source, TagList* destination, bool allowDuplicates) {
    for (int32_t index = 0; index < source->count; ++index) {
        const TagElement* original = static_cast<const TagElement*>(source->items[index]);
        if (original == nullptr || original->name == nullptr) {
            continue;
        }
        if (!allowDuplicates && HasTagElement(original->name, destination)) {
            continue;
        }
        // Zeroed memory, not NewTagElement, so a source without a value gives a copy whose value
        // is null too.
        TagElement* copy = static_cast<TagElement*>(std::calloc(1, sizeof(TagElement)));
        if (copy == nullptr) {
            return;
        }
        copy->name = CopyText(original->name);
        copy->dataLength = original->dataLength;
        if (original->dataLength != 0 && original->data != nullptr) {
            copy->data = static_cast<uint8_t*>(std::malloc(original->dataLength));
            if (copy->data != nullptr) {
                std::memcpy(copy->data, original->data, original->dataLength);
            }
        }
        if (original->value != nullptr) {
            copy->value = CopyText(original->value);
        }
        // The refused copy is already released; those appended earlier stay in the destination.
        if (!AddTagElement(destination, copy)) {
            return;
        }
    }
}
