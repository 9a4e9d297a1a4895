/*
 * Reads, writes, lists and deletes registry values and keys in two ways. The value readers and
 * writers pass through QueryRegistryValue and StoreRegistryValue, which fill in the default root
 * and subkey and create a missing key. The existence tests, listings and deletions go through
 * ActOnExistingKey, which does neither, so the two among them that work on a single value call
 * SubstituteRegistryDefaults first. Tree deletion combines the subkey listing with the single-key
 * delete and calls itself for each child before the key goes.
 */
#include "system/registry_helpers.h"

#include <cstdio>
#include <cstring>

#include "system/path_text.h"
#include "system/registry_settings.h"

namespace {
// Opens an existing key only (a missing key stays missing) and acts on it; the status of
// opening it.
template <class Action>
LONG ActOnExistingKey(HKEY root, const char* subkey, REGSAM access, Action action) {
    if (root == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExA(root, subkey, 0, access, &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    RegistryKey key(opened);
    // The status returned below speaks only of the open, so an action that has a result leaves it
    // in a captured local, such as exists or whole.
    action(key.Get());
    return ERROR_SUCCESS;
}

// A value's name and, when types is given, its type, both or neither: the lists stay parallel.
// False when the process has no memory for either.
bool AddNameAndType(NarrowTextList& names, PointerArray* types, const char* name, DWORD type) {
    if (names.Add(name) == 0) {
        return false;
    }
    // The type number itself travels as the pointer, so these items must not be dereferenced or
    // freed.
    if (types != nullptr &&
        types->Add(reinterpret_cast<void*>(static_cast<uintptr_t>(type))) == 0) {
        // The name just added is the last item; taking it back keeps item k of both lists about
        // the same value.
        names.RemoveAt(names.count - 1);
        return false;
    }
    return true;
}

// A listing the process had no memory for is no listing: the lists are emptied.
void EmptyLists(NarrowTextList& names, PointerArray* types) {
    names.FreeAll();
    if (types != nullptr) {
        types->Clear();
    }
}
} // namespace

LONG WriteRegistryString(const char* text, const char* valueName, HKEY root, const char* subkey) {
    return StoreRegistryValue(root, subkey, valueName, REG_SZ, text,
                              static_cast<DWORD>(std::strlen(text) + 1), "REG_SZ");
}

bool RegistryValueExists(const char* valueName, HKEY root, const char* subkey) {
    // ActOnExistingKey refuses a null root, so the defaults must be in place before it is called.
    SubstituteRegistryDefaults(root, subkey);
    bool exists = false;
    ActOnExistingKey(root, subkey, KEY_QUERY_VALUE, [&](HKEY key) {
        exists =
            RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    });
    return exists;
}

bool RegistryKeyExists(HKEY root, const char* subkey) {
    return ActOnExistingKey(root, subkey, KEY_QUERY_VALUE, [](HKEY) {}) == ERROR_SUCCESS;
}

bool GetRegistryValueSize(const char* valueName, uint32_t* size, HKEY root, const char* subkey) {
    DWORD dataSize = 0;
    // A null buffer asks for the size alone. On failure the caller's size is left as it was.
    if (QueryRegistryValue(root, subkey, valueName, nullptr, dataSize, "REG_BINARY") !=
        ERROR_SUCCESS) {
        return false;
    }
    *size = dataSize;
    return true;
}

bool ReadRegistryBinary(const char* valueName, void* buffer, uint32_t bufferSize, HKEY root,
                        const char* subkey) {
    DWORD size = bufferSize;
    // size goes in as the room in buffer and comes back as the data's size. Six bytes of data with
    // room for four fail with ERROR_MORE_DATA, which gives false.
    return QueryRegistryValue(root, subkey, valueName, buffer, size, "REG_BINARY") == ERROR_SUCCESS;
}

LONG WriteRegistryBinary(const char* valueName, const void* data, uint32_t dataSize, HKEY root,
                         const char* subkey) {
    return StoreRegistryValue(root, subkey, valueName, REG_BINARY, data, dataSize, "REG_BINARY");
}

float ReadRegistryFloat(const char* valueName, HKEY root, const char* subkey) {
    float value = 0.0f;
    ReadRegistryBinary(valueName, &value, sizeof value, root, subkey);
    return value;
}

LONG WriteRegistryFloat(float value, const char* valueName, HKEY root, const char* subkey) {
    // The float's bytes are stored as they lie in memory: 1.0f becomes 00 00 80 3F.
    return WriteRegistryBinary(valueName, &value, sizeof value, root, subkey);
}

LONG DeleteRegistryValue(const char* valueName, HKEY root, const char* subkey) {
    SubstituteRegistryDefaults(root, subkey);
    return ActOnExistingKey(root, subkey, KEY_ALL_ACCESS,
                            [&](HKEY key) { RegDeleteValueA(key, valueName); });
}

LONG DeleteRegistryKey(HKEY root, const char* parent, const char* keyName) {
    return ActOnExistingKey(root, parent, KEY_ALL_ACCESS,
                            [&](HKEY key) { RegDeleteKeyA(key, keyName); });
}

bool ListRegistrySubkeys(const char* subkey, NarrowTextList& names, HKEY root) {
    names.FreeAll();
    bool whole = true;
    const bool opened = ActOnExistingKey(root, subkey, KEY_READ, [&](HKEY key) {
                            char name[pathBufferSize];
                            for (DWORD index = 0; whole; ++index) {
                                // RegEnumKeyExA replaces size with the length of the name it
                                // returned, so the full size is set again for each index.
                                DWORD size = sizeof name;
                                FILETIME written;
                                if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr,
                                                  nullptr, &written) != ERROR_SUCCESS) {
                                    break;
                                }
                                whole = names.Add(name) != 0;
                            }
                        }) == ERROR_SUCCESS;
    if (!whole) {
        names.FreeAll();
    }
    return opened && whole;
}

bool ListRegistryValues(const char* subkey, NarrowTextList& names, PointerArray* types, HKEY root) {
    EmptyLists(names, types);
    bool whole = true;
    const bool opened = ActOnExistingKey(root, subkey, KEY_READ, [&](HKEY key) {
                            char name[pathBufferSize];
                            for (DWORD index = 0; whole; ++index) {
                                DWORD size = sizeof name;
                                DWORD type = REG_NONE;
                                if (RegEnumValueA(key, index, name, &size, nullptr, &type, nullptr,
                                                  nullptr) != ERROR_SUCCESS) {
                                    break;
                                }
                                whole = AddNameAndType(names, types, name, type);
                            }
                        }) == ERROR_SUCCESS;
    if (!whole) {
        EmptyLists(names, types);
    }
    return opened && whole;
}

void DeleteRegistryKeyTree(HKEY root, const char* parent, const char* keyName) {
    // An empty name would make the path the parent itself, and a cut path could name another
    // key: either would delete a tree the caller did not name.
    if (keyName[0] == '\0') {
        return;
    }
    const std::size_t parentLength = std::strlen(parent);
    // An empty parent stands for root itself and gets no backslash: "" and "Sub" give "Sub", while
    // "A" and "Sub" give "A\Sub".
    const bool needsBackslash = parentLength > 0 && parent[parentLength - 1] != '\\';
    // The comparison keeps a byte for the terminator: of 260 bytes, 259 can be text.
    if (parentLength + (needsBackslash ? 1 : 0) + std::strlen(keyName) >= pathBufferSize) {
        return;
    }
    char path[pathBufferSize];
    std::snprintf(path, sizeof path, "%s%s%s", parent, needsBackslash ? "\\" : "", keyName);

    // Every child is listed before any is deleted, so deleting does not disturb the listing.
    NarrowTextList children;
    // The result is not needed: after a failed listing children is empty, and the delete at the
    // end leaves a key that still has subkeys.
    ListRegistrySubkeys(path, children, root);
    for (int32_t k = 0; k < children.count; ++k) {
        // path is the parent for the next level, where the length check runs again. A child
        // skipped there stays, and so do the keys above it, since RegDeleteKeyA refuses a key with
        // subkeys.
        DeleteRegistryKeyTree(root, path, children.ItemAt(k)->Text());
    }
    DeleteRegistryKey(root, parent, keyName);
}
