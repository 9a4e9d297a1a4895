/*
 * Stores and queries single registry values under a default root and subkey that can be set at run
 * time. Reads and writes alike lead through OpenOrCreateRegistryKey, which fills in the defaults
 * and creates a missing key, so even a read can leave a new, empty key behind. The defaults are
 * the only shared state: one atomic pointer to a record that is complete before it is published.
 */
#include "system/registry_settings.h"

#include <atomic>
#include <cstring>

#include "system/path_text.h"

namespace {
struct RegistryDefaults {
    HKEY root;
    char subkey[pathBufferSize];
};

// Each setting is a record of its own, published whole, so that a reader on another thread gets
// a root and a subkey that belong together. Records are never freed: a reader may still hold the
// previous one, and settings are few.
const RegistryDefaults noDefaults = {nullptr, ""};
std::atomic<const RegistryDefaults*> registryDefaults(&noDefaults);
} // namespace

const char* const hostSettingsKey = "Software\\Corvantis\\Sonarwell";

void SetDefaultRegistryKey(HKEY root, const char* subkey) {
    RegistryDefaults* defaults = new RegistryDefaults;
    defaults->root = root;
    CopyPath(defaults->subkey, subkey == nullptr ? "" : subkey);
    // Release order makes the root and subkey written above visible to a thread that loads this
    // pointer with acquire.
    registryDefaults.store(defaults, std::memory_order_release);
}

void SubstituteRegistryDefaults(HKEY& root, const char*& subkey) {
    // One load serves both fields, so a SetDefaultRegistryKey running at the same time can't mix
    // two settings.
    const RegistryDefaults* defaults = registryDefaults.load(std::memory_order_acquire);
    if (root == nullptr) {
        root = defaults->root;
    }
    if (subkey == nullptr) {
        // The caller's pointer now leads into the record and stays usable after the return because
        // records are not freed.
        subkey = defaults->subkey;
    }
}

LONG OpenOrCreateRegistryKey(HKEY root, const char* subkey, REGSAM access, const char* className,
                             RegistryKey& key) {
    SubstituteRegistryDefaults(root, subkey);
    // Emptied before anything can fail, so that key does not keep an earlier handle after an
    // error.
    key.Reset();
    if (root == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    HKEY opened = nullptr;
    const LONG status = RegCreateKeyExA(root, subkey, 0, const_cast<char*>(className),
                                        REG_OPTION_NON_VOLATILE, access, nullptr, &opened, nullptr);
    if (status == ERROR_SUCCESS) {
        key.Reset(opened);
    }
    return status;
}

LONG QueryRegistryValue(HKEY root, const char* subkey, const char* valueName, void* data,
                        DWORD& size, const char* className) {
    RegistryKey key;
    const LONG status = OpenOrCreateRegistryKey(root, subkey, KEY_QUERY_VALUE, className, key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return RegQueryValueExA(key.Get(), valueName, nullptr, nullptr, static_cast<BYTE*>(data),
                            &size);
}

uint32_t ReadRegistryDword(const char* valueName, HKEY root, const char* subkey) {
    // Zeroed because shorter data fills only the low bytes: the stored bytes 34 12 read as 0x1234.
    uint32_t number = 0;
    DWORD size = sizeof number;
    if (QueryRegistryValue(root, subkey, valueName, &number, size, "REG_DWORD") != ERROR_SUCCESS) {
        return 0;
    }
    return number;
}

LONG StoreRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD type,
                        const void* data, DWORD size, const char* className) {
    RegistryKey key;
    const LONG status = OpenOrCreateRegistryKey(root, subkey, KEY_WRITE, className, key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegSetValueExA(key.Get(), valueName, 0, type, static_cast<const BYTE*>(data), size);
    return ERROR_SUCCESS;
}

LONG WriteRegistryDword(uint32_t value, const char* valueName, HKEY root, const char* subkey) {
    return StoreRegistryValue(root, subkey, valueName, REG_DWORD, &value, sizeof value,
                              "REG_DWORD");
}

void ReadRegistryString(char* out, DWORD outSize, const char* valueName, HKEY root,
                        const char* subkey) {
    if (outSize == 0) {
        return;
    }
    out[0] = '\0';
    DWORD size = outSize;
    if (QueryRegistryValue(root, subkey, valueName, out, size, "REG_SZ") != ERROR_SUCCESS) {
        // A failed query may have left bytes in out, so it is emptied again.
        out[0] = '\0';
        return;
    }
    // Data stored without a terminator would leave the caller's text open-ended.
    if (size < outSize) {
        // Three stored bytes "abc" get their terminator at out[3].
        out[size] = '\0';
    } else if (out[outSize - 1] != '\0') {
        // The data fills out to its last byte without a terminator; it is dropped whole rather
        // than cut.
        out[0] = '\0';
    }
}
