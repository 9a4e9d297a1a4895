#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "host/batch_options.h"

// The codec settings of one run: stored when it starts and put back as they were (the same type
// and bytes, or no value) when it ends. What was there is first noted under swxhost's own key,
// with the run's process, so that the next run puts back what a run that was killed left
// stored, and a second run at the same time never takes the first one's values for the user's.
class RunSettings {
public:
    RunSettings() = default;
    ~RunSettings();
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;

    // False after a line on stderr when a value cannot be stored, or another run that is still
    // going has settings of its own stored.
    bool Store(const std::vector<CodecSetting>& settings);

private:
    std::vector<BYTE> note_; // the note as stored, once it is
};

// Puts back what a run that ended without doing so (killed) left stored, and says so on stderr.
// Nothing when no run left a note, or when its run is still going.
void PutBackSettingsOfAnEndedRun();

// Where the note lives, for the tests: under HKEY_CURRENT_USER.
extern const char* const runNoteKey;
extern const char* const runNoteValue;
