#pragma once

#include <cstdint>

#include "system/saved_registry_value.h"

// Keeps the host's real tag mode value ("SWXTagUpdateRemove" in the host's settings key under
// HKEY_CURRENT_USER) as it was before a test: saved on construction, put back (or deleted again) on
// destruction. Only tests of the areas that run one at a time may use it.
class SavedTagMode {
public:
    SavedTagMode();

    static void Set(uint32_t mode);
    static void Clear();
    // True, with the number, when a four-byte value is stored.
    static bool Get(uint32_t& mode);

private:
    SavedRegistryValue saved_;
};
