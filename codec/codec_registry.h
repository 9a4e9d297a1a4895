#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "codec/codec_interface.h"
#include "containers/pointer_array.h"

const int codecExtensionSize = 100;
const int codecDescriptionSize = 260;
const int codecPathSize = 260;
// A codec's format list ends at this many formats even if its WhatFormats never writes an empty
// extension, so a faulty codec cannot hang the host.
const int maxFormatsPerCodec = 1000;

// One loaded codec library: its path, its handle and the 21 entry points in lookup order, each
// null when the library does not export it.
struct CodecModule {
    char libraryPath[codecPathSize];
    HMODULE moduleHandle;
    WhatFormatsProc WhatFormats;
    GetTrackInfoProc GetTrackInfo;
    CreateANewDecoderObjectProc CreateANewDecoderObject;
    DeleteADecoderObjectProc DeleteADecoderObject;
    OutputWantsABlockOfDataProc OutputWantsABlockOfData;
    ShowAboutOptionsPageProc ShowAboutOptionsPage;
    SkipToProc SkipTo;
    SetVolumeProc SetVolume;
    PauseProc Pause;
    UnPauseProc UnPause;
    GetStringInfoProc GetStringInfo;
    SetIDTagElementProc SetIDTagElement;
    GetIDTagElementProc GetIDTagElement;
    IsThisProtectedProc IsThisProtected;
    GetFileInfoShort1Proc GetFileInfoShort1;
    GetTagsProc GetTags;
    ClearTagsProc ClearTags;
    SetTagsProc SetTags;
    DeleteATagProc DeleteATag;
    DeleteAllTagsProc DeleteAllTags;
    GetTagOptionsProc GetTagOptions;
};

static_assert(sizeof(CodecModule) == 260 + 4 + 4 * codecEntryPointCount, "CodecModule layout");
static_assert(offsetof(CodecModule, moduleHandle) == 260, "CodecModule layout");
static_assert(offsetof(CodecModule, WhatFormats) == 264, "CodecModule layout");
static_assert(offsetof(CodecModule, GetTags) == 264 + 4 * 15, "CodecModule layout");
static_assert(offsetof(CodecModule, GetTagOptions) == 264 + 4 * 20, "CodecModule layout");

// One format a codec announced. It names its module by path only.
struct CodecFormat {
    char extension[codecExtensionSize];
    char description[codecDescriptionSize];
    char codecPath[codecPathSize];
};

static_assert(sizeof(CodecFormat) == 620, "CodecFormat layout");
static_assert(offsetof(CodecFormat, description) == 100, "CodecFormat layout");
static_assert(offsetof(CodecFormat, codecPath) == 360, "CodecFormat layout");

// The process's index of the input codecs: formats in the order announced, modules in the order
// the codec folder scan found them. Owns every record in both arrays.
struct CodecRegistry {
    PointerArray formats;
    PointerArray modules;
};

static_assert(sizeof(CodecRegistry) == 32, "CodecRegistry layout");
static_assert(offsetof(CodecRegistry, modules) == 16, "CodecRegistry layout");

// The process-wide registry, created on first use by scanning the codec folder once; null only
// when it cannot be allocated (the next call tries again).
CodecRegistry* GetCodecRegistry();
// The module of the first format (in scan order) whose extension matches, ignoring case.
CodecModule* FindCodecForExtension(const char* extension);
bool IsExtensionHandled(const char* extension);
bool IsFileHandled(const char* path);
// Appends "*.ext" entries separated by ";" for every extension shorter than 7 characters and
// returns the number of format records. The caller's buffer must hold its text, 8 characters per
// format and the terminator.
int32_t GetExtensionListText(char* text);
// The same, writing at most textSize bytes: an entry that does not fit whole ends the list.
int32_t GetExtensionListText(char* text, std::size_t textSize);
// Frees every record, unloads the libraries and releases the registry; the process-wide registry
// is created afresh on its next use.
void DestroyCodecRegistry(CodecRegistry* registry);
