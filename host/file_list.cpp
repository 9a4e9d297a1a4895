/*
 * Turns command line arguments into a flat list of files, and later decides whether a file found
 * in a folder really belongs to it. CollectFiles puts plain arguments straight into the list and
 * sends folders through FolderWalk, which fills the same FileList and marks each file with its
 * folder's final path. CheckFoundFile compares that path with the file's own, so both have to come
 * from FinalPath and be folded alike. A folder that cannot be read does not stop the collection;
 * it is noted in the list.
 */
#include "host/file_list.h"

#include <algorithm>

#include <windows.h>

#include "system/long_names.h"
#include "system/owned_handle.h"

namespace {
typedef DWORD(WINAPI* FinalPathQuery)(HANDLE file, LPWSTR path, DWORD size, DWORD flags);

// Upper case, one character for one: the length stays the same, so two folded paths can be
// compared by prefix.
std::wstring Folded(const std::wstring& text) {
    std::wstring folded = text;
    if (!folded.empty()) {
        CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
    }
    return folded;
}

// The path with every part by its long name; as given when that cannot be learnt (a missing
// file). Named files are mostly in the same few folders, and each folder's long form is learnt
// once for the files named in it one after the other.
std::wstring LongName(LongNames& names, const std::wstring& path) {
    wchar_t name[longPathUnits];
    const std::size_t length = names.Find(path.c_str(), name, longPathUnits);
    return length > 0 ? std::wstring(name, length) : path;
}

std::string NarrowName(const std::wstring& name) {
    std::string narrow;
    if (ToAnsiExactly(name, narrow) && narrow.size() < MAX_PATH) {
        return narrow;
    }
    // Empty when the code page lacks a character, as ToAnsiExactly writes only on success;
    // otherwise a name of MAX_PATH bytes or more.
    std::string exact = narrow;
    const DWORD size = GetShortPathNameW(name.c_str(), nullptr, 0);
    if (size != 0) {
        std::wstring shortName(size, L'\0');
        const DWORD length = GetShortPathNameW(name.c_str(), &shortName[0], size);
        // The first call counts the terminator and the second does not: a size of 13 gives a
        // length of 12. A length of size or more means the name changed between the calls, and it
        // is dropped.
        shortName.resize(length < size ? length : 0);
        if (!shortName.empty() && ToAnsiExactly(shortName, narrow)) {
            return narrow;
        }
    }
    // Too long in either form, but exact: the plug-in says that it is too long.
    return exact;
}

// The final path of a file or folder, links resolved, folded; empty when it cannot be learnt.
std::wstring FinalPath(const std::wstring& path) {
    // Looked up once, at run time, so that the program still starts on a system whose kernel32
    // lacks the function; every final path is then empty.
    static const FinalPathQuery query = reinterpret_cast<FinalPathQuery>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (query == nullptr) {
        return std::wstring();
    }
    // No access asked for: a file another program holds without sharing is still found.
    const FileHandle file(CreateFileW(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsValid()) {
        return std::wstring();
    }
    wchar_t buffer[1024];
    const DWORD length = query(file.Get(), buffer, sizeof buffer / sizeof buffer[0], 0);
    // When the buffer is too small the call returns the size it needs, so a length of 1024 or more
    // means that no path was written.
    if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) {
        return std::wstring();
    }
    return Folded(std::wstring(buffer, length));
}

struct FolderEntry {
    std::wstring folded;
    std::wstring name;
    DWORD attributes;
};

class FolderWalk {
public:
    FolderWalk(FileList& list, bool recursive) : list_(list), recursive_(recursive) {}

    void Walk(const std::wstring& folder, const std::wstring& root) {
        std::vector<FolderEntry> entries;
        // The search handle is closed again before the walk goes deeper, so open handles do not
        // add up with the depth.
        if (!ReadFolder(folder, entries)) {
            list_.unreadableFolders.push_back(folder);
            return;
        }
        for (const FolderEntry& entry : entries) {
            const std::wstring path = folder + entry.name;
            // A link to a file lacks the directory attribute and is listed here like a file;
            // CheckFoundFile judges it by its target.
            if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                list_.files.push_back({path, NarrowName(path), false, root});
            } else if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                list_.linksNotFollowed.push_back(path);
            } else if (!recursive_) {
                list_.foldersNotEntered.push_back(path);
            } else {
                Walk(path + L"\\", root);
            }
        }
    }

private:
    // The entries by name, case folded, then as they are: the same order on every run.
    static bool ReadFolder(const std::wstring& folder, std::vector<FolderEntry>& entries) {
        std::wstring pattern = folder + L"*";
        if (pattern.size() >= MAX_PATH && pattern.compare(0, 4, L"\\\\?\\") != 0) {
            wchar_t full[32768];
            const DWORD length = GetFullPathNameW(pattern.c_str(), 32768, full, nullptr);
            if (length > 0 && length < 32768) {
                pattern = std::wstring(L"\\\\?\\") + full;
            }
        }
        WIN32_FIND_DATAW found;
        const FindHandle search(FindFirstFileW(pattern.c_str(), &found));
        if (!search.IsValid()) {
            // Nothing matched at all: an empty folder, as a drive's root can be, not an unreadable
            // one.
            return GetLastError() == ERROR_FILE_NOT_FOUND;
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                entries.push_back({Folded(name), name, found.dwFileAttributes});
            }
        } while (FindNextFileW(search.Get(), &found));
        std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
            return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
        });
        return true;
    }

    FileList& list_;
    bool recursive_;
};
} // namespace

bool ToAnsiExactly(const std::wstring& text, std::string& ansi) {
    BOOL usedDefault = FALSE;
    // The length -1 makes the size include the terminator, so an empty text gives 1 and passes as
    // exact.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0,
                                         nullptr, &usedDefault);
    if (size <= 0 || usedDefault) {
        return false;
    }
    std::vector<char> bytes(size);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, bytes.data(), size, nullptr,
                        &usedDefault);
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, nullptr, 0);
    std::vector<wchar_t> back(wideSize > 0 ? wideSize : 1);
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, back.data(), wideSize);
    // Turning the bytes back catches what the flag does not report. A text with a null inside
    // fails too, since back ends at the first one. ansi keeps its former value on failure.
    if (usedDefault || wideSize <= 0 || text != back.data()) {
        return false;
    }
    ansi = bytes.data();
    return true;
}

std::string ExtensionOf(const std::wstring& name) {
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::size_t dot = name.rfind(L'.');
    // A dot in a folder name does not count: "a.b\song" gives ".", while "a.b\song.tar.gz" gives
    // ".gz".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return ".";
    }
    std::string extension;
    return ToAnsiExactly(name.substr(dot), extension) ? extension : std::string();
}

FileList CollectFiles(const std::vector<std::wstring>& arguments, bool walkFolders,
                      bool recursive) {
    FileList list;
    FolderWalk walk(list, recursive);
    LongNames longNames;
    for (const std::wstring& argument : arguments) {
        const DWORD attributes = GetFileAttributesW(argument.c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        // A missing argument counts as a file and stays in the list, so that its failure can be
        // reported under its name.
        if (!walkFolders || !folder) {
            const std::wstring name = LongName(longNames, argument);
            list.files.push_back({name, NarrowName(name), true, std::wstring()});
            continue;
        }
        std::wstring root = LongName(longNames, argument);
        // Walk appends entry names and the search pattern directly to the folder, so it needs the
        // separator at the end.
        if (root.back() != L'\\' && root.back() != L'/') {
            root += L'\\';
        }
        walk.Walk(root, FinalPath(root));
    }
    return list;
}

FoundFile CheckFoundFile(const HostFile& file, std::set<std::wstring>& seen) {
    if (file.named || file.folderRoot.empty()) {
        return FoundFile::inside;
    }
    const std::wstring final = FinalPath(file.name);
    // Without a final path there is nothing to compare, so the file stays in, and seen does not
    // learn of it.
    if (final.empty()) {
        return FoundFile::inside;
    }
    std::wstring root = file.folderRoot;
    // The separator keeps a sibling out: without it, "C:\MUSIC" would also be a prefix of
    // "C:\MUSIC2\A.MP3".
    if (root.back() != L'\\') {
        root += L'\\';
    }
    if (final.compare(0, root.size(), root) != 0) {
        return FoundFile::outsideTheFolder;
    }
    // Reached only by files inside the folder, so seen gains no path from elsewhere; insert
    // reports false for a path it already holds.
    return seen.insert(final).second ? FoundFile::inside : FoundFile::seenBefore;
}
