#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "codec/codec_interface.h"
#include "containers/pointer_array.h"
#include "system/owned_handle.h"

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

// Why a library in the codec folder gives no formats.
enum class LibrarySkip : int32_t {
    notLoadable,   // LoadLibraryA failed; detail is the platform's error code
    noWhatFormats, // loaded and kept as a module, but it announces nothing
    noFormats,     // its WhatFormats announced no format at all
    faulted,       // WhatFormats faulted at index detail: left out of the registry
    outOfMemory,   // its record could not be allocated
};

// A library the scan found that contributes no formats.
struct SkippedLibrary {
    char libraryPath[codecPathSize];
    LibrarySkip reason;
    int32_t detail;
};

// The text that swxhost and the README use for a reason.
const char* LibrarySkipText(LibrarySkip reason);

// The process's index of the input codecs: formats in the order announced, modules in the order
// the codec folder scan found them, and the libraries that gave no formats with the reason.
// Owns every record in the arrays and every library it loaded, faulted ones included (those
// are never handed out).
struct CodecRegistry {
    PointerArray formats;
    PointerArray modules;
    PointerArray skipped;
    // The module handle of every library it loaded; unloaded by DestroyCodecRegistry. Not a
    // vector: a process short of memory gets a refusal, not a throw out of the host's call.
    PointerArray libraries;
};

// The process-wide registry, created exactly once on first use by scanning the codec folder,
// also when several threads ask at once: the others wait until the scan is complete. Null only
// when it cannot be allocated (the next call tries again).
CodecRegistry* GetCodecRegistry();
// The module of the first format (in scan order) whose extension matches, ignoring case.
CodecModule* FindCodecForExtension(const char* extension);
bool IsExtensionHandled(const char* extension);
// By the extension of the file's long name (GetLongNameExtension).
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
