#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The one way to change a registry value for a while: the value is noted as it is on
// construction (its type and bytes, or that there is none) and put back so on destruction. A
// value that is there but cannot be read is not saved, and is left alone at the end.
class SavedRegistryValue {
public:
    SavedRegistryValue(HKEY root, const char* subkey, const char* valueName);
    ~SavedRegistryValue();
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

    // Whether what was there is known, so that changing the value now can be undone.
    bool IsSaved() const { return saved_; }
    bool HadValue() const { return hadValue_; }

private:
    HKEY root_;
    std::string subkey_;
    std::string valueName_;
    bool saved_;
    bool hadValue_;
    DWORD type_;
    std::vector<BYTE> data_;
};

// Reads the value's type and bytes without creating the key. Returns 0 when it was read,
// ERROR_FILE_NOT_FOUND when the key or the value is missing, else the platform's error.
LONG ReadRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD& type,
                       std::vector<BYTE>& data);
