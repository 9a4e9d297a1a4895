#include "reference_codecs/common/codec_settings.h"

#include <cstring>

#include "system/host_layout.h"
#include "system/owned_handle.h"

namespace {

bool ReadDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0, size = sizeof value;
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
}

CodecSettings ReadFromKey(HKEY key) {
    CodecSettings settings;
    DWORD value;
    if (ReadDword(key, "WriteVersion", value) && (value == 3 || value == 4)) {
        settings.write.version = int(value);
    }
    if (ReadDword(key, "WriteID3v1", value)) {
        settings.write.writeId3v1 = value == 1;
        settings.write.dropId3v1 = value == 2;
    }
    if (ReadDword(key, "Padding", value)) {
        settings.write.padding = int64_t(value);
    }
    if (ReadDword(key, "KeepFileTime", value)) {
        settings.keepFileTime = value != 0;
    }
    return settings;
}

// The settings as last read, kept until the registry says that they may have changed. Each
// registry call is a round trip to the Wine server, six for a reading, and the writing entry
// points read the settings at every call; a kept reading costs one look at an event instead. The
// event is set by a change of a value of the key, or by a key made or deleted under its parent
// (a deleted key tells nothing to those watching it, and the one made in its place is another).
// Without the parent key nothing can be watched, and every call reads.
class KeptSettings {
public:
    KeptSettings() { InitializeCriticalSection(&lock_); }
    ~KeptSettings() { DeleteCriticalSection(&lock_); }
    KeptSettings(const KeptSettings&) = delete;
    KeptSettings& operator=(const KeptSettings&) = delete;

    CodecSettings Read() {
        EnterCriticalSection(&lock_);
        if (!kept_ || WaitForSingleObject(changed_.Get(), 0) != WAIT_TIMEOUT) {
            ReadAndWatch();
        }
        const CodecSettings settings = settings_;
        LeaveCriticalSection(&lock_);
        return settings;
    }

private:
    // Watches first, then reads: a change made while reading sets the event for the next call.
    void ReadAndWatch() {
        kept_ = false;
        key_.Reset();
        parent_.Reset();
        if (!changed_.IsValid()) {
            changed_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        }
        char keyPath[MAX_PATH];
        GetSettingsKeyPath("ID3", keyPath);
        char parentPath[MAX_PATH];
        std::memcpy(parentPath, keyPath, sizeof parentPath);
        char* const slash = std::strrchr(parentPath, '\\');
        if (slash != nullptr) {
            *slash = '\0';
        }
        HKEY opened = nullptr;
        bool watched =
            changed_.IsValid() && ResetEvent(changed_.Get()) && slash != nullptr &&
            RegOpenKeyExA(HKEY_CURRENT_USER, parentPath, 0, KEY_NOTIFY, &opened) == ERROR_SUCCESS;
        parent_.Reset(watched ? opened : nullptr);
        watched = watched && RegNotifyChangeKeyValue(parent_.Get(), FALSE, REG_NOTIFY_CHANGE_NAME,
                                                     changed_.Get(), TRUE) == ERROR_SUCCESS;
        opened = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &opened) !=
            ERROR_SUCCESS) {
            settings_ = CodecSettings();
        } else {
            key_.Reset(opened);
            watched =
                watched && RegNotifyChangeKeyValue(key_.Get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET,
                                                   changed_.Get(), TRUE) == ERROR_SUCCESS;
            settings_ = ReadFromKey(key_.Get());
        }
        kept_ = watched;
    }

    CRITICAL_SECTION lock_;
    // Declared first, so that the event outlives the keys that signal it.
    OwnedHandle changed_;
    RegistryKey parent_, key_;
    bool kept_ = false;
    CodecSettings settings_;
};

} // namespace

CodecSettings ReadCodecSettings() {
    static KeptSettings kept;
    return kept.Read();
}
