/*
 * Gives tests access to one registry value of the host. An instance holds the earlier value in
 * saved_, but the static calls save nothing themselves, so one must exist before Set or Clear is
 * used.
 */
#include "support/saved_tag_mode.h"

#include <cstring>
#include <vector>

#include "system/registry_helpers.h"

namespace {
const char* const settingsKey = "Software\\Corvantis\\Sonarwell";
const char* const valueName = "SWXTagUpdateRemove";
} // namespace

SavedTagMode::SavedTagMode() : saved_(HKEY_CURRENT_USER, settingsKey, valueName) {}

void SavedTagMode::Set(uint32_t mode) {
    StoreRegistryValue(HKEY_CURRENT_USER, settingsKey, valueName, REG_DWORD, &mode, sizeof mode);
}

void SavedTagMode::Clear() {
    DeleteRegistryValue(valueName, HKEY_CURRENT_USER, settingsKey);
}

bool SavedTagMode::Get(uint32_t& mode) {
    mode = 0;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // The size is checked before the copy, so memcpy cannot read past a shorter value; mode is 0
    // whenever the answer is false.
    if (ReadRegistryValue(HKEY_CURRENT_USER, settingsKey, valueName, type, data) != ERROR_SUCCESS ||
        data.size() != sizeof mode) {
        return false;
    }
    std::memcpy(&mode, data.data(), sizeof mode);
    return true;
}
