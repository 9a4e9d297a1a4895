#pragma once

#include <set>
#include <string>
#include <vector>

// A file as swxhost handles it: shown to the user by its long name, handed to the plug-in and the
// support library by a narrow name that the ANSI code page holds exactly.
struct HostFile {
    std::wstring name; // the long name of every part, as given or as found in a folder
    // The name in the ANSI code page with no character changed, or the short name where the code
    // page lacks one; empty when it can hold neither: such a file is never handed on, since best
    // fit would name another file.
    std::string narrow;
    bool named;              // on the command line, not found in a folder
    std::wstring folderRoot; // for a file found in a folder: that folder's final path
};

// The files the arguments name, in the order given, each folder's entries sorted by name.
struct FileList {
    std::vector<HostFile> files;
    std::vector<std::wstring> linksNotFollowed;  // links to folders, left out
    std::vector<std::wstring> foldersNotEntered; // folders inside a folder, without -r
    std::vector<std::wstring> unreadableFolders;
};

// With walkFolders, a folder gives the files in it (with recursive, also those of the folders
// below it, without following links to folders); otherwise every argument is handed on as it is.
FileList CollectFiles(const std::vector<std::wstring>& arguments, bool walkFolders, bool recursive);

// The extension of the file name, dot included, in the ANSI code page: "." when the name has no
// dot; empty when the code page cannot hold it, which no codec announces.
std::string ExtensionOf(const std::wstring& name);

// Text in the ANSI code page when every character has an exact form there: no best fit (which
// turns "Ωmega.mp3" into "Omega.mp3", another file) and no default character.
bool ToAnsiExactly(const std::wstring& text, std::string& ansi);

enum class FoundFile { inside, outsideTheFolder, seenBefore };
// Whether a file found in a folder is one of its own: a link to a file elsewhere is not followed,
// and a file reached twice (through a link inside the folder) is handled once. seen holds the
// final paths of the files admitted so far. A named file is always inside.
FoundFile CheckFoundFile(const HostFile& file, std::set<std::wstring>& seen);
