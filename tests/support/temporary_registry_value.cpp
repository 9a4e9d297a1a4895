/*
 * Checks for the key, lets saved_ take the old value, and only then stores the new one, so that
 * destruction can undo the store.
 */
#include "support/temporary_registry_value.h"

#include "system/owned_handle.h"
#include "system/registry_helpers.h"

namespace {
bool UserKeyExists(const std::string& subkey) {
    HKEY opened = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE, &opened);
    return RegistryKey(opened).IsValid();
}
} // namespace

TemporaryRegistryValue::TemporaryRegistryValue(const std::string& subkey, const char* name,
                                               DWORD type, const void* data, DWORD size)
    : key_{subkey, UserKeyExists(subkey)}, saved_(HKEY_CURRENT_USER, subkey.c_str(), name) {
    // By now key_ has looked for the key; a check after this store would find the key the store
    // had just created.
    if (data != nullptr) {
        StoreRegistryValue(HKEY_CURRENT_USER, subkey.c_str(), name, type, data, size);
    }
}

TemporaryRegistryValue::KeyToRemove::~KeyToRemove() {
    if (!existed) {
        RegDeleteKeyA(HKEY_CURRENT_USER, subkey.c_str());
    }
}
