#include "codec/codec_door.h"

#include <cstring>

#include "codec/codec_guard.h"

namespace {

template <std::size_t size> void Empty(char (&buffer)[size]) {
    std::memset(buffer, 0, size);
}

// A codec that fills a buffer to its end without a terminator is cut there.
void EndText(char* buffer, std::size_t size) {
    buffer[size - 1] = '\0';
}

} // namespace

// Each work below holds only what it was given: a cut-short call leaves by a jump, so nothing
// with a destructor may live between the guard and the codec.

bool CallWhatFormats(WhatFormatsProc WhatFormats, int32_t index,
                     char (&extension)[formatExtensionBufferSize],
                     char (&description)[formatDescriptionBufferSize]) {
    // Emptied before each call: a codec that writes nothing past its last format ends the list
    // instead of repeating the previous one.
    extension[0] = '\0';
    description[0] = '\0';
    auto work = [&] { WhatFormats(index, extension, description); };
    const bool returned = RunGuarded(work);
    EndText(extension, sizeof extension);
    EndText(description, sizeof description);
    return returned;
}

bool CallGetTags(GetTagsProc GetTags, const char* path, TagList* list, bool withBuffer,
                 bool& result) {
    char buffer[getTagsBufferSize];
    char* const handed = withBuffer ? buffer : nullptr;
    if (withBuffer) {
        Empty(buffer);
    }
    result = false;
    auto work = [&] { result = GetTags(path, list, handed); };
    return RunGuarded(work);
}

bool CallClearTags(ClearTagsProc ClearTags, TagList* list) {
    auto work = [&] { ClearTags(list); };
    return RunGuarded(work);
}

bool CallSetTags(SetTagsProc SetTags, const char* path, TagList* list, bool& result) {
    result = false;
    auto work = [&] { result = SetTags(path, list); };
    return RunGuarded(work);
}

bool CallDeleteAllTags(DeleteAllTagsProc DeleteAllTags, const char* path) {
    auto work = [&] { DeleteAllTags(path); };
    return RunGuarded(work);
}

bool CallGetIDTagElement(GetIDTagElementProc GetIDTagElement, const char* path, int32_t index,
                         char (&name)[tagNameBufferSize], char (&value)[tagValueBufferSize]) {
    // Emptied before every call: a codec that writes nothing past its last element ends the
    // list instead of repeating the previous element forever.
    Empty(name);
    Empty(value);
    auto work = [&] { GetIDTagElement(path, index, name, value); };
    const bool returned = RunGuarded(work);
    EndText(name, sizeof name);
    EndText(value, sizeof value);
    return returned;
}

bool CallSetIDTagElement(SetIDTagElementProc SetIDTagElement, const char* path, const char* name,
                         const char* value) {
    auto work = [&] { SetIDTagElement(path, name, value); };
    return RunGuarded(work);
}

bool CallWriteTagElement(WriteTagElementProc writeElement, const char* name, const char* value) {
    auto work = [&] { writeElement(name, value); };
    return RunGuarded(work);
}

bool CallGetFileInfoShort1(GetFileInfoShort1Proc GetFileInfoShort1, const char* path,
                           int32_t (&numbers)[fileNumberCount]) {
    char buffer[fileInfoBufferSize];
    Empty(buffer);
    std::memset(numbers, 0, sizeof numbers);
    auto work = [&] {
        GetFileInfoShort1(path, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                          buffer);
    };
    return RunGuarded(work);
}

bool CallGetTrackInfo(GetTrackInfoProc GetTrackInfo, const char* path,
                      int32_t (&numbers)[fileNumberCount], char* artist, char* title, char* album,
                      int32_t& yearAndTrack, int32_t& sixth, char* genre) {
    std::memset(numbers, 0, sizeof numbers);
    std::memset(artist, 0, trackTextBufferSize);
    std::memset(title, 0, trackTextBufferSize);
    std::memset(album, 0, trackTextBufferSize);
    std::memset(genre, 0, trackGenreBufferSize);
    yearAndTrack = 0;
    sixth = 0;
    auto work = [&] {
        GetTrackInfo(path, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4], artist,
                     title, album, &yearAndTrack, &sixth, genre);
    };
    const bool returned = RunGuarded(work);
    EndText(artist, trackTextBufferSize);
    EndText(title, trackTextBufferSize);
    EndText(album, trackTextBufferSize);
    EndText(genre, trackGenreBufferSize);
    return returned;
}

void AbandonTagList(TagList* list) {
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

bool ReturnTagList(ClearTagsProc ClearTags, TagList& list) {
    if (!CallClearTags(ClearTags, &list)) {
        AbandonTagList(&list);
        return false;
    }
    list.Clear();
    return true;
}
