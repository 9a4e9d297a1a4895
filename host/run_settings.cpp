/*
 * Stores codec settings in the registry for the length of one run and puts the former values back
 * afterwards. Store writes a note with the former values to the registry before it changes a
 * setting, and the destructor undoes the changes from its own copy of that note. If a run dies
 * first, the note stays, and PutBackSettingsOfAnEndedRun uses it in a later run. That call has to
 * come before Store, which replaces an ended run's note without putting its values back.
 */
#include "host/run_settings.h"

#include <cstdint>
#include <cstring>

#include "host/host_output.h"
#include "system/host_layout.h"
#include "system/owned_handle.h"
#include "system/path_text.h"
#include "system/registry_helpers.h"
#include "system/registry_settings.h"
#include "system/saved_registry_value.h"

const char* const runNoteKey = "Software\\Corvantis\\Sonarwell\\swxhost";
const char* const runNoteValue = "CodecSettingsToPutBack";

namespace {
// One value as it was before a run: its type and bytes, or that there was none.
struct FormerValue {
    std::string name;
    // False when the value did not exist; putting it back then means deleting it, and type and
    // data go unused.
    bool had;
    DWORD type;
    std::vector<BYTE> data;
};

// The note: the run's process id and creation time, then each former value.
struct RunNote {
    DWORD process = 0;
    uint64_t created = 0;
    std::vector<FormerValue> values;
};

std::string CodecKey() {
    char keyPath[pathBufferSize];
    GetSettingsKeyPath("ID3", keyPath);
    return keyPath;
}

uint64_t CreationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    // The two halves make one number: high 1 and low 2 give 0x100000002. It is only compared for
    // equality, and 0 stands for a time that could not be read.
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Whether the process of a note still runs: the same id and the same start.
bool IsRunning(const RunNote& note) {
    const OwnedHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, note.process));
    // A process id can be given out again after its process ends, so the start time has to match
    // as well. An ended process can still be opened while someone holds a handle to it; the wait
    // of 0 tells it apart, as only a running one times out.
    return process.IsValid() && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT &&
           CreationTime(process.Get()) == note.created;
}

void Put(std::vector<BYTE>& bytes, const void* data, std::size_t size) {
    const BYTE* at = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), at, at + size);
}

void PutNumber(std::vector<BYTE>& bytes, uint32_t number) {
    Put(bytes, &number, sizeof number);
}

// The order and widths here have to match Decode, which has no version number to go by. A note
// with one value named by 1 byte and holding 4 bytes takes 16 bytes of head and 21 for the value,
// 37 in all.
std::vector<BYTE> Encode(const RunNote& note) {
    std::vector<BYTE> bytes;
    PutNumber(bytes, note.process);
    Put(bytes, &note.created, sizeof note.created);
    PutNumber(bytes, static_cast<uint32_t>(note.values.size()));
    for (const FormerValue& value : note.values) {
        PutNumber(bytes, static_cast<uint32_t>(value.name.size()));
        Put(bytes, value.name.data(), value.name.size());
        PutNumber(bytes, value.had ? 1 : 0);
        PutNumber(bytes, value.type);
        PutNumber(bytes, static_cast<uint32_t>(value.data.size()));
        Put(bytes, value.data.data(), value.data.size());
    }
    return bytes;
}

class NoteReader {
public:
    // Keeps a reference, so the bytes have to outlive the reader.
    explicit NoteReader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}

    bool Take(void* out, std::size_t size) {
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could for a
        // huge size.
        if (bytes_.size() - at_ < size) {
            return false;
        }
        std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool TakeNumber(DWORD& number) {
        uint32_t taken = 0;
        const bool whole = Take(&taken, sizeof taken);
        number = taken;
        return whole;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const std::vector<BYTE>& bytes_;
    std::size_t at_ = 0;
};

// False for a note that is not whole: it is then left alone, as nothing safe can be done.
bool Decode(const std::vector<BYTE>& bytes, RunNote& note) {
    NoteReader reader(bytes);
    DWORD count = 0;
    if (!reader.TakeNumber(note.process) || !reader.Take(&note.created, sizeof note.created) ||
        !reader.TakeNumber(count)) {
        return false;
    }
    for (DWORD k = 0; k < count; ++k) {
        FormerValue value;
        DWORD size = 0, had = 0;
        // Checked before the resize, so that a damaged length cannot ask for gigabytes.
        if (!reader.TakeNumber(size) || size > bytes.size()) {
            return false;
        }
        value.name.resize(size);
        // The reads run from left to right, and size is used again: first the length of the name,
        // then that of the data.
        if (!reader.Take(&value.name[0], size) || !reader.TakeNumber(had) ||
            !reader.TakeNumber(value.type) || !reader.TakeNumber(size) || size > bytes.size()) {
            return false;
        }
        value.had = had != 0;
        value.data.resize(size);
        if (!reader.Take(value.data.data(), size)) {
            return false;
        }
        note.values.push_back(value);
    }
    // Bytes left over mean that the note is not in this layout, so it is refused as a whole.
    return reader.AtEnd();
}

bool ReadNote(RunNote& note) {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    return ReadRegistryValue(HKEY_CURRENT_USER, runNoteKey, runNoteValue, type, bytes) ==
               ERROR_SUCCESS &&
           type == REG_BINARY && Decode(bytes, note);
}

// The values as the note has them, the last named first, so that a value named twice ends as it
// was before the first; then the note goes.
void PutBack(const RunNote& note) {
    const std::string key = CodecKey();
    for (auto value = note.values.rbegin(); value != note.values.rend(); ++value) {
        if (value->had) {
            StoreRegistryValue(HKEY_CURRENT_USER, key.c_str(), value->name.c_str(), value->type,
                               value->data.data(), static_cast<DWORD>(value->data.size()));
        } else {
            DeleteRegistryValue(value->name.c_str(), HKEY_CURRENT_USER, key.c_str());
        }
    }
    // Last, so that a run stopped halfway through leaves the note and a later one can start over;
    // writing the same values twice does no harm.
    DeleteRegistryValue(runNoteValue, HKEY_CURRENT_USER, runNoteKey);
}
} // namespace

void PutBackSettingsOfAnEndedRun() {
    RunNote note;
    if (!ReadNote(note) || IsRunning(note)) {
        return;
    }
    PutBack(note);
    PrintAnsi(HostStream::err,
              "swxhost: put back the codec settings that a run which did not end (process %lu) "
              "had stored\n",
              static_cast<unsigned long>(note.process));
}

bool RunSettings::Store(const std::vector<CodecSetting>& settings) {
    if (settings.empty()) {
        return true;
    }
    RunNote note;
    // Two runs at once would each take the other's settings for the former ones, so the second
    // gives up before it changes anything.
    if (ReadNote(note) && IsRunning(note)) {
        PrintAnsi(HostStream::err,
                  "swxhost: another swxhost run (process %lu) has codec settings of its own "
                  "stored; run this one when it has ended\n",
                  static_cast<unsigned long>(note.process));
        return false;
    }
    // Reading may have filled in parts of an older note, even when it failed, so this run starts
    // from an empty one.
    note = RunNote();
    note.process = GetCurrentProcessId();
    note.created = CreationTime(GetCurrentProcess());
    const std::string key = CodecKey();
    for (const CodecSetting& setting : settings) {
        FormerValue value = {setting.valueName, false, REG_NONE, {}};
        const LONG status = ReadRegistryValue(HKEY_CURRENT_USER, key.c_str(), setting.valueName,
                                              value.type, value.data);
        // A value that does not exist is a valid former state. Any other error ends the run here,
        // since what cannot be read could not be put back.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            PrintAnsi(HostStream::err, "swxhost: cannot read \"%s\" under HKEY_CURRENT_USER\\%s\n",
                      setting.valueName, key.c_str());
            return false;
        }
        value.had = status == ERROR_SUCCESS;
        // All former values are read before the first write, so a setting listed twice is noted
        // both times with its original value.
        note.values.push_back(value);
    }
    const std::vector<BYTE> bytes = Encode(note);
    if (StoreRegistryValue(HKEY_CURRENT_USER, runNoteKey, runNoteValue, REG_BINARY, bytes.data(),
                           static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS) {
        PrintAnsi(HostStream::err,
                  "swxhost: cannot note the codec settings under "
                  "HKEY_CURRENT_USER\\%s\n",
                  runNoteKey);
        return false;
    }
    // Set only once the note is stored: after an earlier failure the destructor has nothing to
    // undo, while from here on it also undoes a Store that fails partway.
    note_ = bytes;
    for (const CodecSetting& setting : settings) {
        // Read back as well, so that a write that reports success without taking effect is still
        // noticed.
        if (WriteRegistryDword(setting.value, setting.valueName, HKEY_CURRENT_USER, key.c_str()) !=
                ERROR_SUCCESS ||
            ReadRegistryDword(setting.valueName, HKEY_CURRENT_USER, key.c_str()) != setting.value) {
            PrintAnsi(HostStream::err, "swxhost: cannot store \"%s\" under HKEY_CURRENT_USER\\%s\n",
                      setting.valueName, key.c_str());
            return false;
        }
    }
    return true;
}

RunSettings::~RunSettings() {
    RunNote note;
    if (!note_.empty() && Decode(note_, note)) {
        PutBack(note);
    }
}
