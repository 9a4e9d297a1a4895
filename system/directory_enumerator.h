#pragma once

#include <windows.h>

#include "system/owned_handle.h"
#include "system/path_text.h"

// Lists the entries of one folder that match a wildcard pattern, in the platform's order,
// skipping "." and "..". Folders, hidden and system entries are returned like files.
class DirectoryEnumerator {
public:
    DirectoryEnumerator(const char* pattern, const char* folder);
    DirectoryEnumerator(const DirectoryEnumerator&) = delete;
    DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;

    // True when a further entry was found; it is then the current entry. After the search is
    // exhausted the handle stays open until Close.
    bool Next();
    // Folder + current entry name, valid until the next call.
    const char* CurrentPath();
    const char* CurrentName() const { return current_.cFileName; }
    bool IsDirectory() const;
    void Close();

private:
    FindHandle find_;
    WIN32_FIND_DATAA current_;
    char currentPath_[pathBufferSize];
    char searchSpec_[pathBufferSize];
    char folder_[pathBufferSize];
};
