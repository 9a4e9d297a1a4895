#include "system/side_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

namespace {

// FNV-1a over the case-folded bytes: "A.MP3" and "a.mp3" are one file. Folded as one text, so
// that a double-byte code page's trail bytes stay what they are.
uint64_t FoldedHash(const char* text, std::size_t length) {
    std::string folded(text, length);
    CharUpperBuffA(folded.data(), DWORD(folded.size()));
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : folded) {
        hash = (hash ^ static_cast<uint8_t>(byte)) * 1099511628211ull;
    }
    return hash;
}

} // namespace

bool SideFilePath(const char* fullPath, const char* kind, char* out, std::size_t size) {
    const char* slash = std::strrchr(fullPath, '\\');
    if (slash == nullptr || slash[1] == '\0') {
        return false;
    }
    const std::size_t folder = static_cast<std::size_t>(slash + 1 - fullPath);
    const uint64_t hash = FoldedHash(slash + 1, std::strlen(slash + 1));
    const int written =
        std::snprintf(out, size, "%.*s~swx%08lx%s", static_cast<int>(folder), fullPath,
                      static_cast<unsigned long>(hash ^ (hash >> 32)) & 0xFFFFFFFFul, kind);
    return written > 0 && static_cast<std::size_t>(written) < size;
}

void FileJobMutexName(const char* fullPath, char* out) {
    const uint64_t hash = FoldedHash(fullPath, std::strlen(fullPath));
    std::snprintf(out, 32, "SwxFileJob_%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                  static_cast<unsigned long>(hash & 0xFFFFFFFFu));
}
