#include "plugin/tag_mode.h"

#include "system/registry_settings.h"

uint32_t TagMode = 0;
HINSTANCE moduleInstance = nullptr;

const char* const tagModeValueName = "SWXTagUpdateRemove";

void LoadTagMode(HINSTANCE instance) {
    moduleInstance = instance;
    TagMode = ReadRegistryDword(tagModeValueName, HKEY_CURRENT_USER, hostSettingsKey);
}
