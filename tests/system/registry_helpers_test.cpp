/*
 * Checks the registry helpers against the registry itself, below a scratch key of the current
 * user. The helpers in the unnamed namespace call the platform directly, so that what one function
 * under test writes is not judged solely by another. The tests cover which calls create keys, what
 * the return values mean, the default root and subkey, and the order and limits of listings and
 * tree deletion. The last two tests belong together: the first starts this program with almost no
 * memory, and the second is what runs in that child.
 */
#include "system/registry_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/no_memory.h"
#include "support/scratch.h"
#include "system/registry_settings.h"

namespace {
const HKEY user = HKEY_CURRENT_USER;

// The key open with access, or no key when it does not exist.
RegistryKey OpenKey(HKEY root, const std::string& subkey, REGSAM access) {
    // Stays null when the open fails, and a failure gives an empty RegistryKey, so callers test
    // IsValid and need no status.
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, access, &key) != ERROR_SUCCESS) {
        return RegistryKey();
    }
    return RegistryKey(key);
}

// Opens the key if it exists and creates it, with any missing levels above it, if not. A failure
// is recorded but does not stop the test, so a caller that goes on must check the result.
RegistryKey CreateKeyBelow(HKEY root, const std::string& subkey) {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr))
        << subkey;
    return RegistryKey(key);
}

// A key's class text is set when the key is created, so it tells which call created it. A failed
// query leaves the text empty.
std::string ClassOf(const RegistryKey& key) {
    char className[64] = "";
    DWORD classLength = sizeof className;
    RegQueryInfoKeyA(key.Get(), className, &classLength, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr);
    return className;
}

// Null when the key does not exist, else its class text.
std::unique_ptr<std::string> KeyClass(const std::string& subkey) {
    const RegistryKey key = OpenKey(user, subkey, KEY_READ);
    if (!key.IsValid()) {
        return nullptr;
    }
    // Used for keys that a read created: such a key must hold no values, so the count is checked
    // before the class is returned.
    DWORD values = 0;
    RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(0u, values) << subkey;
    return std::unique_ptr<std::string>(new std::string(ClassOf(key)));
}

// Opens without creating, so asking does not change the answer of a later call.
bool KeyExists(const std::string& subkey) {
    return OpenKey(user, subkey, KEY_READ).IsValid();
}

// relative is created below parent from parent's own handle: Wine refuses ANSI paths of 260
// characters or more in one call.
void CreateKey(const std::string& parent, const std::string& relative = "") {
    // With the default empty relative path the second call just opens parent again. A relative
    // path with several parts creates each level.
    const RegistryKey base = CreateKeyBelow(user, parent);
    ASSERT_TRUE(base.IsValid());
    CreateKeyBelow(base.Get(), relative);
}

// The counterpart of CreateKey for deep keys: two short opens instead of one path that would be
// too long.
bool KeyExistsBelow(const std::string& parent, const std::string& relative) {
    const RegistryKey base = OpenKey(user, parent, KEY_READ);
    return base.IsValid() && OpenKey(base.Get(), relative, KEY_READ).IsValid();
}

// Writes a value of any type directly, including types the functions under test do not write. For
// strings the caller's size must count the terminator.
void SetValue(const std::string& subkey, const char* name, DWORD type, const void* data,
              DWORD size) {
    const RegistryKey key = OpenKey(user, subkey, KEY_SET_VALUE);
    ASSERT_TRUE(key.IsValid());
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size));
}

// Returns the first failing status, from the open or from the query. On entry size is the room in
// data and on return the stored length, so it has to be set again before each call.
LONG GetValue(const std::string& subkey, const char* name, DWORD* type, void* data, DWORD* size) {
    HKEY opened;
    const LONG status = RegOpenKeyExA(user, subkey.c_str(), 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const RegistryKey key(opened);
    return RegQueryValueExA(key.Get(), name, nullptr, type, static_cast<BYTE*>(data), size);
}

// Copies the texts in list order, which lets a listing be compared with a vector in one step.
std::vector<std::string> Names(const NarrowTextList& list) {
    std::vector<std::string> names;
    for (int32_t k = 0; k < list.count; ++k) {
        names.push_back(list.ItemAt(k)->Text());
    }
    return names;
}
} // namespace

// Reads of a missing value still create the key they look in. Each call gets a subkey of its own,
// so a key that appears can be traced to the call that made it.
TEST(RegistryHelpers, CreatingCallsGiveAMissingKeyTheirFamilysClass) {
    const ScratchRegistryKey scratch;
    const std::string base = scratch.subkey() + "\\";
    // A number no answer would give, to show below that a failed size query leaves the caller's
    // variable alone.
    uint32_t size = 99;
    char buffer[8];
    EXPECT_FALSE(ReadRegistryBinary("v", buffer, sizeof buffer, user, (base + "read").c_str()));
    EXPECT_FALSE(GetRegistryValueSize("v", &size, user, (base + "size").c_str()));
    EXPECT_EQ(0.0f, ReadRegistryFloat("v", user, (base + "readfloat").c_str()));
    EXPECT_EQ(99u, size);
    const struct {
        const char* key;
        const char* className;
    } created[] = {{"read", "REG_BINARY"}, {"size", "REG_BINARY"}, {"readfloat", "REG_BINARY"}};
    for (const auto& c : created) {
        const auto className = KeyClass(base + c.key);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(nullptr, className) << c.key << " was not created";
        EXPECT_EQ(c.className, *className) << c.key;
    }

    // Writes create the key too, with the value in it.
    EXPECT_EQ(0, WriteRegistryString("text", "v", user, (base + "string").c_str()));
    EXPECT_EQ(0, WriteRegistryBinary("v", "ab", 2, user, (base + "binary").c_str()));
    EXPECT_EQ(0, WriteRegistryFloat(1.0f, "v", user, (base + "float").c_str()));
    const struct {
        const char* key;
        const char* className;
    } written[] = {{"string", "REG_SZ"}, {"binary", "REG_BINARY"}, {"float", "REG_BINARY"}};
    for (const auto& c : written) {
        // KeyClass can't be used here: it expects a key without values, and these hold the one
        // just written.
        const RegistryKey key = OpenKey(user, base + c.key, KEY_READ);
        ASSERT_TRUE(key.IsValid()) << c.key;
        EXPECT_EQ(c.className, ClassOf(key)) << c.key;
    }
}

// The same missing key is used throughout and looked for at the end, so a single call that created
// it would be noticed.
TEST(RegistryHelpers, OpenOnlyCallsNeverCreateAKey) {
    const ScratchRegistryKey scratch;
    const std::string missing = scratch.subkey() + "\\missing";
    EXPECT_FALSE(RegistryValueExists("v", user, missing.c_str()));
    EXPECT_FALSE(RegistryKeyExists(user, missing.c_str()));
    // Non-zero means the key could not be opened, which is the one failure the deletes report.
    EXPECT_NE(0, DeleteRegistryValue("v", user, missing.c_str()));
    EXPECT_NE(0, DeleteRegistryKey(user, missing.c_str(), "child"));
    NarrowTextList names;
    EXPECT_FALSE(ListRegistrySubkeys(missing.c_str(), names, user));
    EXPECT_FALSE(ListRegistryValues(missing.c_str(), names, nullptr, user));
    EXPECT_FALSE(KeyExists(missing));
    // Key operations take no defaults: a zero root is no key at all.
    EXPECT_FALSE(RegistryKeyExists(nullptr, scratch.subkey().c_str()));
    // The same subkey under its proper root, to show that the refusal above came from the null
    // root and not from the path.
    EXPECT_TRUE(RegistryKeyExists(user, scratch.subkey().c_str()));
}

TEST(RegistryHelpers, ValuesRoundTripWithTheirSizesAndTypes) {
    const ScratchRegistryKey scratch;
    const char* key = scratch.subkey().c_str();
    EXPECT_EQ(0, WriteRegistryString("Sonarwell", "text", user, key));
    EXPECT_EQ(0, WriteRegistryString("", "empty", user, key));
    // Contains a zero and bytes above 0x7F, so that treating the data as text anywhere would cut
    // or change it.
    const unsigned char bytes[5] = {0, 1, 0xFE, 0xFF, 7};
    EXPECT_EQ(0, WriteRegistryBinary("bytes", bytes, sizeof bytes, user, key));
    EXPECT_EQ(0, WriteRegistryFloat(2.5f, "float", user, key));

    // Sizes are those stored, terminator included: "Sonarwell" has 9 letters and takes 10 bytes,
    // the empty string takes 1 and a float 4.
    const struct {
        const char* name;
        uint32_t size;
    } sizes[] = {{"text", 10}, {"empty", 1}, {"bytes", 5}, {"float", 4}};
    for (const auto& c : sizes) {
        uint32_t size = 0;
        EXPECT_TRUE(GetRegistryValueSize(c.name, &size, user, key)) << c.name;
        EXPECT_EQ(c.size, size) << c.name;
        EXPECT_TRUE(RegistryValueExists(c.name, user, key)) << c.name;
    }
    EXPECT_FALSE(RegistryValueExists("none", user, key));

    // From here the values are read through the platform, to check the stored type and bytes and
    // not just that the helpers agree with each other.
    DWORD type = 0;
    unsigned char stored[16];
    DWORD size = sizeof stored;
    ASSERT_EQ(ERROR_SUCCESS, GetValue(key, "float", &type, stored, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    const float twoAndAHalf = 2.5f;
    ASSERT_EQ(4u, size);
    // A float is stored as its four raw bytes under the binary type.
    EXPECT_EQ(0, std::memcmp(&twoAndAHalf, stored, 4));
    EXPECT_EQ(2.5f, ReadRegistryFloat("float", user, key));
    // A missing value and a stored 0.0 look the same to the caller.
    EXPECT_EQ(0.0f, ReadRegistryFloat("none", user, key));

    // The query before left 4 in size. Without the reset the 10 bytes of "text" would be refused
    // as too long.
    size = sizeof stored;
    ASSERT_EQ(ERROR_SUCCESS, GetValue(key, "text", &type, stored, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(0, std::memcmp("Sonarwell", stored, 8));
}

TEST(RegistryHelpers, BinaryReadsCopyAnyTypeThatFits) {
    const ScratchRegistryKey scratch;
    const char* key = scratch.subkey().c_str();
    const unsigned char bytes[5] = {0, 1, 0xFE, 0xFF, 7};
    WriteRegistryBinary("bytes", bytes, sizeof bytes, user, key);
    SetValue(key, "word", REG_SZ, "ab", 3);

    unsigned char buffer[8];
    // The filling shows how far a read wrote: 5 bytes are asked for and buffer[5] must still be
    // 0xCC.
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_TRUE(ReadRegistryBinary("bytes", buffer, 5, user, key));
    EXPECT_EQ(0, std::memcmp(bytes, buffer, 5));
    EXPECT_EQ(0xCC, buffer[5]);
    // A value larger than the buffer is refused and not cut: 5 bytes do not fit in 4.
    EXPECT_FALSE(ReadRegistryBinary("bytes", buffer, 4, user, key));
    // The binary read does not look at the type: a REG_SZ value comes back as its 3 bytes,
    // terminator included.
    EXPECT_TRUE(ReadRegistryBinary("word", buffer, 3, user, key));
    EXPECT_EQ(0, std::memcmp("ab", buffer, 3));

    // Shorter data fills the low bytes of the zero number.
    const unsigned char two[2] = {0x00, 0x80};
    // Two bytes for a four-byte float. The bytes are compared below and not the value, since the
    // result is a number too tiny to write down usefully.
    SetValue(key, "short", REG_BINARY, two, 2);
    const float read = ReadRegistryFloat("short", user, key);
    const unsigned char expected[4] = {0x00, 0x80, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, &read, 4));
}

TEST(RegistryHelpers, ZeroRootAndNullSubkeyMeanTheDefaults) {
    const ScratchRegistryKey scratch;
    // The defaults are state shared by the whole process. While they are set, a null root and a
    // null subkey lead to the scratch key.
    SetDefaultRegistryKey(user, scratch.subkey().c_str());
    EXPECT_EQ(0, WriteRegistryString("x", "text", nullptr, nullptr));
    EXPECT_EQ(0, WriteRegistryFloat(0.25f, "float", nullptr, nullptr));
    EXPECT_TRUE(RegistryValueExists("text", nullptr, nullptr));
    uint32_t size = 0;
    EXPECT_TRUE(GetRegistryValueSize("text", &size, nullptr, nullptr));
    // One letter and the terminator.
    EXPECT_EQ(2u, size);
    // Reads by the explicit path what was written through the defaults, which proves where the
    // defaults led.
    EXPECT_EQ(0.25f, ReadRegistryFloat("float", user, scratch.subkey().c_str()));
    EXPECT_EQ(0.25f, ReadRegistryFloat("float", nullptr, nullptr));
    EXPECT_EQ(0, DeleteRegistryValue("text", nullptr, nullptr));
    // Clears the defaults so that later tests do not inherit them. The checks after it name the
    // key in full and do not depend on them.
    SetDefaultRegistryKey(nullptr, "");
    EXPECT_FALSE(RegistryValueExists("text", user, scratch.subkey().c_str()));
    EXPECT_TRUE(RegistryValueExists("float", user, scratch.subkey().c_str()));
}

TEST(RegistryHelpers, DeletesReportOnlyWhetherTheKeyOpened) {
    const ScratchRegistryKey scratch;
    const char* key = scratch.subkey().c_str();
    WriteRegistryString("x", "text", user, key);
    EXPECT_EQ(0, DeleteRegistryValue("text", user, key));
    EXPECT_FALSE(RegistryValueExists("text", user, key));
    // The value is already gone, yet the answer is still 0: the key could be opened, and nothing
    // more is reported. A caller that must know has to ask RegistryValueExists.
    EXPECT_EQ(0, DeleteRegistryValue("text", user, key));

    CreateKey(scratch.subkey() + "\\leaf");
    CreateKey(scratch.subkey() + "\\branch\\twig");
    EXPECT_EQ(0, DeleteRegistryKey(user, key, "leaf"));
    EXPECT_FALSE(KeyExists(scratch.subkey() + "\\leaf"));
    // As with values, deleting a subkey that no longer exists is not an error.
    EXPECT_EQ(0, DeleteRegistryKey(user, key, "leaf"));
    // A key with subkeys of its own stays.
    EXPECT_EQ(0, DeleteRegistryKey(user, key, "branch"));
    // The platform refuses to delete a key that has subkeys, and the 0 returned for "branch" does
    // not tell. DeleteRegistryKeyTree is the call for such keys.
    EXPECT_TRUE(KeyExists(scratch.subkey() + "\\branch\\twig"));
}

TEST(RegistryHelpers, ListingsEmptyTheirListsAndFollowThePlatformsOrder) {
    const ScratchRegistryKey scratch;
    const char* key = scratch.subkey().c_str();
    NarrowTextList names;
    // A stale entry before each listing shows that the list is emptied first, even when the key
    // turns out to have nothing in it.
    names.Add("stale");
    PointerArray types;
    // Types are kept as numbers in the pointer slots and point at nothing.
    types.Add(reinterpret_cast<void*>(99));
    EXPECT_TRUE(ListRegistrySubkeys(key, names, user));
    EXPECT_EQ(0, names.count);
    names.Add("stale");
    EXPECT_TRUE(ListRegistryValues(key, names, &types, user));
    EXPECT_EQ(0, names.count);
    EXPECT_EQ(0, types.count);
    names.Add("stale");
    EXPECT_FALSE(ListRegistrySubkeys((scratch.subkey() + "\\missing").c_str(), names, user));
    // A failed listing empties the list too, so the old names can't be taken for an answer.
    EXPECT_EQ(0, names.count);

    // Created in neither sorted nor upper-case-first order, so a listing that did its own sorting
    // could differ from the platform's.
    for (const char* child : {"beta", "Alpha", "gamma"}) {
        CreateKey(scratch.subkey() + "\\" + child);
    }
    const DWORD number = 7;
    SetValue(key, "count", REG_DWORD, &number, sizeof number);
    SetValue(key, "name", REG_SZ, "x", 2);
    SetValue(key, "blob", REG_BINARY, "xy", 2);
    // The empty name is the key's default value. It is listed like the others, which makes four
    // values.
    SetValue(key, "", REG_SZ, "default", 8);

    // The expected order is not written down but taken from the platform's own enumeration of the
    // same key.
    std::vector<std::string> platformKeys;
    std::vector<std::string> platformValues;
    std::vector<DWORD> platformTypes;
    const RegistryKey listed = OpenKey(user, key, KEY_READ);
    ASSERT_TRUE(listed.IsValid());
    const HKEY opened = listed.Get();
    char name[260];
    DWORD size = sizeof name;
    // The comma sets size again before each call, because the enumeration overwrites it with the
    // length of the name found. After "beta" it would be 4, too small for "gamma" and its
    // terminator.
    for (DWORD k = 0; size = sizeof name, RegEnumKeyExA(opened, k, name, &size, nullptr, nullptr,
                                                        nullptr, nullptr) == ERROR_SUCCESS;
         ++k) {
        platformKeys.push_back(name);
    }
    DWORD type = 0;
    for (DWORD k = 0; size = sizeof name, RegEnumValueA(opened, k, name, &size, nullptr, &type,
                                                        nullptr, nullptr) == ERROR_SUCCESS;
         ++k) {
        platformValues.push_back(name);
        platformTypes.push_back(type);
    }
    // Guards against an enumeration that stopped early: two equally short lists would compare as
    // equal.
    ASSERT_EQ(3u, platformKeys.size());
    ASSERT_EQ(4u, platformValues.size());

    EXPECT_TRUE(ListRegistrySubkeys(key, names, user));
    EXPECT_EQ(platformKeys, Names(names));
    EXPECT_TRUE(ListRegistryValues(key, names, &types, user));
    EXPECT_EQ(platformValues, Names(names));
    ASSERT_EQ(names.count, types.count);
    for (int32_t k = 0; k < types.count; ++k) {
        // Entry k of types belongs to entry k of names, so the type is checked at the name's
        // index.
        EXPECT_EQ(platformTypes[k], reinterpret_cast<uintptr_t>(types.items[k])) << k;
    }
    // The types are optional: null gives the same names.
    EXPECT_TRUE(ListRegistryValues(key, names, nullptr, user));
    EXPECT_EQ(platformValues, Names(names));
}

TEST(RegistryHelpers, ValueNameLongerThanTheBufferEndsTheListing) {
    const ScratchRegistryKey scratch;
    const char* key = scratch.subkey().c_str();
    // 301 characters, more than the listing has room for in a value name.
    const std::string longName = "b" + std::string(300, 'm');
    for (const std::string& value : {std::string("a"), longName, std::string("z")}) {
        SetValue(key, value.c_str(), REG_SZ, "", 1);
    }
    NarrowTextList names;
    EXPECT_TRUE(ListRegistryValues(key, names, nullptr, user));
    // The listing stops at the long name, so "z" after it is missing although the call reported
    // success. A true answer therefore does not promise that a key's values are complete when it
    // has such names.
    EXPECT_EQ(std::vector<std::string>{"a"}, Names(names));
}

// The platform does not delete a key that still has subkeys, so a tree has to go from its leaves
// up. The branches here differ in depth, and one inner key holds a value, which must not keep it
// alive.
TEST(RegistryHelpers, KeyTreeIsDeletedLeavesFirst) {
    const ScratchRegistryKey scratch;
    const std::string tree = scratch.subkey() + "\\tree";
    for (const char* leaf : {"\\a\\a1\\x", "\\a\\a2", "\\b\\b1", "\\c"}) {
        CreateKey(tree + leaf);
    }
    SetValue(tree + "\\a\\a1", "v", REG_SZ, "x", 2);
    // Shares its first letters with "tree", to show that the name is matched as a whole and not as
    // a prefix.
    CreateKey(scratch.subkey() + "\\tree2\\keep");
    CreateKey(scratch.subkey() + "\\other");

    // This parent ends in a backslash, while other calls pass one without it; both forms are
    // accepted.
    DeleteRegistryKeyTree(user, (scratch.subkey() + "\\").c_str(), "tree");
    EXPECT_FALSE(KeyExists(tree));
    EXPECT_TRUE(KeyExists(scratch.subkey() + "\\tree2\\keep"));
    EXPECT_TRUE(KeyExists(scratch.subkey() + "\\other"));

    // With an empty parent the name is a path below the root.
    DeleteRegistryKeyTree(user, "", (scratch.subkey() + "\\tree2").c_str());
    EXPECT_FALSE(KeyExists(scratch.subkey() + "\\tree2"));
    EXPECT_TRUE(KeyExists(scratch.subkey() + "\\other"));
}

TEST(RegistryHelpers, KeyTreeWithoutAProperNameDeletesNothing) {
    const ScratchRegistryKey scratch;
    CreateKey(scratch.subkey() + "\\child\\grandchild");
    // An empty name below a parent would otherwise mean the parent itself, and the whole scratch
    // key would go.
    DeleteRegistryKeyTree(user, scratch.subkey().c_str(), "");
    EXPECT_TRUE(KeyExists(scratch.subkey() + "\\child\\grandchild"));

    // The path of "named" does not fit in 260 bytes; cut to 259 it would name "nam".
    const std::string parent =
        scratch.subkey() + "\\" + std::string(254 - scratch.subkey().size(), 'p');
    // The arithmetic depends on this length: 255 + 1 + 5 characters make 261 for "named", and
    // cutting to 259 leaves 255 + 1 + 3, the path of "nam".
    ASSERT_EQ(255u, parent.size());
    // The scratch key's own clean-up can't open keys this deep; remove them from parent.
    struct DeleteBelowParent {
        // A reference is enough: the object is declared after the string and so is destroyed
        // before it. It also runs before the scratch key's clean-up.
        const std::string& parent;
        ~DeleteBelowParent() {
            const RegistryKey base = OpenKey(user, parent, KEY_ALL_ACCESS);
            if (base.IsValid()) {
                // "inside" comes before "nam", since a key with subkeys can't be deleted.
                for (const char* key : {"nam\\inside", "nam", "named"}) {
                    RegDeleteKeyA(base.Get(), key);
                }
            }
        }
    } cleanup{parent};
    // The key a cut path would hit. It has a subkey, so a tree deletion aimed at it by mistake
    // would be seen.
    CreateKey(parent, "nam\\inside");
    CreateKey(parent, "named");
    DeleteRegistryKeyTree(user, parent.c_str(), "named");
    // Looked up from the parent's handle, because the full path of 266 characters is too long for
    // one call.
    EXPECT_TRUE(KeyExistsBelow(parent, "nam\\inside"));
    EXPECT_TRUE(KeyExistsBelow(parent, "named"));
}

// A listing cut short for want of memory is refused whole: never a short list reported as the
// key's, never a name without its type. The child is given back a block of each size in turn,
// after everything else is taken, so that the memory runs out at one add or another. A block too
// small even for the first name's text ends the child before it reports: the text types do not
// check their own allocation. Those sizes can only lie below the ones that report.
TEST(RegistryHelpersWithoutMemory, AListingWithoutMemoryForEveryEntryIsNoListing) {
    const ScratchRegistryKey scratch;
    // Nine two-character names, as values and as subkeys, so that both listings have the same
    // number of entries and can be judged by the same report.
    for (int k = 1; k <= 9; ++k) {
        const std::string name = "v" + std::to_string(k);
        SetValue(scratch.subkey(), name.c_str(), REG_SZ, "", 1);
        CreateKey(scratch.subkey() + "\\" + name);
    }
    // The child finds its key, the kind of listing and the block size in environment variables,
    // which it inherits.
    const ScopedEnvironmentVariable keyVariable("SWX_TEST_KEY", scratch.subkey());
    for (const char* listing : {"values", "keys"}) {
        SCOPED_TRACE(listing);
        const ScopedEnvironmentVariable listingVariable("SWX_TEST_LISTING", listing);
        int refused = 0, whole = 0, ended = 0;
        // 49 sizes from 256 to 1024 bytes, each in a new child, because a process that has used up
        // its memory can't go on to the next size.
        for (int room = 256; room <= 1024; room += 16) {
            const ScopedEnvironmentVariable roomVariable("SWX_TEST_ROOM", std::to_string(room));
            const ChildResult child = RunSuiteWithoutMemory("RegistryHelpersWithoutMemoryChild");
            const bool reported = child.output.find("no memory: ") != std::string::npos;
            if (!reported) {
                // A child that ended without a report is accepted only below the first size that
                // reported. After that, a missing report is a failure.
                EXPECT_EQ(0, refused + whole) << room << ": " << child.output;
                ++ended;
                continue;
            }
            EXPECT_EQ(0u, child.exitCode) << child.output;
            // Refused means false and both lists empty: names left over from a half-done listing
            // would fail the match.
            if (child.output.find("no memory: listed 0, names 0, types 0\n") != std::string::npos) {
                ++refused;
            } else {
                // Whatever was not refused must be complete, with nine names and nine types. Any
                // count between is the error this test looks for.
                EXPECT_NE(std::string::npos,
                          child.output.find("no memory: listed 1, names 9, types 9\n"))
                    << room << ": " << child.output;
                ++whole;
            }
        }
        // Memory ran out inside the listing at some sizes, and none at the largest.
        EXPECT_LT(0, refused);
        // Without a complete listing at some size, the refusals could come from a listing that
        // fails whatever the memory.
        EXPECT_LT(0, whole);
    }
}

// Runs only in the child started above; nothing after TakeAllMemory may need memory but the
// listing.
TEST(RegistryHelpersWithoutMemoryChild, List) {
    // In a normal run of the suite the variables read below are not set and the memory must not be
    // used up, so the test leaves here.
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    // The string is built now, while it can still be allocated; the listing below needs only its
    // pointer.
    const std::string key = std::getenv("SWX_TEST_KEY");
    const bool values = std::string(std::getenv("SWX_TEST_LISTING")) == "values";
    NarrowTextList names;
    PointerArray types;
    // Once with memory: the platform keeps what its first registry calls allocate.
    ListRegistryValues(key.c_str(), names, &types, user);
    ListRegistrySubkeys(key.c_str(), names, user);
    // The counted listing must start from empty lists, or names from this trial run would be
    // mistaken for its own.
    names.FreeAll();
    types.Clear();
    // Taken before the rest of the memory, so that freeing it later gives back a block of a known
    // size. The listing has to manage with that.
    void* room = std::malloc(std::strtoul(std::getenv("SWX_TEST_ROOM"), nullptr, 10));
    if (room == nullptr || !TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    std::free(room);
    // The one call under test. Its result goes into a plain bool, as nothing from here on may
    // allocate.
    const bool listed = values ? ListRegistryValues(key.c_str(), names, &types, user)
                               : ListRegistrySubkeys(key.c_str(), names, user);
    // On the stack, since the heap may have nothing left for a report.
    char report[96];
    // A subkey listing has no types, so the number of names is printed in their place. The parent
    // can then look for the same text in both cases.
    std::snprintf(report, sizeof report, "no memory: listed %d, names %d, types %d\n",
                  listed ? 1 : 0, static_cast<int>(names.count),
                  static_cast<int>(values ? types.count : names.count));
    // Ends the process here with the text, so that the test framework's own reporting, which
    // allocates, is not reached.
    EndChildWithReport(report);
}
