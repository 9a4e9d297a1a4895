/*
 * Provides throwaway folders and registry keys, with the file helpers that tests need around them.
 * Both kinds get their name from UniqueName, are created in the constructor and are deleted with
 * all their contents in the destructor, children before parents. Creation errors are not reported
 * here, so a test notices them only when it uses the folder or key.
 */
#include "support/scratch.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "system/owned_handle.h"
#include "system/registry_settings.h"

namespace {
unsigned long NextSerial() {
    static unsigned long serial = 0;
    return ++serial;
}

// Process id and tick count keep apart test programs running at once or one after another; the
// serial keeps apart calls within one tick. The stem "swx" gives names such as swx1234_567890_1.
std::string UniqueName(const char* stem) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%lu_%lu_%lu", stem, GetCurrentProcessId(), GetTickCount(),
                  NextSerial());
    return name;
}
} // namespace

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // Adds a backslash only where the folder lacks one, so the folder name must not be empty.
    HANDLE find = FindFirstFileA((folder + (folder.back() == '\\' ? "*" : "\\*")).c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    // The order in which FindNextFileA reports names depends on the file system; sorting lets
    // tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::string& folder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '\\') {
        base += '\\';
    }
    WIN32_FIND_DATAA entry;
    const FindHandle find(FindFirstFileA((base + "*").c_str(), &entry));
    if (find.IsValid()) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string full = base + name;
            // DeleteFileA refuses read-only files, so the attributes are cleared first. entry
            // still holds those read before, and its directory bit decides between recursion and
            // deletion.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(find.Get(), &entry));
    }
    RemoveDirectoryA(folder.c_str());
}

ScratchFolder::ScratchFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + UniqueName("swx") + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
    RemoveTree(path_);
}

std::string ScratchFolder::Make(const std::string& relative) const {
    std::string full = path_ + relative;
    // Each backslash ends a folder to create: "a\b\c.txt" makes a and a\b but not c.txt, whereas
    // "a\b\" makes both. Folders that exist already just make CreateDirectoryA fail, which does no
    // harm.
    for (std::size_t at = path_.size(); at < full.size(); ++at) {
        if (full[at] == '\\') {
            CreateDirectoryA(full.substr(0, at).c_str(), nullptr);
        }
    }
    return full;
}

std::string ScratchFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::string full = Make(relative);
    // Binary mode keeps line feeds from being expanded to CR LF. The stream is closed on return,
    // so the caller finds the bytes on disk.
    std::ofstream out(full, std::ios::binary);
    out << bytes;
    return full;
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string ShortPathOf(const std::string& path) {
    char shortPath[MAX_PATH] = "";
    const DWORD length = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
    // 0 means failure, and a length of MAX_PATH or more means that the buffer was too small. A
    // result differing at most in case is no separate short name.
    if (length == 0 || length >= MAX_PATH || _stricmp(shortPath, path.c_str()) == 0) {
        return std::string();
    }
    return shortPath;
}

std::string FileIdentity(const std::string& path) {
    // Asking for no access rights is enough to query the file's index, and it succeeds even where
    // the file could not be opened for reading.
    const FileHandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info)) {
        return std::string();
    }
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
           ":" + std::to_string(info.nFileIndexLow);
}

// RegCreateKeyExA also creates missing parent keys, so Software\SwxTests need not exist
// beforehand.
ScratchRegistryKey::ScratchRegistryKey() : subkey_("Software\\SwxTests\\" + UniqueName("key")) {
    HKEY created = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &created, nullptr);
    // Only the key's existence is wanted.
    const RegistryKey key(created);
}

ScratchRegistryKey::~ScratchRegistryKey() {
    // RegDeleteTreeA is Vista and later; walk the tree ourselves. Child names are collected
    // before anything is deleted, so a child that cannot be deleted cannot stall the walk.
    struct Walk {
        static void Delete(HKEY root, const std::string& path) {
            std::vector<std::string> children;
            HKEY opened;
            // The inner block ends the life of the key's owner before the deletions below begin.
            if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
                const RegistryKey key(opened);
                char name[260];
                DWORD size = sizeof name;
                // RegEnumKeyExA overwrites size with the length of the name it found, so the full
                // buffer size is restored for each step.
                for (DWORD index = 0; RegEnumKeyExA(key.Get(), index, name, &size, nullptr, nullptr,
                                                    nullptr, nullptr) == ERROR_SUCCESS;
                     ++index, size = sizeof name) {
                    children.push_back(name);
                }
            }
            // RegDeleteKeyA does not delete a key that still has subkeys, so the children go
            // first.
            for (const std::string& child : children) {
                Delete(root, path + "\\" + child);
            }
            RegDeleteKeyA(root, path.c_str());
        }
    };
    Walk::Delete(HKEY_CURRENT_USER, subkey_);
}
