#include "codec/codec_registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "system/directory_enumerator.h"
#include "system/install_folder.h"
#include "system/path_text.h"

namespace {
CodecRegistry* processRegistry = nullptr;

// Copies at most size - 1 bytes of source and a terminator.
void CopyCut(char* out, const char* source, std::size_t size) {
    std::size_t length = 0;
    while (length + 1 < size && source[length] != '\0') {
        ++length;
    }
    std::memcpy(out, source, length);
    out[length] = '\0';
}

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

void AddFormats(CodecRegistry& registry, const CodecModule& module) {
    char extension[formatExtensionBufferSize];
    char description[formatDescriptionBufferSize];
    for (int32_t index = 0; index < maxFormatsPerCodec; ++index) {
        // Emptied before each call: a codec that writes nothing past its last format ends the
        // list instead of repeating the previous one forever.
        extension[0] = '\0';
        description[0] = '\0';
        module.WhatFormats(index, extension, description);
        extension[sizeof extension - 1] = '\0';
        description[sizeof description - 1] = '\0';
        if (extension[0] == '\0') {
            return;
        }
        CodecFormat* format = static_cast<CodecFormat*>(std::calloc(1, sizeof(CodecFormat)));
        if (format == nullptr) {
            return;
        }
        CopyCut(format->extension, extension, sizeof format->extension);
        CopyCut(format->description, description, sizeof format->description);
        CopyCut(format->codecPath, module.libraryPath, sizeof format->codecPath);
        registry.formats.Add(format);
    }
}

void ScanCodecFolder(CodecRegistry& registry) {
    char folder[pathBufferSize];
    GetCodecFolder(folder, false);
    DirectoryEnumerator enumerator("*.dll", folder);
    while (enumerator.Next()) {
        const char* path = enumerator.CurrentPath();
        const HMODULE handle = LoadLibraryA(path);
        if (handle == nullptr) {
            continue;
        }
        CodecModule* module = static_cast<CodecModule*>(std::calloc(1, sizeof(CodecModule)));
        if (module == nullptr) {
            continue;
        }
        module->moduleHandle = handle;
        CopyCut(module->libraryPath, path, sizeof module->libraryPath);
        LookUpEntryPoints(*module);
        registry.modules.Add(module);
        if (module->WhatFormats != nullptr) {
            AddFormats(registry, *module);
        }
    }
    enumerator.Close();
}

const CodecFormat* FormatAt(const CodecRegistry& registry, int32_t index) {
    return static_cast<const CodecFormat*>(registry.formats.items[index]);
}
} // namespace

CodecRegistry* GetCodecRegistry() {
    if (processRegistry == nullptr) {
        CodecRegistry* created = new (std::nothrow) CodecRegistry;
        if (created == nullptr) {
            return nullptr;
        }
        processRegistry = created;
        ScanCodecFolder(*created);
    }
    return processRegistry;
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
    GetExtension(path, extension);
    return IsExtensionHandled(extension);
}

int32_t GetExtensionListText(char* text) {
    return GetExtensionListText(text, static_cast<std::size_t>(-1));
}

int32_t GetExtensionListText(char* text, std::size_t textSize) {
    const CodecRegistry* registry = GetCodecRegistry();
    if (registry == nullptr) {
        return 0;
    }
    std::size_t length = std::strlen(text);
    if (length >= textSize) {
        return registry->formats.count;
    }
    bool first = true;
    for (int32_t f = 0; f < registry->formats.count; ++f) {
        const char* extension = FormatAt(*registry, f)->extension;
        const std::size_t extensionLength = std::strlen(extension);
        if (extensionLength >= 7) {
            continue;
        }
        const std::size_t entryLength = (first ? 0 : 1) + 1 + extensionLength;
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
    return registry->formats.count;
}

void DestroyCodecRegistry(CodecRegistry* registry) {
    if (registry == nullptr) {
        return;
    }
    for (int32_t f = 0; f < registry->formats.count; ++f) {
        std::free(registry->formats.items[f]);
    }
    for (int32_t m = 0; m < registry->modules.count; ++m) {
        CodecModule* module = static_cast<CodecModule*>(registry->modules.items[m]);
        FreeLibrary(module->moduleHandle);
        std::free(module);
    }
    registry->formats.Clear();
    registry->modules.Clear();
    if (registry == processRegistry) {
        processRegistry = nullptr;
    }
    delete registry;
}
