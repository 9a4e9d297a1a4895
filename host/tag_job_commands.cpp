// swxhost update|remove|run FILE...: drives the tag plug-in for each file the way the converter
// does, one compression object per file, and reports the plug-in's result code and message.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "codec/codec_interface.h"
#include "host/host_command.h"
#include "host/plugin_library.h"
#include "system/error_channel.h"
#include "system/registry_settings.h"
#include "system/shared_data_block.h"

namespace {

typedef void*(__cdecl* CreateNewCompressionObjectProc)(const char* path, int32_t* resultCode,
                                                       int32_t extra);
typedef void(__cdecl* DeleteCompressionObjectProc)(void* object);
typedef int32_t(__cdecl* ANewDataBlockArrivedProc)(void* object, int32_t, int32_t, int32_t,
                                                   int32_t* result);

// Sets TagMode in the host's settings key for this run and puts the previous state back after.
class StoredTagMode {
public:
    explicit StoredTagMode(uint32_t mode) : hadValue_(false), previous_(0) {
        RegistryKey key;
        if (OpenOrCreateRegistryKey(HKEY_CURRENT_USER, hostSettingsKey, KEY_QUERY_VALUE, "", key) ==
            ERROR_SUCCESS) {
            DWORD size = sizeof previous_;
            hadValue_ =
                RegQueryValueExA(key.Get(), tagModeValueName, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS &&
                size == sizeof previous_;
        }
        WriteRegistryDword(mode, tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey);
    }
    ~StoredTagMode() {
        if (hadValue_) {
            WriteRegistryDword(previous_, tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey);
            return;
        }
        RegistryKey key;
        if (OpenOrCreateRegistryKey(HKEY_CURRENT_USER, hostSettingsKey, KEY_SET_VALUE, "", key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key.Get(), tagModeValueName);
        }
    }
    StoredTagMode(const StoredTagMode&) = delete;
    StoredTagMode& operator=(const StoredTagMode&) = delete;

private:
    bool hadValue_;
    uint32_t previous_;
};

// Runs the plug-in from Compression\ beside this program on every file.
int DrivePlugin(int fileCount, char** files) {

    // Opened before the plug-in, so the channel lives while we read it.
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const LoadedLibrary plugin = LoadPlugin();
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
        std::printf("failed (%d): %s: %s\n", static_cast<int>(resultCode), files[k], message);
        std::fflush(stdout);
        status = 1;
    }
    return status;
}

int RunWithMode(int argc, char** argv, uint32_t mode) {
    if (argc < 2) {
        return PrintUsage();
    }
    const StoredTagMode stored(mode);
    return DrivePlugin(argc - 1, argv + 1);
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
    return DrivePlugin(argc - 1, argv + 1);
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
