#include "support/temporary_registry_value.h"

TemporaryRegistryValue::TemporaryRegistryValue(const std::string& subkey, const char* name,
                                               DWORD type, const void* data, DWORD size)
    : subkey_(subkey), name_(name), keyExisted_(false), valueExisted_(false), oldType_(0) {
    HKEY key;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition) != ERROR_SUCCESS) {
        return;
    }
    keyExisted_ = disposition == REG_OPENED_EXISTING_KEY;
    DWORD oldSize = 0;
    if (RegQueryValueExA(key, name, nullptr, &oldType_, nullptr, &oldSize) == ERROR_SUCCESS) {
        oldData_.resize(oldSize);
        valueExisted_ = RegQueryValueExA(key, name, nullptr, &oldType_, oldData_.data(),
                                         &oldSize) == ERROR_SUCCESS;
    }
    if (data != nullptr) {
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    }
    RegCloseKey(key);
}

TemporaryRegistryValue::~TemporaryRegistryValue() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    if (valueExisted_) {
        RegSetValueExA(key, name_.c_str(), 0, oldType_, oldData_.data(),
                       static_cast<DWORD>(oldData_.size()));
    } else {
        RegDeleteValueA(key, name_.c_str());
    }
    RegCloseKey(key);
    if (!keyExisted_) {
        RegDeleteKeyA(HKEY_CURRENT_USER, subkey_.c_str());
    }
}
