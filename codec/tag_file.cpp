#include "codec/tag_file.h"

#include <cstdlib>
#include <cstring>

#include "codec/codec_guard.h"

namespace {

const int getTagsScratchSize = 260;

// Calls the codec for every element the per-element writers take: named and valued ones. A
// nameless element has nothing to be written under.
template <class Write> void WriteEachElement(const TagList* list, Write& write) {
    for (int32_t index = 0; index < list->count; ++index) {
        const TagElement* element = static_cast<const TagElement*>(list->items[index]);
        if (element != nullptr && element->value != nullptr && element->name != nullptr) {
            write(element->name->Narrow(), element->value->Narrow());
        }
    }
}

// The body of both write entry points: SetTags when the codec has it, else write for each element
// when hasElementWriter. write is built by the caller, so nothing with a destructor enters the
// guarded work.
template <class Write>
bool WriteTagList(const char* path, TagList* list, SetTagsProc SetTags, bool hasElementWriter,
                  Write& write) {
    if (list->count == 0) {
        return true;
    }
    bool result = true;
    auto work = [&] {
        if (SetTags != nullptr) {
            result = SetTags(path, list);
        } else if (hasElementWriter) {
            WriteEachElement(list, write);
        }
    };
    RunGuarded(work);
    return result;
}

} // namespace

TagFile::TagFile(const char* path) {
    CopyPath(path_, path);
}

bool TagFile::ReadTags(TagList* destination, GetIDTagElementProc GetIDTagElement,
                       GetTagsProc GetTags, ClearTagsProc ClearTags) {
    bool result = true;
    if (GetTags != nullptr && ClearTags != nullptr) {
        // Outside the guard: its slot array is released however the codec call ends.
        TagList codecList;
        auto work = [&] {
            char scratch[getTagsScratchSize];
            result = GetTags(path_, &codecList, scratch);
            CopyTagList(&codecList, destination, true);
            if (codecList.count != 0) {
                ClearTags(&codecList);
            }
        };
        RunGuarded(work);
        codecList.Clear();
        return result;
    }
    if (GetIDTagElement != nullptr) {
        auto work = [&] {
            char name[tagNameBufferSize] = {};
            char value[tagValueBufferSize] = {};
            for (int32_t index = 0;; ++index) {
                GetIDTagElement(path_, index, name, value);
                // A codec that fills a buffer to the end without a terminator is cut there.
                name[sizeof name - 1] = 0;
                value[sizeof value - 1] = 0;
                if (name[0] == 0) {
                    return;
                }
                if (value[0] == 0) {
                    continue;
                }
                TagElement* element = NewTagElement();
                if (element == nullptr) {
                    return;
                }
                element->name->SetNarrow(name);
                element->value->SetNarrow(value);
                destination->Add(element);
            }
        };
        RunGuarded(work);
    }
    return result;
}

bool TagFile::WriteTags(TagList* list, SetIDTagElementProc SetIDTagElement, SetTagsProc SetTags) {
    auto write = [&](const char* name, const char* value) { SetIDTagElement(path_, name, value); };
    return WriteTagList(path_, list, SetTags, SetIDTagElement != nullptr, write);
}

bool TagFile::WriteTagsNoPath(TagList* list, WriteTagElementProc writeElement,
                              SetTagsProc SetTags) {
    auto write = [&](const char* name, const char* value) { writeElement(name, value); };
    return WriteTagList(path_, list, SetTags, writeElement != nullptr, write);
}
