/*
 * Each test lets a SavedRegistryValue note the state of a value, overwrites the value within the
 * same inner block, and reads the registry after the closing brace, where the noted state must be
 * back.
 */
#include "system/saved_registry_value.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "system/registry_helpers.h"

namespace {
const HKEY user = HKEY_CURRENT_USER;

TEST(SavedRegistryValue, PutsBackTheTypeAndBytesItFound) {
    const ScratchRegistryKey scratch;
    const char* key = scratch.subkey().c_str();
    // Stored without a terminator, so a restore that took it for a text would differ.
    const char text[3] = {'a', 'b', 'c'};
    ASSERT_EQ(0, StoreRegistryValue(user, key, "v", REG_SZ, text, sizeof text));
    {
        const SavedRegistryValue saved(user, key, "v");
        EXPECT_TRUE(saved.IsSaved());
        EXPECT_TRUE(saved.HadValue());
        // Differs from the saved value in type and in length, 4 bytes against 3, so the checks
        // below notice if either is not restored.
        const DWORD number = 7;
        ASSERT_EQ(0, StoreRegistryValue(user, key, "v", REG_DWORD, &number, sizeof number));
    }
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    ASSERT_EQ(ERROR_SUCCESS, ReadRegistryValue(user, key, "v", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::vector<BYTE>(text, text + sizeof text), data);
}

TEST(SavedRegistryValue, DeletesAValueThatWasNotThere) {
    const ScratchRegistryKey scratch;
    const std::string key = scratch.subkey() + "\\made";
    {
        const SavedRegistryValue saved(user, key.c_str(), "v");
        EXPECT_TRUE(saved.IsSaved()) << "a missing key is a missing value";
        EXPECT_FALSE(saved.HadValue());
        EXPECT_FALSE(RegistryKeyExists(user, key.c_str())) << "saving never creates the key";
        // This store also creates the key, so the restore has to remove a value from a key that
        // did not exist when the state was saved.
        ASSERT_EQ(0, StoreRegistryValue(user, key.c_str(), "v", REG_BINARY, "x", 1));
    }
    EXPECT_FALSE(RegistryValueExists("v", user, key.c_str()));
    DWORD type = REG_NONE;
    // Starts with one byte, so that the last check proves a failed read empties the buffer.
    std::vector<BYTE> data(1, 0xAA);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRegistryValue(user, key.c_str(), "v", type, data));
    EXPECT_TRUE(data.empty());
}
} // namespace
