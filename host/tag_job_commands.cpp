// swxhost update|remove|run: drives the tag plug-in for each file the way the converter does,
// one compression object per file, and reports the plug-in's result code and message.
#include <cstdint>
#include <cstring>
#include <string>

#include <windows.h>

#include "codec/codec_interface.h"
#include "codec/plugin_interface.h"
#include "host/batch_options.h"
#include "host/batch_report.h"
#include "host/file_list.h"
#include "host/host_command.h"
#include "host/host_output.h"
#include "host/plugin_library.h"
#include "host/run_settings.h"
#include "system/error_channel.h"
#include "system/path_text.h"
#include "system/registry_settings.h"
#include "system/saved_registry_value.h"
#include "system/shared_data_block.h"

namespace {

// Stores a DWORD value and puts what was there before back (the same type and bytes, or no
// value) when it goes. A value that is there but cannot be read is left alone, and nothing is
// stored.
class StoredDword {
public:
    StoredDword(const char* subkey, const char* valueName, uint32_t value)
        : saved_(HKEY_CURRENT_USER, subkey, valueName), stored_(false) {
        if (!saved_.IsSaved()) {
            return;
        }
        stored_ =
            WriteRegistryDword(value, valueName, HKEY_CURRENT_USER, subkey) == ERROR_SUCCESS &&
            ReadRegistryDword(valueName, HKEY_CURRENT_USER, subkey) == value;
    }

    // Whether the reader of the value will find the value asked for.
    bool IsStored() const { return stored_; }

private:
    SavedRegistryValue saved_;
    bool stored_;
};

// The plug-in reads TagMode when it is loaded: for a mode of the run's own, it is stored just for
// the load and put back at once, so a killed host leaves the setting as it found it.
LoadedLibrary LoadPluginInMode(const uint32_t* mode) {
    if (mode == nullptr) {
        return LoadPlugin();
    }
    const StoredDword stored(hostSettingsKey, tagModeValueName, *mode);
    if (!stored.IsStored()) {
        WriteText(HostStream::err, L"swxhost: cannot store the tag mode for the plug-in\n");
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

std::string ReadChannel(SharedDataBlock& channel) {
    char message[errorChannelSize];
    std::memset(message, 0, sizeof message);
    channel.Lock();
    channel.Read(message);
    channel.Unlock();
    message[sizeof message - 1] = '\0';
    return message;
}

// Ctrl+C on the console ends the run after the file in hand, so that no file is left to an update
// cut short and the run's settings are put back; a second one ends the process at once.
volatile LONG stopAsked = 0;

BOOL WINAPI AskToStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    return InterlockedExchange(&stopAsked, 1) == 0 ? TRUE : FALSE;
}

bool IsExistingFile(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct TagJobCommand {
    const uint32_t* mode; // null: the stored mode
    bool walkFolders;     // false for run: every argument goes to the plug-in as it is
    const wchar_t* doneWord;
    const wchar_t* wouldWord; // for a dry run
};

// The files the plug-in gets: those named, and those found in folders whose codec can tag them.
std::vector<const HostFile*> FilesForThePlugin(const FileList& list, BatchReport& report) {
    std::vector<const HostFile*> files;
    for (const HostFile& file : list.files) {
        if (!file.named) {
            const std::wstring why = WhyNoCodecTags(file);
            if (!why.empty()) {
                report.NoCodec(file, why);
                continue;
            }
            if (!report.Admit(file)) {
                continue;
            }
        }
        if (file.narrow.empty()) {
            report.Failed(L"failed: " + file.name +
                          L": the name has characters that the ANSI code page cannot hold, and no "
                          L"short name that it can; nothing was done\n");
            continue;
        }
        files.push_back(&file);
    }
    return files;
}

int DryRun(const std::vector<const HostFile*>& files, const TagJobCommand& command,
           BatchReport& report) {
    for (const HostFile* file : files) {
        if (!IsExistingFile(file->name)) {
            report.Failed(L"failed: " + file->name + L": no such file\n");
            continue;
        }
        const std::wstring why = WhyNoCodecTags(*file);
        if (!why.empty()) {
            report.NoCodec(*file, why);
            continue;
        }
        report.Done(std::wstring(command.wouldWord) + L": " + file->name + L" (" +
                    WideFromAnsi(AnnouncingCodec(*file)->libraryPath) + L")\n");
    }
    return report.Finish();
}

int DrivePlugin(const std::vector<std::wstring>& arguments, const TagJobCommand& command) {
    BatchOptions options;
    if (!ParseBatchOptions(arguments, BatchKind::tagJob, options)) {
        return 2;
    }
    BatchReport report(options, options.dryRun ? command.wouldWord : command.doneWord);
    const FileList list = CollectFiles(options.paths, command.walkFolders, options.recursive);
    report.LeftOut(list);
    const std::vector<const HostFile*> files = FilesForThePlugin(list, report);
    if (options.dryRun) {
        return DryRun(files, command, report);
    }
    PutBackSettingsOfAnEndedRun();
    if (files.empty()) {
        return report.Finish();
    }
    RunSettings settings;
    if (!settings.Store(options.settings)) {
        return 1;
    }
    // Opened before the plug-in, so the channel lives while we read it.
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const LoadedLibrary plugin = LoadPluginInMode(command.mode);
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
        WriteText(HostStream::err, L"swxhost: the plug-in lacks the encoder entry points\n");
        return 1;
    }

    SetConsoleCtrlHandler(AskToStop, TRUE);
    const int total = static_cast<int>(files.size());
    for (int k = 0; k < total; ++k) {
        if (stopAsked != 0) {
            report.Stopped(total - k);
            break;
        }
        const HostFile& file = *files[k];
        report.Progress(k + 1, total, file);
        int32_t resultCode = -1;
        void* object = create(file.narrow.c_str(), &resultCode, 0);
        if (object != nullptr) {
            int32_t blockResult = -1;
            dataBlock(object, 0, 0, 0, &blockResult);
            destroy(object);
        }
        // Each line is written at once: the next file's codec runs unguarded in this process.
        if (resultCode == 0) {
            report.Done(L"ok: " + file.name + L"\n");
            continue;
        }
        const std::string message = ReadChannel(channel);
        const std::wstring said =
            WideFromAnsi(message) +
            (NamesFileOrExtension(message.c_str(), file.narrow.c_str())
                 ? L""
                 : L" [the error channel's message names neither this file nor its extension: "
                   L"another process may have written it]");
        // Only a file that is there can lack a codec; the host asks its own registry, by the
        // long name's extension.
        const std::wstring why =
            resultCode == 3 && IsExistingFile(file.name) ? WhyNoCodecTags(file) : std::wstring();
        if (!why.empty()) {
            report.NoCodec(file, why + L", so it was left as it was; the plug-in says: " + said);
            continue;
        }
        report.Failed(L"failed (" + std::to_wstring(resultCode) + L"): " + file.name + L": " +
                      said + L"\n");
    }
    return report.Finish();
}

const uint32_t updateMode = 0;
const uint32_t removeMode = 1;

int Update(const std::vector<std::wstring>& arguments) {
    return DrivePlugin(arguments, {&updateMode, true, L"updated", L"would update"});
}

int Remove(const std::vector<std::wstring>& arguments) {
    return DrivePlugin(arguments, {&removeMode, true, L"cleared", L"would clear"});
}

int Run(const std::vector<std::wstring>& arguments) {
    return DrivePlugin(arguments, {nullptr, false, L"done", L"would run"});
}

const std::string tagJobHelp = std::string(batchOptionsHelp) + codecSettingsHelp;

const HostCommand updateCommand = {
    "update", "[OPTIONS] FILE|FOLDER...",
    "rewrites the tags of each file through the plug-in, in the version the settings choose",
    tagJobHelp.c_str(), Update};
const HostCommand removeCommand = {"remove", "[OPTIONS] FILE|FOLDER...",
                                   "removes all tags of each file through the plug-in",
                                   tagJobHelp.c_str(), Remove};
const HostCommand runCommand = {
    "run", "[OPTIONS] FILE...",
    "hands each argument to the plug-in as it is, as the converter does, in the stored tag mode",
    tagJobHelp.c_str(), Run};
const HostCommandRegistration updateRegistration(updateCommand);
const HostCommandRegistration removeRegistration(removeCommand);
const HostCommandRegistration runRegistration(runCommand);
} // namespace
