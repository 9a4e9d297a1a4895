#include "support/saved_tag_mode.h"

#include <windows.h>

namespace {
const char* const settingsKey = "Software\\Corvantis\\Sonarwell";
const char* const valueName = "SWXTagUpdateRemove";
} // namespace

SavedTagMode::SavedTagMode() : hadValue_(Get(previous_)) {}

SavedTagMode::~SavedTagMode() {
    if (hadValue_) {
        Set(previous_);
    } else {
        Clear();
    }
}

void SavedTagMode::Set(uint32_t mode) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                       sizeof mode);
        RegCloseKey(key);
    }
}

void SavedTagMode::Clear() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, valueName);
        RegCloseKey(key);
    }
}

bool SavedTagMode::Get(uint32_t& mode) {
    mode = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = sizeof mode;
    const bool found = RegQueryValueExA(key, valueName, nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(&mode), &size) == ERROR_SUCCESS &&
                       size == sizeof mode;
    RegCloseKey(key);
    return found;
}
