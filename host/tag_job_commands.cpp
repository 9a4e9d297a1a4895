// swxhost update|remove|run FILE...: drives the tag plug-in for each file the way the converter
// does, one compression object per file, and reports the plug-in's result code and message.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "codec/codec_interface.h"
#include "codec/plugin_interface.h"
#include "host/host_command.h"
#include "host/plugin_library.h"
#include "system/error_channel.h"
#include "system/path_text.h"
#include "system/registry_settings.h"
#include "system/saved_registry_value.h"
#include "system/shared_data_block.h"

namespace {

// Stores TagMode in the host's settings key and puts what was there before back (the same type
// and bytes, or no value) when it goes. Kept only while the plug-in loads: a killed host leaves the
// setting as it found it. A value that is there but cannot be read is left alone, and nothing is
// stored.
class StoredTagMode {
public:
    explicit StoredTagMode(uint32_t mode)
        : saved_(HKEY_CURRENT_USER, hostSettingsKey, tagModeValueName), stored_(false) {
        if (!saved_.IsSaved()) {
            return;
        }
        stored_ = WriteRegistryDword(mode, tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey) ==
                      ERROR_SUCCESS &&
                  ReadRegistryDword(tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey) == mode;
    }

    // Whether the plug-in will read the mode asked for.
    bool IsStored() const { return stored_; }

private:
    SavedRegistryValue saved_;
    bool stored_;
};

// The plug-in reads TagMode when it is loaded: for a mode of the run's own, it is stored just for
// the load and put back at once.
LoadedLibrary LoadPluginInMode(const uint32_t* mode) {
    if (mode == nullptr) {
        return LoadPlugin();
    }
    const StoredTagMode stored(*mode);
    if (!stored.IsStored()) {
        std::fprintf(stderr, "swxhost: cannot store the tag mode for the plug-in\n");
        return LoadedLibrary();
    }
    return LoadPlugin();
}

// The error channel is one block for every process of the desktop: a message that names neither
// the file nor its extension may have been written by another process's plug-in.
bool NamesFileOrExtension(const char* message, const char* path) {
    char name[pathBufferSize];
    GetFileNamePart(path, name);
    char extension[pathBufferSize];
    GetExtension(path, extension);
    const std::string quoted = std::string("'") + extension + "'";
    return (name[0] != '\0' && std::strstr(message, name) != nullptr) ||
           std::strstr(message, quoted.c_str()) != nullptr;
}

// Runs the plug-in from Compression\ beside this program on every file, in the given mode or,
// without one, in the stored mode.
int DrivePlugin(int fileCount, char** files, const uint32_t* mode) {
    // Opened before the plug-in, so the channel lives while we read it.
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const LoadedLibrary plugin = LoadPluginInMode(mode);
    if (!plugin.IsValid()) {
        return 1;
    }
    const auto create = LookUpEntryPoint<CreateNewCompressionObjectProc>(
        plugin.Get(), "CreateNewCompressionObject");
    const auto destroy =
        LookUpEntryPoint<DeleteCompressionObjectProc>(plugin.Get(), "DeleteCompressionObject");
    const auto dataBlock =
        LookUpEntryPoint<ANewDataBlockArrivedProc>(plugin.Get(), "ANewDataBlockArrived");
    if (create == nullptr || destroy == nullptr || dataBlock == nullptr) {
        std::fprintf(stderr, "swxhost: the plug-in lacks the encoder entry points\n");
        return 1;
    }

    int status = 0;
    for (int k = 0; k < fileCount; ++k) {
        int32_t resultCode = -1;
        void* object = create(files[k], &resultCode, 0);
        if (object != nullptr) {
            int32_t blockResult = -1;
            dataBlock(object, 0, 0, 0, &blockResult);
            destroy(object);
        }
        if (resultCode == 0) {
            std::printf("ok: %s\n", files[k]);
            // The next file's codec runs unguarded in this process: keep what is reported.
            std::fflush(stdout);
            continue;
        }
        char message[errorChannelSize];
        std::memset(message, 0, sizeof message);
        channel.Lock();
        channel.Read(message);
        channel.Unlock();
        message[sizeof message - 1] = '\0';
        std::printf("failed (%d): %s: %s%s\n", static_cast<int>(resultCode), files[k], message,
                    NamesFileOrExtension(message, files[k])
                        ? ""
                        : " [the error channel's message names neither this file nor its "
                          "extension: another process may have written it]");
        std::fflush(stdout);
        status = 1;
    }
    return status;
}

int RunWithMode(int argc, char** argv, uint32_t mode) {
    if (argc < 2) {
        return PrintUsage();
    }
    return DrivePlugin(argc - 1, argv + 1, &mode);
}

int Update(int argc, char** argv) {
    return RunWithMode(argc, argv, 0);
}

int Remove(int argc, char** argv) {
    return RunWithMode(argc, argv, 1);
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        return PrintUsage();
    }
    return DrivePlugin(argc - 1, argv + 1, nullptr);
}

const HostCommand updateCommand = {"update", "FILE...",
                                   "rewrites the tags of each file through the plug-in", Update};
const HostCommand removeCommand = {"remove", "FILE...",
                                   "removes all tags of each file through the plug-in", Remove};
const HostCommand runCommand = {"run", "FILE...",
                                "runs the plug-in on each file with the stored tag mode", Run};
const HostCommandRegistration updateRegistration(updateCommand);
const HostCommandRegistration removeRegistration(removeCommand);
const HostCommandRegistration runRegistration(runCommand);
} // namespace
