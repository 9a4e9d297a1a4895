/*
 * Creates, empties, copies and looks up folders by walking their entries with a
 * DirectoryEnumerator. The enumerator yields bare names, which JoinPath turns into full paths
 * before they reach a Win32 call; a name that does not fit is skipped. Deleting and copying call
 * themselves for each subfolder, with an enumerator and path buffers per level. Copying also runs
 * CreateFolderPath at each level, so a folder exists before its files arrive.
 */
#include "system/folder_tree.h"

#include <cstring>

#include <windows.h>

#include "system/directory_enumerator.h"
#include "system/path_text.h"

namespace {

const char* const everyEntry = "*.*";

// folder + (a backslash unless it ends in one) + name; false when that does not fit.
bool JoinPath(PathBuffer& out, const char* folder, const char* name) {
    const std::size_t folderLength = std::strlen(folder);
    const bool addSlash = folderLength > 0 && folder[folderLength - 1] != '\\';
    const std::size_t nameLength = std::strlen(name);
    // The equal case is refused to leave room for the terminator: a folder of 250 characters
    // without a final backslash takes a name of 8 (259 in all) but not one of 9.
    if (folderLength + (addSlash ? 1 : 0) + nameLength >= sizeof out) {
        return false;
    }
    std::memcpy(out, folder, folderLength);
    std::size_t at = folderLength;
    if (addSlash) {
        out[at++] = '\\';
    }
    std::memcpy(out + at, name, nameLength + 1);
    return true;
}

// Index of the first backslash at or after from, or -1.
int FindBackslash(const char* text, int from) {
    for (int k = from; text[k] != '\0'; ++k) {
        if (text[k] == '\\') {
            return k;
        }
    }
    return -1;
}

// Index of the backslash that ends the root part (drive, or server and share), or -1 when the
// path has nothing below its root.
int EndOfRoot(const char* path) {
    // In "\\server\share\music" the backslashes found are at 8 and 14, and 14 ends the root; in
    // "C:\music" it is the one at 2.
    if (path[0] == '\\' && path[1] == '\\') {
        const int afterServer = FindBackslash(path, 2);
        return afterServer < 0 ? -1 : FindBackslash(path, afterServer + 1);
    }
    return path[0] == '\0' ? -1 : FindBackslash(path, 1);
}

} // namespace

void CreateFolderPath(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= pathBufferSize) {
        return;
    }
    char folder[pathBufferSize];
    std::memcpy(folder, path, length + 1);
    // Without this, "C:\" would pass as a path with something below its root; cut to "C:", it has
    // no backslash left and nothing is created.
    if (folder[length - 1] == '\\') {
        folder[length - 1] = '\0';
    }
    const int root = EndOfRoot(folder);
    if (root < 0) {
        return;
    }
    // Every level is attempted whether or not it exists; CreateDirectoryA simply fails on
    // those that do.
    for (int slash = FindBackslash(folder, root + 1); slash >= 0;) {
        folder[slash] = '\0';
        CreateDirectoryA(folder, nullptr);
        folder[slash] = '\\';
        slash = folder[slash + 1] == '\0' ? -1 : FindBackslash(folder, slash + 2);
    }
    CreateDirectoryA(folder, nullptr);
}

void DeleteFolderContents(const char* folder) {
    if (std::strlen(folder) <= 3) {
        return;
    }
    DirectoryEnumerator entries(everyEntry, folder);
    char entry[pathBufferSize];
    while (entries.Next()) {
        if (!JoinPath(entry, folder, entries.CurrentName())) {
            continue;
        }
        if (entries.IsDirectory()) {
            // RemoveDirectoryA takes only empty folders, so the contents go first; a file that
            // cannot be deleted keeps the folders above it. The recursion relies on Next leaving
            // out "." and "..", which would lead back here or out of the folder.
            DeleteFolderContents(entry);
            RemoveDirectoryA(entry);
        } else {
            DeleteFileA(entry);
        }
    }
    entries.Close();
}

void DeleteMatchingFiles(const char* pathPattern) {
    char pattern[pathBufferSize];
    char folder[pathBufferSize];
    GetFileNamePart(pathPattern, pattern);
    GetFolderPart(pathPattern, folder);
    DirectoryEnumerator entries(pattern, folder);
    char entry[pathBufferSize];
    while (entries.Next()) {
        // Matching folders are handed over too; the platform refuses to delete them as files.
        if (JoinPath(entry, folder, entries.CurrentName())) {
            DeleteFileA(entry);
        }
    }
    entries.Close();
}

void CopyFolderTree(const char* source, const char* destination) {
    CreateFolderPath(destination);
    DirectoryEnumerator entries(everyEntry, source);
    char sourcePath[pathBufferSize];
    char destinationPath[pathBufferSize];
    while (entries.Next()) {
        if (!JoinPath(sourcePath, source, entries.CurrentName()) ||
            !JoinPath(destinationPath, destination, entries.CurrentName())) {
            continue;
        }
        if (entries.IsDirectory()) {
            CopyFolderTree(sourcePath, destinationPath);
        } else {
            // FALSE lets the copy replace an existing file.
            CopyFileA(sourcePath, destinationPath, FALSE);
        }
    }
    entries.Close();
}

bool PathExists(const char* path, bool* isFolder) {
    if (isFolder != nullptr) {
        *isFolder = false;
    }
    char pattern[pathBufferSize];
    char folder[pathBufferSize];
    GetFileNamePart(path, pattern);
    GetFolderPart(path, folder);
    DirectoryEnumerator entries(pattern, folder);
    // Only the first match is examined, so with wildcards isFolder says nothing about the others.
    const bool found = entries.Next();
    if (found && isFolder != nullptr && entries.IsDirectory()) {
        *isFolder = true;
    }
    entries.Close();
    return found;
}
