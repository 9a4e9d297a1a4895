#pragma once

#include <string>
#include <vector>

#include <windows.h>

// A fresh folder under the temp folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, ending with a backslash.
    const std::string& path() const { return path_; }
    // path() + relative, with every missing parent folder of it created.
    std::string Make(const std::string& relative) const;
    // Writes a file below the folder and returns its full path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

// A key of its own under HKEY_CURRENT_USER\Software\SwxTests, deleted with its subkeys at the end.
class ScratchRegistryKey {
public:
    ScratchRegistryKey();
    ~ScratchRegistryKey();
    ScratchRegistryKey(const ScratchRegistryKey&) = delete;
    ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;

    // Subkey path relative to HKEY_CURRENT_USER.
    const std::string& subkey() const { return subkey_; }

private:
    std::string subkey_;
};

// Upper-cases a to z only, as the plug-in does with the executable's path.
std::string UpperCase(std::string text);
// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The file behind a name, as its volume and index there: the same after an in-place write,
// another after a new file was moved over it or for another file; empty when it cannot be opened.
std::string FileIdentity(const std::string& path);
// The short (8.3) spelling of an existing file's full path; empty when the file system gives the
// file no short name of its own.
std::string ShortPathOf(const std::string& path);
// The names in a folder other than "." and "..", sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
// Deletes a folder tree, clearing read-only attributes on the way.
void RemoveTree(const std::string& folder);
