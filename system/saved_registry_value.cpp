/*
 * Notes a registry value's type and bytes on construction and writes them back on destruction. The
 * status from ReadRegistryValue decides whether the destructor stores the old value, deletes the
 * present one or does nothing.
 */
#include "system/saved_registry_value.h"

#include "system/owned_handle.h"
#include "system/registry_helpers.h"

LONG ReadRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD& type,
                       std::vector<BYTE>& data) {
    data.clear();
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const RegistryKey key(opened);
    DWORD size = 0;
    status = RegQueryValueExA(key.Get(), valueName, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    data.resize(size);
    status = RegQueryValueExA(key.Get(), valueName, nullptr, &type, data.data(), &size);
    // The value may have shrunk since its size was asked, so the vector is cut to the bytes really
    // read.
    data.resize(status == ERROR_SUCCESS ? size : 0);
    return status;
}

SavedRegistryValue::SavedRegistryValue(HKEY root, const char* subkey, const char* valueName)
    : root_(root), subkey_(subkey), valueName_(valueName), saved_(false), hadValue_(false),
      type_(REG_NONE) {
    const LONG status = ReadRegistryValue(root, subkey, valueName, type_, data_);
    hadValue_ = status == ERROR_SUCCESS;
    // A missing value counts as saved: the destructor then deletes whatever was set meanwhile.
    saved_ = hadValue_ || status == ERROR_FILE_NOT_FOUND;
}

SavedRegistryValue::~SavedRegistryValue() {
    if (!saved_) {
        return;
    }
    if (hadValue_) {
        StoreRegistryValue(root_, subkey_.c_str(), valueName_.c_str(), type_, data_.data(),
                           static_cast<DWORD>(data_.size()));
    } else {
        // Only the value goes; a key created meanwhile stays.
        DeleteRegistryValue(valueName_.c_str(), root_, subkey_.c_str());
    }
}
