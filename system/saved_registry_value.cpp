#include "system/saved_registry_value.h"

#include "system/owned_handle.h"
#include "system/registry_helpers.h"

bool ReadRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD& type,
                       std::vector<BYTE>& data) {
    data.clear();
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return false;
    }
    const RegistryKey key(opened);
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    data.resize(size);
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
        data.clear();
        return false;
    }
    data.resize(size);
    return true;
}

LONG StoreRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD type,
                        const void* data, DWORD size) {
    HKEY opened = nullptr;
    const LONG status = RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const RegistryKey key(opened);
    RegSetValueExA(key.Get(), valueName, 0, type, static_cast<const BYTE*>(data), size);
    return ERROR_SUCCESS;
}

SavedRegistryValue::SavedRegistryValue(HKEY root, const char* subkey, const char* valueName)
    : root_(root), subkey_(subkey), valueName_(valueName), hadValue_(false), type_(REG_NONE) {
    hadValue_ = ReadRegistryValue(root, subkey, valueName, type_, data_);
}

SavedRegistryValue::~SavedRegistryValue() {
    if (hadValue_) {
        StoreRegistryValue(root_, subkey_.c_str(), valueName_.c_str(), type_, data_.data(),
                           static_cast<DWORD>(data_.size()));
    } else {
        DeleteRegistryValue(valueName_.c_str(), root_, subkey_.c_str());
    }
}
