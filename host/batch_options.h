#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One of the reference codecs' settings, stored for one run.
struct CodecSetting {
    const char* valueName; // a REG_DWORD value under the codecs' "ID3" settings key
    uint32_t value;
};

// What the batch commands (update, remove, run, tags, info) take besides their files.
struct BatchOptions {
    bool recursive = false;
    bool quiet = false;
    bool verbose = false;
    bool dryRun = false;
    std::vector<CodecSetting> settings;
    std::vector<std::wstring> paths;
};

// Which options a command takes: the tag jobs also take --dry-run and the codec settings.
enum class BatchKind { tagJob, reading };

// False after a line on stderr saying what is wrong: an unknown option, a value missing or out of
// range, no file at all.
bool ParseBatchOptions(const std::vector<std::wstring>& arguments, BatchKind kind,
                       BatchOptions& options);

// The options' lines for the help texts.
extern const char* const batchOptionsHelp;
extern const char* const codecSettingsHelp;
