#include "support/saved_tag_mode.h"

#include <cstring>
#include <vector>

namespace {
const char* const settingsKey = "Software\\Corvantis\\Sonarwell";
const char* const valueName = "SWXTagUpdateRemove";
} // namespace

SavedTagMode::SavedTagMode() : saved_(settingsKey, valueName, REG_DWORD, nullptr, 0) {}

void SavedTagMode::Set(uint32_t mode) {
    StoreUserRegistryValue(settingsKey, valueName, REG_DWORD, &mode, sizeof mode);
}

void SavedTagMode::Clear() {
    DeleteUserRegistryValue(settingsKey, valueName);
}

bool SavedTagMode::Get(uint32_t& mode) {
    mode = 0;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadUserRegistryValue(settingsKey, valueName, type, data) || data.size() != sizeof mode) {
        return false;
    }
    std::memcpy(&mode, data.data(), sizeof mode);
    return true;
}
