#include "codec/tag_file.h"

#include <cstdlib>
#include <cstring>

#include "codec/codec_door.h"
#include "codec/codec_guard.h"

namespace {

// Calls the codec for every element the per-element writers take: named and valued ones. A
// nameless element has nothing to be written under. Stops at the first call the codec faults in.
template <class Write> void WriteEachElement(const TagList* list, Write& write) {
    for (int32_t index = 0; index < list->count; ++index) {
        const TagElement* element = static_cast<const TagElement*>(list->items[index]);
        if (element != nullptr && element->value != nullptr && element->name != nullptr &&
            !write(element->name->Narrow(), element->value->Narrow())) {
            return;
        }
    }
}

// The body of both write entry points: SetTags when the codec has it, else write for each element
// when hasElementWriter.
template <class Write>
bool WriteTagList(const char* path, TagList* list, SetTagsProc SetTags, bool hasElementWriter,
                  Write& write) {
    if (list->count == 0) {
        return true;
    }
    if (SetTags != nullptr) {
        bool result = false;
        // A fault ends the write with the result held before it.
        return CallSetTags(SetTags, path, list, result) ? result : true;
    }
    if (hasElementWriter) {
        WriteEachElement(list, write);
    }
    return true;
}

} // namespace

TagFile::TagFile(const char* path) {
    CopyPath(path_, path);
}

bool TagFile::ReadTags(TagList* destination, GetIDTagElementProc GetIDTagElement,
                       GetTagsProc GetTags, ClearTagsProc ClearTags) {
    if (GetTags != nullptr && ClearTags != nullptr) {
        TagList codecList;
        bool result = false;
        if (!CallGetTags(GetTags, path_, &codecList, true, result)) {
            AbandonTagList(&codecList);
            return true;
        }
        // The elements are the codec's memory: reading them is guarded too.
        auto copy = [&] { CopyTagList(&codecList, destination, true); };
        if (!RunGuarded(copy)) {
            AbandonTagList(&codecList);
            return result;
        }
        // An empty list has nothing of the codec's to hand back.
        if (codecList.count != 0) {
            ReturnTagList(ClearTags, codecList);
        } else {
            codecList.Clear();
        }
        return result;
    }
    if (GetIDTagElement != nullptr) {
        char name[tagNameBufferSize];
        char value[tagValueBufferSize];
        for (int32_t index = 0; index < maxTagElements; ++index) {
            if (!CallGetIDTagElement(GetIDTagElement, path_, index, name, value) ||
                name[0] == '\0') {
                break;
            }
            if (value[0] == '\0') {
                continue;
            }
            TagElement* element = NewTagElement();
            if (element == nullptr) {
                break;
            }
            element->name->SetNarrow(name);
            element->value->SetNarrow(value);
            if (!AddTagElement(destination, element)) {
                break;
            }
        }
    }
    return true;
}

bool TagFile::WriteTags(TagList* list, SetIDTagElementProc SetIDTagElement, SetTagsProc SetTags) {
    auto write = [&](const char* name, const char* value) {
        return CallSetIDTagElement(SetIDTagElement, path_, name, value);
    };
    return WriteTagList(path_, list, SetTags, SetIDTagElement != nullptr, write);
}

bool TagFile::WriteTagsNoPath(TagList* list, WriteTagElementProc writeElement,
                              SetTagsProc SetTags) {
    auto write = [&](const char* name, const char* value) {
        return CallWriteTagElement(writeElement, name, value);
    };
    return WriteTagList(path_, list, SetTags, writeElement != nullptr, write);
}
