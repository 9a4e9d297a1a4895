/*
 * Tests the registry settings functions on keys under HKEY_CURRENT_USER, with a scratch key for
 * each test. SetValue plants values through raw Win32 calls, so reads meet data the tested writer
 * did not store, and KeyClass tells afterwards whether a key exists and with which class text. The
 * default root and subkey outlive a test: the two tests that set them end by putting back a null
 * root and an empty subkey, which the check for missing defaults relies on.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"
#include "support/scratch.h"
#include "system/registry_settings.h"

namespace {
// Creates the key and its missing parents when needed. A failed assertion returns from this helper
// only, so the calling test runs on, already marked as failed.
void SetValue(const std::string& subkey, const char* name, DWORD type, const void* data,
              DWORD size) {
    HKEY created = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &created, nullptr));
    const RegistryKey key(created);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size));
}

// The class text of an existing key, or "<missing>" when it cannot be opened.
std::string KeyClass(const std::string& subkey) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return "<missing>";
    }
    const RegistryKey key(opened);
    char name[64] = "";
    // Goes in as the room in name, terminator included. As name starts out empty, a key without
    // class text gives "" and not "<missing>".
    DWORD size = sizeof name;
    RegQueryInfoKeyA(key.Get(), name, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    return name;
}

TEST(RegistrySettings, ReadDwordTakesUpToFourBytesOfAnyType) {
    ScratchRegistryKey scratch;
    const std::string& key = scratch.subkey();
    const DWORD number = 0x12345678;
    const unsigned char three[] = {1, 2, 3};
    const unsigned char eight[8] = {1};
    SetValue(key, "dword", REG_DWORD, &number, sizeof number);
    SetValue(key, "text", REG_SZ, "1", 2);
    SetValue(key, "three", REG_BINARY, three, sizeof three);
    SetValue(key, "eight", REG_BINARY, eight, sizeof eight);
    // Bytes count from the lowest up, and absent ones are zero: {1, 2, 3} gives 0x030201, and "1"
    // with its terminator is 0x31, 0x00, which is 49. Eight bytes are refused as a whole; taking
    // the first four would give 1, not 0.
    const struct {
        const char* name;
        uint32_t expected;
    } cases[] = {
        {"dword", 0x12345678}, {"text", 49}, {"three", 0x030201}, {"eight", 0}, {"missing", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, ReadRegistryDword(c.name, HKEY_CURRENT_USER, key.c_str())) << c.name;
    }
}

// Reading has a side effect: a key that is not there gets created, with the type the reader wants
// as its class. The class is fixed at creation, so each reader needs a subkey of its own here.
TEST(RegistrySettings, ReadCreatesMissingKeyWithItsClassText) {
    ScratchRegistryKey scratch;
    const std::string dwordKey = scratch.subkey() + "\\ForDword";
    const std::string textKey = scratch.subkey() + "\\ForText";
    EXPECT_EQ(0u, ReadRegistryDword("v", HKEY_CURRENT_USER, dwordKey.c_str()));
    EXPECT_EQ("REG_DWORD", KeyClass(dwordKey));
    char out[16];
    ReadRegistryString(out, sizeof out, "v", HKEY_CURRENT_USER, textKey.c_str());
    EXPECT_STREQ("", out);
    EXPECT_EQ("REG_SZ", KeyClass(textKey));
}

TEST(RegistrySettings, WriteDwordStoresDwordAndReportsOpenFailure) {
    ScratchRegistryKey scratch;
    const std::string key = scratch.subkey() + "\\New";
    EXPECT_EQ(0, WriteRegistryDword(0xCAFE, "n", HKEY_CURRENT_USER, key.c_str()));
    EXPECT_EQ(0xCAFEu, ReadRegistryDword("n", HKEY_CURRENT_USER, key.c_str()));
    EXPECT_EQ("REG_DWORD", KeyClass(key));
    DWORD type = 0;
    DWORD size = 0;
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened));
    const RegistryKey owned(opened);
    // Without a data buffer the call still reports type and size. This checks the stored form
    // itself, since ReadRegistryDword would accept other types too.
    RegQueryValueExA(owned.Get(), "n", nullptr, &type, nullptr, &size);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(4u, size);
    EXPECT_NE(0, WriteRegistryDword(1, "n", reinterpret_cast<HKEY>(0x1234), "x"));
}

TEST(RegistrySettings, ReadStringNeedsRoomForWholeValue) {
    ScratchRegistryKey scratch;
    const std::string& key = scratch.subkey();
    SetValue(key, "six", REG_SZ, "abcdef", 7);
    const unsigned char open[4] = {'a', 'b', 'c', 'd'};
    SetValue(key, "open", REG_BINARY, open, sizeof open);
    // The stored size of "six" is 7 with its terminator, so 4 bytes of room give an empty text,
    // not "abc". "open" is stored without a terminator: its 4 bytes need a fifth for the one the
    // read adds.
    const struct {
        const char* name;
        DWORD outSize;
        const char* expected;
    } cases[] = {{"six", 7, "abcdef"}, {"six", 260, "abcdef"}, {"six", 4, ""},
                 {"open", 4, ""},      {"open", 5, "abcd"},    {"missing", 16, ""}};
    for (const auto& c : cases) {
        GuardedBuffer buffer(c.outSize);
        char* out = static_cast<char*>(buffer.data());
        // The fill makes sure that an empty result comes from a terminator the read wrote.
        std::memset(out, 'X', c.outSize);
        ReadRegistryString(out, c.outSize, c.name, HKEY_CURRENT_USER, key.c_str());
        EXPECT_STREQ(c.expected, out) << c.name << " in " << c.outSize;
    }
}

TEST(RegistrySettings, DefaultsReplaceZeroRootAndNullSubkey) {
    ScratchRegistryKey scratch;
    const DWORD seven = 7;
    SetValue(scratch.subkey(), "n", REG_DWORD, &seven, sizeof seven);
    // No default root yet: nothing can be opened.
    EXPECT_EQ(0u, ReadRegistryDword("n", nullptr, nullptr));
    EXPECT_NE(0, WriteRegistryDword(1, "n", nullptr, nullptr));

    SetDefaultRegistryKey(HKEY_CURRENT_USER, scratch.subkey().c_str());
    EXPECT_EQ(7u, ReadRegistryDword("n", nullptr, nullptr));
    EXPECT_EQ(7u, ReadRegistryDword("n", HKEY_CURRENT_USER, nullptr));
    EXPECT_EQ(0, WriteRegistryDword(8, "n", nullptr, nullptr));
    EXPECT_EQ(8u, ReadRegistryDword("n", HKEY_CURRENT_USER, scratch.subkey().c_str()));

    // An empty subkey is not missing: it names the root itself.
    HKEY root;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, scratch.subkey().c_str(), 0, KEY_ALL_ACCESS, &root));
    // This root is the scratch key itself. Were "" replaced by the default subkey, the read would
    // look for the scratch path beneath the scratch key and give 0.
    EXPECT_EQ(8u, ReadRegistryDword("n", root, ""));
    RegistryKey owned(root);
    SetDefaultRegistryKey(nullptr, "");
}

TEST(RegistrySettings, RegistryKeyMovesOwnership) {
    ScratchRegistryKey scratch;
    RegistryKey first;
    ASSERT_EQ(ERROR_SUCCESS, OpenOrCreateRegistryKey(HKEY_CURRENT_USER, scratch.subkey().c_str(),
                                                     KEY_QUERY_VALUE, "", first));
    const HKEY handle = first.Get();
    RegistryKey second(std::move(first));
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(handle, second.Get());
    second.Reset();
    EXPECT_FALSE(second.IsValid());
}

// Readers on several threads substitute the defaults while another thread keeps changing them
// between two keys: every read must find one whole setting, root and subkey together, never a mix
// of the two (the subkeys differ in length, so a text half copied names neither key).
TEST(RegistrySettings, DefaultsChangedOnAnotherThreadAreSeenWhole) {
    ScratchRegistryKey scratch;
    const std::string inner = scratch.subkey() + "\\Inner";
    const std::string deeper = inner + "\\Deeper";
    const DWORD one = 1;
    const DWORD two = 2;
    SetValue(inner, "which", REG_DWORD, &one, sizeof one);
    // Both mixtures read as 0: HKEY_CURRENT_USER with the deeper path names a key that was never
    // given a value, and Root with the inner path names a mere parent of Deeper, which has no
    // "which" either.
    SetValue(scratch.subkey() + "\\Root\\" + deeper, "which", REG_DWORD, &two, sizeof two);
    HKEY opened;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, (scratch.subkey() + "\\Root").c_str(),
                                           0, KEY_ALL_ACCESS, &opened));
    const RegistryKey root(opened);

    // Set before the threads start, so that a reader running ahead of the changer already finds a
    // whole setting.
    SetDefaultRegistryKey(HKEY_CURRENT_USER, inner.c_str());
    std::atomic<bool> stop(false);
    std::thread changer([&] {
        for (int k = 0; !stop.load(); ++k) {
            if (k % 2 == 0) {
                SetDefaultRegistryKey(root.Get(), deeper.c_str());
            } else {
                SetDefaultRegistryKey(HKEY_CURRENT_USER, inner.c_str());
            }
        }
    });
    std::atomic<int> mixed(0);
    std::vector<std::thread> readers;
    for (int k = 0; k < 4; ++k) {
        readers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                const uint32_t which = ReadRegistryDword("which", nullptr, nullptr);
                if (which != 1 && which != 2) {
                    ++mixed;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    // The changer has to keep going until the last reader is done. The defaults are cleared only
    // after it has ended, or it could set them again.
    stop = true;
    changer.join();
    SetDefaultRegistryKey(nullptr, "");
    EXPECT_EQ(0, mixed.load());
}
} // namespace
