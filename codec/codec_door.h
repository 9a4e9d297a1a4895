#pragma once

#include <cstdint>

#include "codec/codec_interface.h"

// The one door to the codecs: every call into a codec's entry point goes through these. Each
// runs the entry point under the guard, empties the buffers the codec writes into before the
// call and ends their texts at the last byte after it. Each returns false when the codec faulted
// (the call was cut short) and true when it returned; the codec's own answer goes to an
// out-parameter.
//
// A list that a codec had in hand when it faulted is in an unknown state: hand it to
// AbandonTagList, never to ClearTags or PointerArray::Clear.

bool CallWhatFormats(WhatFormatsProc WhatFormats, int32_t index,
                     char (&extension)[formatExtensionBufferSize],
                     char (&description)[formatDescriptionBufferSize]);

// withBuffer hands the codec a scratch buffer; without it the codec gets null.
bool CallGetTags(GetTagsProc GetTags, const char* path, TagList* list, bool withBuffer,
                 bool& result);
bool CallClearTags(ClearTagsProc ClearTags, TagList* list);
bool CallSetTags(SetTagsProc SetTags, const char* path, TagList* list, bool& result);
bool CallDeleteAllTags(DeleteAllTagsProc DeleteAllTags, const char* path);

bool CallGetIDTagElement(GetIDTagElementProc GetIDTagElement, const char* path, int32_t index,
                         char (&name)[tagNameBufferSize], char (&value)[tagValueBufferSize]);
bool CallSetIDTagElement(SetIDTagElementProc SetIDTagElement, const char* path, const char* name,
                         const char* value);
bool CallWriteTagElement(WriteTagElementProc writeElement, const char* name, const char* value);

bool CallGetFileInfoShort1(GetFileInfoShort1Proc GetFileInfoShort1, const char* path,
                           int32_t (&numbers)[fileNumberCount]);
// The three texts are trackTextBufferSize bytes each, the genre trackGenreBufferSize.
bool CallGetTrackInfo(GetTrackInfoProc GetTrackInfo, const char* path,
                      int32_t (&numbers)[fileNumberCount], char* artist, char* title, char* album,
                      int32_t& yearAndTrack, int32_t& sixth, char* genre);

// Forgets a list without touching its slots or elements: leaking them is safe, freeing what a
// faulted codec left half-built is not.
void AbandonTagList(TagList* list);
// Hands a list that GetTags filled back to the codec's ClearTags and releases its slots; a list
// the codec faulted on in ClearTags is abandoned. False when ClearTags faulted.
bool ReturnTagList(ClearTagsProc ClearTags, TagList& list);
