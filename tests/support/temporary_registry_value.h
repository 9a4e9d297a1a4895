#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Sets a registry value under HKEY_CURRENT_USER for the life of the object (with null data it
// only keeps it); then puts back what was stored before, or deletes the value (and the key, if
// this object created it).
class TemporaryRegistryValue {
public:
    TemporaryRegistryValue(const std::string& subkey, const char* name, DWORD type,
                           const void* data, DWORD size);
    ~TemporaryRegistryValue();
    TemporaryRegistryValue(const TemporaryRegistryValue&) = delete;
    TemporaryRegistryValue& operator=(const TemporaryRegistryValue&) = delete;

private:
    std::string subkey_;
    std::string name_;
    bool keyExisted_;
    bool valueExisted_;
    DWORD oldType_;
    std::vector<BYTE> oldData_;
};
