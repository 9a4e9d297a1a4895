#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The tests' one way to save a registry value under HKEY_CURRENT_USER, set it and put it back.

// Stores the value, creating the key when it is missing.
void StoreUserRegistryValue(const std::string& subkey, const char* name, DWORD type,
                            const void* data, DWORD size);
// Deletes the value; a missing key or value is no failure.
void DeleteUserRegistryValue(const std::string& subkey, const char* name);
// True, with its type and bytes, when the value exists; never creates the key.
bool ReadUserRegistryValue(const std::string& subkey, const char* name, DWORD& type,
                           std::vector<BYTE>& data);

// Sets a value for the life of the object (with null data it only keeps it); then puts back
// what was stored before, or deletes the value (and the key, if this object created it).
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
