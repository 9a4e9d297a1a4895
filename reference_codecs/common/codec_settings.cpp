#include "reference_codecs/common/codec_settings.h"

#include "system/host_layout.h"
#include "system/registry_settings.h"

namespace {
bool ReadDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0, size = sizeof value;
    return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
}
} // namespace

CodecSettings ReadCodecSettings() {
    CodecSettings settings;
    char keyPath[MAX_PATH];
    GetSettingsKeyPath("ID3", keyPath);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return settings;
    }
    RegistryKey key(opened);
    DWORD value;
    if (ReadDword(key.Get(), "WriteVersion", value) && (value == 3 || value == 4)) {
        settings.write.version = int(value);
    }
    if (ReadDword(key.Get(), "WriteID3v1", value)) {
        settings.write.writeId3v1 = value == 1;
        settings.write.dropId3v1 = value == 2;
    }
    if (ReadDword(key.Get(), "Padding", value)) {
        settings.write.padding = int64_t(value);
    }
    if (ReadDword(key.Get(), "KeepFileTime", value)) {
        settings.keepFileTime = value != 0;
    }
    return settings;
}
