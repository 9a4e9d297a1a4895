#pragma once

#include <string>

#include <windows.h>

#include "system/saved_registry_value.h"

// Sets a registry value under HKEY_CURRENT_USER for the life of the object (with null data it
// only keeps it); then puts back what was stored before, or deletes the value (and the key, if
// this object created it).
class TemporaryRegistryValue {
public:
    TemporaryRegistryValue(const std::string& subkey, const char* name, DWORD type,
                           const void* data, DWORD size);
    TemporaryRegistryValue(const TemporaryRegistryValue&) = delete;
    TemporaryRegistryValue& operator=(const TemporaryRegistryValue&) = delete;

private:
    // Declared before saved_, so that it goes after the value is put back: a key that was not
    // there before is deleted again (once it is empty).
    struct KeyToRemove {
        std::string subkey;
        bool existed;
        ~KeyToRemove();
    };

    KeyToRemove key_;
    SavedRegistryValue saved_;
};
