#pragma once

#include "codec/codec_interface.h"
#include "codec/tag_element.h"
#include "system/path_text.h"

// Reads a file's tags out of its codec into a list of the caller's own and writes lists back.
// Every entry point may be null; the whole-list ones are preferred. A fault or exception inside
// a codec ends the operation quietly with the result held at that moment. The per-element read
// ends after maxTagElements elements, so a codec that never ends its list cannot hang the host.
const int32_t maxTagElements = 10000;

class TagFile {
public:
    explicit TagFile(const char* path);

    // Appends the file's tags to destination, which stays the caller's (release it with
    // FreeTagList). False only when GetTags said so.
    bool ReadTags(TagList* destination, GetIDTagElementProc GetIDTagElement, GetTagsProc GetTags,
                  ClearTagsProc ClearTags);
    // Hands the list to SetTags, or each named element with a value to SetIDTagElement; a payload
    // never reaches the per-element writer. False only when SetTags said so.
    bool WriteTags(TagList* list, SetIDTagElementProc SetIDTagElement, SetTagsProc SetTags);
    // The same with a per-element writer that is given no path.
    bool WriteTagsNoPath(TagList* list, WriteTagElementProc writeElement, SetTagsProc SetTags);

private:
    char path_[pathBufferSize];
};
