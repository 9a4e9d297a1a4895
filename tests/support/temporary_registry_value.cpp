#include "support/temporary_registry_value.h"

#include "system/registry_settings.h"

void StoreUserRegistryValue(const std::string& subkey, const char* name, DWORD type,
                            const void* data, DWORD size) {
    HKEY opened;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &opened, nullptr) == ERROR_SUCCESS) {
        const RegistryKey key(opened);
        RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
    }
}

void DeleteUserRegistryValue(const std::string& subkey, const char* name) {
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_SET_VALUE, &opened) ==
        ERROR_SUCCESS) {
        const RegistryKey key(opened);
        RegDeleteValueA(key.Get(), name);
    }
}

bool ReadUserRegistryValue(const std::string& subkey, const char* name, DWORD& type,
                           std::vector<BYTE>& data) {
    data.clear();
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS) {
        return false;
    }
    const RegistryKey key(opened);
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    data.resize(size);
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
        data.clear();
        return false;
    }
    data.resize(size);
    return true;
}

TemporaryRegistryValue::TemporaryRegistryValue(const std::string& subkey, const char* name,
                                               DWORD type, const void* data, DWORD size)
    : subkey_(subkey), name_(name), keyExisted_(false), valueExisted_(false), oldType_(0) {
    HKEY opened;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &opened, &disposition) != ERROR_SUCCESS) {
        return;
    }
    const RegistryKey created(opened);
    keyExisted_ = disposition == REG_OPENED_EXISTING_KEY;
    valueExisted_ = ReadUserRegistryValue(subkey, name, oldType_, oldData_);
    if (data != nullptr) {
        StoreUserRegistryValue(subkey, name, type, data, size);
    }
}

TemporaryRegistryValue::~TemporaryRegistryValue() {
    if (valueExisted_) {
        StoreUserRegistryValue(subkey_, name_.c_str(), oldType_, oldData_.data(),
                               static_cast<DWORD>(oldData_.size()));
    } else {
        DeleteUserRegistryValue(subkey_, name_.c_str());
    }
    if (!keyExisted_) {
        RegDeleteKeyA(HKEY_CURRENT_USER, subkey_.c_str());
    }
}
