/*
 * Wraps the Win32 find calls in a loop of Next, with the current entry kept in the object for the
 * name, path and folder queries. The search opens on the first Next, not in the constructor.
 */
#include "system/directory_enumerator.h"

#include <cstdio>
#include <cstring>

DirectoryEnumerator::DirectoryEnumerator(const char* pattern, const char* folder) {
    std::memset(&current_, 0, sizeof current_);
    currentPath_[0] = '\0';
    CopyPath(folder_, folder);
    AddTrailingBackslash(folder_);
    std::snprintf(searchSpec_, sizeof searchSpec_, "%s%s", folder_, pattern);
}

bool DirectoryEnumerator::Next() {
    for (;;) {
        // Cleared before each step, so no name or attributes of the previous entry linger when the
        // search ends.
        std::memset(&current_, 0, sizeof current_);
        // An invalid handle means no search is open. If nothing matched, a later call therefore
        // starts the search again.
        if (!find_.IsValid()) {
            find_.Reset(FindFirstFileA(searchSpec_, &current_));
            if (!find_.IsValid()) {
                return false;
            }
        } else if (!FindNextFileA(find_.Get(), &current_)) {
            return false;
        }
        if (current_.cFileName[0] == '\0') {
            return false;
        }
        if (std::strcmp(current_.cFileName, ".") != 0 &&
            std::strcmp(current_.cFileName, "..") != 0) {
            return true;
        }
    }
}

const char* DirectoryEnumerator::CurrentPath() {
    std::snprintf(currentPath_, sizeof currentPath_, "%s%s", folder_, current_.cFileName);
    return currentPath_;
}

bool DirectoryEnumerator::IsDirectory() const {
    return find_.IsValid() && (current_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void DirectoryEnumerator::Close() {
    find_.Reset();
}
