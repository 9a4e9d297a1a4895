#include "system/long_names.h"

#include <cwchar>

#include <windows.h>

#include "system/owned_handle.h"

namespace {
// GetLongPathNameW's answer as a length that fits out, or 0.
std::size_t WholeLongPath(const wchar_t* path, wchar_t* out, std::size_t size) {
    const DWORD length = GetLongPathNameW(path, out, DWORD(size));
    return length > 0 && length < size ? length : 0;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}
} // namespace

LongNames::LongNames() : folderLongLength_(0) {
    folder_[0] = L'\0';
    folderLong_[0] = L'\0';
}

std::size_t LongNames::Find(const wchar_t* path, wchar_t* out, std::size_t size) {
    if (std::wcspbrk(path, L"*?<>\"") != nullptr) {
        return 0;
    }
    const std::size_t length = std::wcslen(path);
    std::size_t name = length;
    while (name > 0 && !IsSeparator(path[name - 1])) {
        --name;
    }
    const wchar_t* last = path + name;
    // A path of one part, or one that ends in a separator, "." or "..", has no entry of its own
    // in a folder to find it by.
    if (name == 0 || name == length || std::wcscmp(last, L".") == 0 ||
        std::wcscmp(last, L"..") == 0 || name >= longPathUnits) {
        return WholeLongPath(path, out, size);
    }
    WIN32_FIND_DATAW entry;
    if (!FindHandle(FindFirstFileW(path, &entry)).IsValid()) {
        return 0;
    }
    if (std::wcsncmp(folder_, path, name) != 0 || folder_[name] != L'\0') {
        std::wmemcpy(folder_, path, name);
        folder_[name] = L'\0';
        folderLongLength_ = WholeLongPath(folder_, folderLong_, longPathUnits);
        // A folder whose long form cannot be learnt is taken as spelled.
        if (folderLongLength_ == 0 || !IsSeparator(folderLong_[folderLongLength_ - 1])) {
            std::wmemcpy(folderLong_, folder_, name + 1);
            folderLongLength_ = name;
        }
    }
    const std::size_t nameLength = std::wcslen(entry.cFileName);
    if (folderLongLength_ + nameLength >= size) {
        return 0;
    }
    std::wmemcpy(out, folderLong_, folderLongLength_);
    std::wmemcpy(out + folderLongLength_, entry.cFileName, nameLength + 1);
    return folderLongLength_ + nameLength;
}
