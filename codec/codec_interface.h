#pragma once

#include <cstdint>
#include <cstring>

#include <windows.h>

#include "containers/pointer_array.h"

// The entry points an input codec may export, looked up by these names in this order. All are
// cdecl with 32-bit arguments, and truth values are one byte wide. The plug-in calls only the
// tag, format and information entry points; the player's own entry points (decoding, playback
// control, option pages) are typed loosely because their arguments are the player's business.

static_assert(sizeof(bool) == 1, "codec truth values are one byte");

// A codec's tag list: PointerArray of TagElement pointers. Elements a codec's GetTags appended
// belong to that codec and go back through its ClearTags.
typedef PointerArray TagList;

typedef void(__cdecl* WhatFormatsProc)(int32_t index, char* extension, char* description);
typedef void(__cdecl* GetTrackInfoProc)(const char* path, int32_t* info1, int32_t* info2,
                                        int32_t* info3, int32_t* info4, int32_t* info5,
                                        char* artist, char* title, char* album,
                                        int32_t* yearAndTrack, int32_t* extra, char* genre);
typedef void*(__cdecl* CreateANewDecoderObjectProc)();
typedef void(__cdecl* DeleteADecoderObjectProc)();
typedef int32_t(__cdecl* OutputWantsABlockOfDataProc)();
typedef int32_t(__cdecl* ShowAboutOptionsPageProc)();
typedef int32_t(__cdecl* SkipToProc)();
typedef int32_t(__cdecl* SetVolumeProc)();
typedef int32_t(__cdecl* PauseProc)();
typedef int32_t(__cdecl* UnPauseProc)();
typedef int32_t(__cdecl* GetStringInfoProc)();
typedef bool(__cdecl* SetIDTagElementProc)(const char* path, const char* name, const char* value);
typedef void(__cdecl* GetIDTagElementProc)(const char* path, int32_t index, char* name,
                                           char* value);
typedef int32_t(__cdecl* IsThisProtectedProc)();
typedef void(__cdecl* GetFileInfoShort1Proc)(const char* path, int32_t* info1, int32_t* info2,
                                             int32_t* info3, int32_t* info4, int32_t* info5,
                                             char* buffer);
typedef bool(__cdecl* GetTagsProc)(const char* path, TagList* list, char* buffer);
typedef void(__cdecl* ClearTagsProc)(TagList* list);
typedef bool(__cdecl* SetTagsProc)(const char* path, TagList* list);
typedef int32_t(__cdecl* DeleteATagProc)();
typedef void(__cdecl* DeleteAllTagsProc)(const char* path);
typedef int32_t(__cdecl* GetTagOptionsProc)();

// Not a codec entry point: the per-element writer a caller of WriteTagsNoPath supplies, called
// through the same door.
typedef bool(__cdecl* WriteTagElementProc)(const char* name, const char* value);

// Buffer sizes the codecs write into.
const int formatExtensionBufferSize = 260;
const int formatDescriptionBufferSize = 260;
const int tagNameBufferSize = 1000;
const int tagValueBufferSize = 10000;
const int getTagsBufferSize = 260;
const int fileInfoBufferSize = 1000;
const int trackTextBufferSize = 100;
const int trackGenreBufferSize = 260;
const int fileNumberCount = 5;

const int codecEntryPointCount = 21;

// Looks an entry point up by name; null when the library does not export it. The one place where
// a platform symbol becomes a typed codec entry point.
template <typename Proc> Proc LookUpEntryPoint(HMODULE module, const char* name) {
    FARPROC found = GetProcAddress(module, name);
    Proc typed;
    static_assert(sizeof typed == sizeof found, "entry points are plain code pointers");
    std::memcpy(&typed, &found, sizeof typed);
    return typed;
}
