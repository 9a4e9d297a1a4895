/*
 * Keeps the mode and module handle shared across threads; LoadTagMode stores the module first,
 * then the mode.
 */
#include "plugin/tag_mode.h"

#include "system/registry_settings.h"

std::atomic<uint32_t> TagMode(0);
std::atomic<HINSTANCE> moduleInstance(nullptr);

const char* const tagModeValueName = "SWXTagUpdateRemove";

void LoadTagMode(HINSTANCE instance) {
    moduleInstance = instance;
    TagMode = ReadRegistryDword(tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey);
}
