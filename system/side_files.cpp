/*
 * Turns a file's path into names that jobs on that file can agree on however the path was spelled.
 * MakeFileKey makes the normal form, and hashes of it give the two results: SideFilePath hashes
 * only the name after the last backslash, as its result already contains the folder, while
 * FileJobMutexName hashes the full key.
 */
#include "system/side_files.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

namespace {

// FNV-1a over the UTF-8 bytes of a key's units: for a name in ASCII the bytes of its upper-cased
// narrow form, as side names were made before keys were long and wide.
uint64_t KeyHash(const wchar_t* units, std::size_t size) {
    char utf8[4 * longPathUnits];
    const int length = size == 0 ? 0
                                 : WideCharToMultiByte(CP_UTF8, 0, units, int(size), utf8,
                                                       sizeof utf8, nullptr, nullptr);
    uint64_t hash = 14695981039346656037ull;
    for (int k = 0; k < length; ++k) {
        hash = (hash ^ static_cast<uint8_t>(utf8[k])) * 1099511628211ull;
    }
    return hash;
}

} // namespace

FileKey MakeFileKey(const char* path) {
    FileKey key;
    key.size = GetLongFullPath(path, key.text, longPathUnits);
    key.text[key.size] = L'\0';
    CharUpperBuffW(key.text, DWORD(key.size));
    return key;
}

bool SideFilePath(const char* fullPath, const char* kind, char* out, std::size_t size) {
    return SideFilePath(fullPath, MakeFileKey(fullPath), kind, out, size);
}

bool SideFilePath(const char* fullPath, const FileKey& key, const char* kind, char* out,
                  std::size_t size) {
    const char* slash = std::strrchr(fullPath, '\\');
    const wchar_t* keySlash = std::wcsrchr(key.text, L'\\');
    if (slash == nullptr || slash[1] == '\0' || keySlash == nullptr || keySlash[1] == L'\0') {
        return false;
    }
    // The folder part includes its backslash: for C:\Music\a.mp3 it is 9 characters. "~swx", 8
    // digits and ".tmp" add 16, so out needs 26 bytes.
    const std::size_t folder = static_cast<std::size_t>(slash + 1 - fullPath);
    const wchar_t* name = keySlash + 1;
    const uint64_t hash = KeyHash(name, key.size - std::size_t(name - key.text));
    // Both halves of the 64-bit hash are folded into 32 bits, which %08lx prints as exactly 8
    // digits.
    const int written =
        std::snprintf(out, size, "%.*s~swx%08lx%s", static_cast<int>(folder), fullPath,
                      static_cast<unsigned long>(hash ^ (hash >> 32)) & 0xFFFFFFFFul, kind);
    return written > 0 && static_cast<std::size_t>(written) < size;
}

void FileJobMutexName(const FileKey& key, char* out) {
    const uint64_t hash = KeyHash(key.text, key.size);
    // 11 characters of prefix, 16 digits and the terminator take 28 of the 32 bytes.
    std::snprintf(out, 32, "SwxFileJob_%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
}
