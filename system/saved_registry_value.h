#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The one way to change a registry value for a while: the value is noted as it is on
// construction (its type and bytes, or that there is none) and put back so on destruction.
class SavedRegistryValue {
public:
    SavedRegistryValue(HKEY root, const char* subkey, const char* valueName);
    ~SavedRegistryValue();
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

    bool HadValue() const { return hadValue_; }

private:
    HKEY root_;
    std::string subkey_;
    std::string valueName_;
    bool hadValue_;
    DWORD type_;
    std::vector<BYTE> data_;
};

// True, with its type and bytes, when root\subkey holds the value; never creates the key.
bool ReadRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD& type,
                       std::vector<BYTE>& data);
// Stores the value with its type, creating the key when it is missing. Returns 0 once the key is
// open, else the error of opening it.
LONG StoreRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD type,
                        const void* data, DWORD size);
