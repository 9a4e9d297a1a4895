/*
 * Builds the index of codec libraries on first request and answers lookups by extension from it.
 * GetCodecRegistry guards the one creation with an interlocked state; the scan loads each DLL in
 * the codec folder, resolves its entry points, asks for its formats and files the results, a skip
 * reason or both. Formats and modules are joined only by the library path text both carry. Lookups
 * read the finished arrays without a lock, so nothing may change a registry once it is published.
 */
#include "codec/codec_registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/codec_door.h"
#include "system/directory_enumerator.h"
#include "system/install_folder.h"
#include "system/path_text.h"
#include "system/text_helpers.h"

namespace {
// The one-time creation: unset, being created by one thread, or created. Interlocked operations
// are full barriers, so a thread that sees "created" sees the whole registry.
const LONG registryUnset = 0;
const LONG registryCreating = 1;
const LONG registryCreated = 2;
volatile LONG registryState = registryUnset;
// GetCodecRegistry stores it before the state becomes registryCreated and reads it only after
// seeing that state, so it needs no lock.
CodecRegistry* processRegistry = nullptr;

void LookUpEntryPoints(CodecModule& module) {
    const HMODULE handle = module.moduleHandle;
    module.WhatFormats = LookUpEntryPoint<WhatFormatsProc>(handle, "WhatFormats");
    module.GetTrackInfo = LookUpEntryPoint<GetTrackInfoProc>(handle, "GetTrackInfo");
    module.CreateANewDecoderObject =
        LookUpEntryPoint<CreateANewDecoderObjectProc>(handle, "CreateANewDecoderObject");
    module.DeleteADecoderObject =
        LookUpEntryPoint<DeleteADecoderObjectProc>(handle, "DeleteADecoderObject");
    module.OutputWantsABlockOfData =
        LookUpEntryPoint<OutputWantsABlockOfDataProc>(handle, "OutputWantsABlockOfData");
    module.ShowAboutOptionsPage =
        LookUpEntryPoint<ShowAboutOptionsPageProc>(handle, "ShowAboutOptionsPage");
    module.SkipTo = LookUpEntryPoint<SkipToProc>(handle, "SkipTo");
    module.SetVolume = LookUpEntryPoint<SetVolumeProc>(handle, "SetVolume");
    module.Pause = LookUpEntryPoint<PauseProc>(handle, "Pause");
    module.UnPause = LookUpEntryPoint<UnPauseProc>(handle, "UnPause");
    module.GetStringInfo = LookUpEntryPoint<GetStringInfoProc>(handle, "GetStringInfo");
    module.SetIDTagElement = LookUpEntryPoint<SetIDTagElementProc>(handle, "SetIDTagElement");
    module.GetIDTagElement = LookUpEntryPoint<GetIDTagElementProc>(handle, "GetIDTagElement");
    module.IsThisProtected = LookUpEntryPoint<IsThisProtectedProc>(handle, "IsThisProtected");
    module.GetFileInfoShort1 = LookUpEntryPoint<GetFileInfoShort1Proc>(handle, "GetFileInfoShort1");
    module.GetTags = LookUpEntryPoint<GetTagsProc>(handle, "GetTags");
    module.ClearTags = LookUpEntryPoint<ClearTagsProc>(handle, "ClearTags");
    module.SetTags = LookUpEntryPoint<SetTagsProc>(handle, "SetTags");
    module.DeleteATag = LookUpEntryPoint<DeleteATagProc>(handle, "DeleteATag");
    module.DeleteAllTags = LookUpEntryPoint<DeleteAllTagsProc>(handle, "DeleteAllTags");
    module.GetTagOptions = LookUpEntryPoint<GetTagOptionsProc>(handle, "GetTagOptions");
}

// The note is informative only: when memory for it or its slot runs out, it is dropped and the
// scan goes on.
void Skip(CodecRegistry& registry, const char* path, LibrarySkip reason, int32_t detail) {
    SkippedLibrary* skipped = static_cast<SkippedLibrary*>(std::calloc(1, sizeof(SkippedLibrary)));
    if (skipped == nullptr) {
        return;
    }
    CopyBounded(skipped->libraryPath, path, sizeof skipped->libraryPath);
    skipped->reason = reason;
    skipped->detail = detail;
    if (registry.skipped.Add(skipped) == 0) {
        std::free(skipped);
    }
}

// The formats a codec announces, in a list of their own until the codec has answered them all:
// a codec that faults is left out with nothing of it in the registry. The index of the faulting
// call, or -1 when every call returned.
int32_t CollectFormats(const CodecModule& module, PointerArray& collected) {
    char extension[formatExtensionBufferSize];
    char description[formatDescriptionBufferSize];
    for (int32_t index = 0; index < maxFormatsPerCodec; ++index) {
        if (!CallWhatFormats(module.WhatFormats, index, extension, description)) {
            return index;
        }
        // A codec with two formats is asked for 0, 1 and 2; the empty third answer ends the loop
        // with two records collected.
        if (extension[0] == '\0') {
            return -1;
        }
        CodecFormat* format = static_cast<CodecFormat*>(std::calloc(1, sizeof(CodecFormat)));
        // Running out of memory is no fault of the codec, so -1 keeps the formats collected so
        // far.
        if (format == nullptr) {
            return -1;
        }
        CopyBounded(format->extension, extension, sizeof format->extension);
        CopyBounded(format->description, description, sizeof format->description);
        CopyBounded(format->codecPath, module.libraryPath, sizeof format->codecPath);
        if (collected.Add(format) == 0) {
            std::free(format);
            return -1;
        }
    }
    return -1;
}

// Fits only arrays of calloc'd records without destructors; registry.libraries holds module
// handles and must not be passed here.
void FreeRecords(PointerArray& records) {
    for (int32_t k = 0; k < records.count; ++k) {
        std::free(records.items[k]);
    }
    records.Clear();
}

void AddLibrary(CodecRegistry& registry, const char* path) {
    LoadedLibrary library(LoadLibraryA(path));
    if (!library.IsValid()) {
        // The error code is read before Skip runs, whose own calls could overwrite it.
        Skip(registry, path, LibrarySkip::notLoadable, static_cast<int32_t>(GetLastError()));
        return;
    }
    CodecModule* module = static_cast<CodecModule*>(std::calloc(1, sizeof(CodecModule)));
    // The local owner still holds the handle here, so a failure unloads the library on return. The
    // null test comes first: a handle already listed would be unloaded again by
    // DestroyCodecRegistry.
    if (module == nullptr || registry.libraries.Add(library.Get()) == 0) {
        std::free(module);
        Skip(registry, path, LibrarySkip::outOfMemory, 0);
        return;
    }
    // From here registry.libraries owns the library and the module holds a plain copy of the
    // handle, so the failure paths below free the record but leave the library loaded.
    module->moduleHandle = library.Release();
    CopyBounded(module->libraryPath, path, sizeof module->libraryPath);
    LookUpEntryPoints(*module);
    if (module->WhatFormats == nullptr) {
        // The module stays listed, but no format names its path, so FindCodecForExtension does not
        // return it.
        if (registry.modules.Add(module) == 0) {
            std::free(module);
        }
        Skip(registry, path, LibrarySkip::noWhatFormats, 0);
        return;
    }
    PointerArray collected;
    const int32_t faultedAt = CollectFormats(*module, collected);
    if (faultedAt >= 0) {
        FreeRecords(collected);
        std::free(module);
        Skip(registry, path, LibrarySkip::faulted, faultedAt);
        return;
    }
    // The module goes in before its formats, so a format in the registry has a module to be found
    // by path.
    if (registry.modules.Add(module) == 0) {
        FreeRecords(collected);
        std::free(module);
        Skip(registry, path, LibrarySkip::outOfMemory, 0);
        return;
    }
    if (collected.count == 0) {
        Skip(registry, path, LibrarySkip::noFormats, 0);
    }
    for (int32_t k = 0; k < collected.count; ++k) {
        // A format that gets no slot is dropped alone; the others still move over.
        if (registry.formats.Add(collected.items[k]) == 0) {
            std::free(collected.items[k]);
        }
    }
}

void ScanCodecFolder(CodecRegistry& registry) {
    char folder[pathBufferSize];
    GetCodecFolder(folder, false);
    DirectoryEnumerator enumerator("*.dll", folder);
    while (enumerator.Next()) {
        // The order of enumeration decides which codec wins an extension that two of them
        // announce.
        AddLibrary(registry, enumerator.CurrentPath());
    }
    enumerator.Close();
}

// The C runtime's own allocation: a refused operator new, even the nothrow one, goes through a
// thrown bad_alloc, whose unwinding overruns the stack when no memory is left.
CodecRegistry* CreateCodecRegistry() {
    void* storage = std::malloc(sizeof(CodecRegistry));
    if (storage == nullptr) {
        return nullptr;
    }
    // Constructed in malloc'd storage, so it must be released by DestroyCodecRegistry and not by
    // delete.
    CodecRegistry* registry = new (storage) CodecRegistry;
    ScanCodecFolder(*registry);
    return registry;
}

const CodecFormat* FormatAt(const CodecRegistry& registry, int32_t index) {
    return static_cast<const CodecFormat*>(registry.formats.items[index]);
}
} // namespace

// The exchange returns the state it found and swaps only an unset one, so one thread gets 0 and
// scans while the others get 1 and sleep until they read 2. The scan must not call this function
// on its own thread, which would then wait for itself.
CodecRegistry* GetCodecRegistry() {
    for (;;) {
        const LONG seen =
            InterlockedCompareExchange(&registryState, registryCreating, registryUnset);
        if (seen == registryCreated) {
            return processRegistry;
        }
        if (seen == registryUnset) {
            CodecRegistry* created = CreateCodecRegistry();
            processRegistry = created;
            // After a failed allocation the state returns to unset, so a waiting thread can try
            // the creation itself.
            InterlockedExchange(&registryState,
                                created != nullptr ? registryCreated : registryUnset);
            return created;
        }
        // Another thread is scanning, which takes as long as loading every codec library.
        Sleep(1);
    }
}

CodecModule* FindCodecForExtension(const char* extension) {
    const CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return nullptr;
    }
    for (int32_t f = 0; f < registry->formats.count; ++f) {
        const CodecFormat* format = FormatAt(*registry, f);
        if (_strcmpi(format->extension, extension) != 0) {
            continue;
        }
        for (int32_t m = 0; m < registry->modules.count; ++m) {
            CodecModule* module = static_cast<CodecModule*>(registry->modules.items[m]);
            // Both paths were copied from the same text into buffers of codecPathSize, so an exact
            // comparison is enough. Without a match the search moves on to the next format.
            if (std::strcmp(module->libraryPath, format->codecPath) == 0) {
                return module;
            }
        }
    }
    return nullptr;
}

bool IsExtensionHandled(const char* extension) {
    const CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return false;
    }
    for (int32_t f = 0; f < registry->formats.count; ++f) {
        if (_strcmpi(FormatAt(*registry, f)->extension, extension) == 0) {
            return true;
        }
    }
    return false;
}

bool IsFileHandled(const char* path) {
    char extension[pathBufferSize];
    GetLongNameExtension(path, extension);
    return IsExtensionHandled(extension);
}

int32_t GetExtensionListText(char* text) {
    // The largest size_t value stands for no limit, leaving the caller to provide the room.
    return GetExtensionListText(text, static_cast<std::size_t>(-1));
}

int32_t GetExtensionListText(char* text, std::size_t textSize) {
    const CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return 0;
    }
    // The list is appended, so the buffer must already hold a terminated text, if only an empty
    // one.
    std::size_t length = std::strlen(text);
    if (length >= textSize) {
        return registry->formats.count;
    }
    // Tells of entries written by this call, not of text already in the buffer, so no ";" is put
    // between that text and the first entry.
    bool first = true;
    for (int32_t f = 0; f < registry->formats.count; ++f) {
        const char* extension = FormatAt(*registry, f)->extension;
        const std::size_t extensionLength = std::strlen(extension);
        // At most 6 characters pass, so an entry takes at most 8 with its ";" and "*".
        if (extensionLength >= 7) {
            continue;
        }
        const std::size_t entryLength = (first ? 0 : 1) + 1 + extensionLength;
        // Equality is refused too, which keeps a byte for the terminator. For ".mp3" and ".ogg" in
        // an empty text of 12 bytes, the first entry takes 5, and the second needs 6 of the 7 left
        // and fits; with 11 bytes, 6 are left and the list ends. Since length stays below
        // textSize, the subtraction cannot wrap.
        if (entryLength >= textSize - length) {
            break;
        }
        if (!first) {
            text[length++] = ';';
        }
        text[length++] = '*';
        std::memcpy(text + length, extension, extensionLength + 1);
        length += extensionLength;
        first = false;
    }
    // Counts the format records, including those left out above, so it is not the number of
    // entries written.
    return registry->formats.count;
}

const char* LibrarySkipText(LibrarySkip reason) {
    switch (reason) {
    case LibrarySkip::notLoadable:
        return "cannot be loaded";
    case LibrarySkip::noWhatFormats:
        return "exports no WhatFormats";
    case LibrarySkip::noFormats:
        return "announces no formats";
    case LibrarySkip::faulted:
        return "faulted in WhatFormats";
    case LibrarySkip::outOfMemory:
        return "out of memory";
    }
    return "skipped";
}

void DestroyCodecRegistry(CodecRegistry* registry) {
    if (registry == nullptr) {
        return;
    }
    // Module records hold code addresses inside the libraries, so they go before the libraries are
    // unloaded.
    FreeRecords(registry->formats);
    FreeRecords(registry->modules);
    FreeRecords(registry->skipped);
    for (int32_t k = 0; k < registry->libraries.count; ++k) {
        const LoadedLibrary unloaded(static_cast<HMODULE>(registry->libraries.items[k]));
    }
    registry->libraries.Clear();
    // Only tests destroy the process's registry, never while another thread uses it.
    if (registry == processRegistry) {
        // The pointer is cleared before the state allows a new creation; destroying any other
        // registry leaves both alone.
        processRegistry = nullptr;
        InterlockedExchange(&registryState, registryUnset);
    }
    registry->~CodecRegistry();
    std::free(registry);
}
