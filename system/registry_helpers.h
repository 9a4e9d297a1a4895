#pragma once

#include <cstdint>

#include <windows.h>

#include "containers/narrow_text_list.h"
#include "containers/pointer_array.h"
#include "system/registry_settings.h"

// Single registry values and keys, beside the settings-key accessors of registry_settings.h.
// Where marked "defaults", a zero root means the default root and a null subkey the default
// subkey (SetDefaultRegistryKey). Calls that may create their key give a created key the class
// text of their family: "REG_SZ" for texts, "REG_BINARY" for binary and float values. A status
// is 0 once the key is open, else the platform's error of opening it; the value operation's own
// failure is not reported.

// Defaults; creates the key. Stores text with its terminator as REG_SZ.
LONG WriteRegistryString(const char* text, const char* valueName, HKEY root, const char* subkey);
// Defaults; never creates the key.
bool RegistryValueExists(const char* valueName, HKEY root, const char* subkey);
// No defaults; never creates the key.
bool RegistryKeyExists(HKEY root, const char* subkey);
// Defaults; creates the key. True when the value exists; size receives its data size in bytes.
bool GetRegistryValueSize(const char* valueName, uint32_t* size, HKEY root, const char* subkey);
// Defaults; creates the key. True when the value's data, of any type, fitted in bufferSize bytes
// and was copied.
bool ReadRegistryBinary(const char* valueName, void* buffer, uint32_t bufferSize, HKEY root,
                        const char* subkey);
// Defaults; creates the key. Stores dataSize bytes as REG_BINARY.
LONG WriteRegistryBinary(const char* valueName, const void* data, uint32_t dataSize, HKEY root,
                         const char* subkey);
// The four bytes WriteRegistryFloat stored; 0.0 when the value can't be read. Shorter data fills
// only the low bytes of a zero number.
float ReadRegistryFloat(const char* valueName, HKEY root, const char* subkey);
LONG WriteRegistryFloat(float value, const char* valueName, HKEY root, const char* subkey);
// Defaults; never creates the key.
LONG DeleteRegistryValue(const char* valueName, HKEY root, const char* subkey);
// No defaults. Deletes root\parent\keyName if it has no subkeys; 0 whenever parent opened, also
// when keyName does not exist.
LONG DeleteRegistryKey(HKEY root, const char* parent, const char* keyName);

// No defaults. names (emptied first, also on failure) receives the subkey names of root\subkey
// in the platform's order; false when the key can't be opened, or when the process has no memory
// for the whole list, which then stays empty.
bool ListRegistrySubkeys(const char* subkey, NarrowTextList& names, HKEY root);
// The same for value names; when types is given it is emptied and receives each value's
// registry type (REG_SZ, REG_BINARY, ...) as an item, parallel to names (empty with it).
bool ListRegistryValues(const char* subkey, NarrowTextList& names, PointerArray* types, HKEY root);
// Deletes root\parent\keyName with everything below it, leaves first. An empty parent puts
// keyName directly below root. An empty keyName, or a path that does not fit in 260 bytes,
// deletes nothing.
void DeleteRegistryKeyTree(HKEY root, const char* parent, const char* keyName);
