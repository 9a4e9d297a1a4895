#pragma once

#include <cstdint>

#include <windows.h>

#include "system/owned_handle.h"

// The key name the host's settings live under, in HKEY_CURRENT_USER.
extern const char* const hostSettingsKey;

// Stores the default root and subkey (copied, cut to 259 characters) used when an accessor gets
// a zero root or a null subkey.
void SetDefaultRegistryKey(HKEY root, const char* subkey);
// Replaces a zero root by the default root and a null subkey by the default subkey. An empty
// subkey text is kept: it names the root itself.
void SubstituteRegistryDefaults(HKEY& root, const char*& subkey);
// Opens root\subkey with create semantics (after default substitution); a key this call creates
// gets className as its class text. Returns the platform status; key is open only on 0.
LONG OpenOrCreateRegistryKey(HKEY root, const char* subkey, REGSAM access, const char* className,
                             RegistryKey& key);

// Up to four stored bytes of any type, as a little-endian number; 0 when they can't be read.
uint32_t ReadRegistryDword(const char* valueName, HKEY root, const char* subkey);
// Defaults; creates the key, a created one with className as its class text. Stores size bytes
// of data as a value of the given type.
LONG StoreRegistryValue(HKEY root, const char* subkey, const char* valueName, DWORD type,
                        const void* data, DWORD size, const char* className = "");
// Defaults; creates the key, a created one with className as its class text. Reads the value
// into data (null: only its size), which holds size bytes; size receives the data's size. The
// platform status of the query, or of opening the key when that failed.
LONG QueryRegistryValue(HKEY root, const char* subkey, const char* valueName, void* data,
                        DWORD& size, const char* className);
// Stores value as REG_DWORD. Returns 0 once the key is open, else the error of opening it.
LONG WriteRegistryDword(uint32_t value, const char* valueName, HKEY root, const char* subkey);
// out holds the stored bytes (terminated within outSize), or is empty.
void ReadRegistryString(char* out, DWORD outSize, const char* valueName, HKEY root,
                        const char* subkey);
