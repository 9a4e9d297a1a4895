#include "system/path_text.h"

#include <cstring>
#include <cwchar>

#include <windows.h>

#include "system/long_names.h"

namespace {
// Copies the first length bytes of source (cut to fit) and a terminator.
void CopyPrefix(PathBuffer& out, const char* source, std::size_t length) {
    if (length > sizeof out - 1) {
        length = sizeof out - 1;
    }
    std::memmove(out, source, length);
    out[length] = '\0';
}

// The last dot of the path when it lies after the last backslash, else null.
const char* FileNameDot(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    if (dot == nullptr || (slash != nullptr && dot < slash)) {
        return nullptr;
    }
    return dot;
}
} // namespace

void CopyPath(PathBuffer& out, const char* source) {
    CopyPrefix(out, source, std::strlen(source));
}

void AddTrailingBackslash(char* path) {
    const std::size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] == '\\' || length + 1 >= pathBufferSize) {
        return;
    }
    path[length] = '\\';
    path[length + 1] = '\0';
}

void GetFileNamePart(const char* path, char* out) {
    const char* slash = std::strrchr(path, '\\');
    CopyPath(AsPathBuffer(out), slash == nullptr ? path : slash + 1);
}

void StripExtension(const char* path, char* out) {
    const char* dot = FileNameDot(path);
    CopyPrefix(AsPathBuffer(out), path, dot == nullptr ? std::strlen(path) : dot - path);
}

void GetBareFileName(const char* path, char* out) {
    char stripped[pathBufferSize];
    StripExtension(path, stripped);
    GetFileNamePart(stripped, out);
}

void GetExtension(const char* path, char* out) {
    const char* dot = FileNameDot(path);
    CopyPath(AsPathBuffer(out), dot == nullptr ? "." : dot);
}

std::size_t GetLongFullPath(const char* path, wchar_t* out, std::size_t size) {
    wchar_t wide[pathBufferSize];
    wchar_t full[longPathUnits];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, pathBufferSize) == 0) {
        return 0;
    }
    const DWORD fullLength = GetFullPathNameW(wide, longPathUnits, full, nullptr);
    if (fullLength == 0 || fullLength >= longPathUnits) {
        return 0;
    }
    // Every short name the system makes for a long one holds a '~', and learning the long form
    // costs folder searches (2 ms for a path of seven parts under Wine): a path without one is
    // its own long form. A job is one file, so no folder is kept for the next.
    if (std::wcschr(full, L'~') != nullptr) {
        LongNames names;
        const std::size_t longLength = names.Find(full, out, size);
        if (longLength > 0) {
            return longLength;
        }
    }
    if (fullLength >= size) {
        return 0;
    }
    std::wmemcpy(out, full, fullLength + 1);
    return fullLength;
}

void GetLongNameExtension(const char* path, char* out) {
    GetExtension(path, out);
    wchar_t longName[longPathUnits];
    if (GetLongFullPath(path, longName, longPathUnits) == 0) {
        return;
    }
    const wchar_t* dot = std::wcsrchr(longName, L'.');
    const wchar_t* slash = std::wcsrchr(longName, L'\\');
    if (dot == nullptr || (slash != nullptr && dot < slash)) {
        CopyPath(AsPathBuffer(out), ".");
        return;
    }
    char narrow[pathBufferSize];
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, dot, -1, narrow,
                                           sizeof narrow, nullptr, &lossy);
    if (length > 0 && !lossy) {
        CopyPath(AsPathBuffer(out), narrow);
    }
}

void GetFolderPart(const char* path, char* out) {
    const char* slash = std::strrchr(path, '\\');
    CopyPrefix(AsPathBuffer(out), path, slash == nullptr ? std::strlen(path) : slash - path + 1);
}

void GetLastFolderName(const char* path, char* out) {
    char folder[pathBufferSize];
    CopyPath(folder, path);
    if (std::strchr(folder, '\\') == nullptr) {
        out[0] = '\0';
        return;
    }
    const std::size_t length = std::strlen(folder);
    if (folder[length - 1] == '\\') {
        folder[length - 1] = '\0';
    }
    GetFileNamePart(folder, out);
}

bool IsExistingFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
