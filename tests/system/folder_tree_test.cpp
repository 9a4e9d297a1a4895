/*
 * Exercises the functions that create, empty, copy and query folder trees, using real files on
 * disk. A test lays out its input under its own ScratchFolder, calls the function with a path
 * built from that folder, and reads the result back through IsFolder, Exists or ReadWholeFile.
 * CurrentFolder and ScratchServer change state outside the scratch folder, namely the process's
 * current folder and the Wine prefix, and undo it in their destructors. Relative paths need the
 * first of them, network paths the second.
 */
#include "system/folder_tree.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path would
// pass for a folder without the first comparison.
bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True for a file and a folder alike, so a negative check rules out both.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs a test step with the current folder set to a scratch folder, then puts the old one back.
class CurrentFolder {
public:
    // The old folder has to be read before the switch, since the destructor has no other record of
    // it. The current folder belongs to the whole process, so it affects relative paths on every
    // thread.
    explicit CurrentFolder(const std::string& folder) {
        GetCurrentDirectoryA(sizeof old_, old_);
        SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(old_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    char old_[MAX_PATH];
};

// Wine serves a network path \\server\share\rest from the prefix's dosdevices\unc\server\share
// folder. A scratch server there makes visible what a network path creates, without a network.
class ScratchServer {
public:
    ScratchServer() {
        char prefix[MAX_PATH] = {};
        GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
        std::string unixFolder = std::string("Z:") + prefix + "\\dosdevices\\unc";
        for (char& c : unixFolder) {
            c = c == '/' ? '\\' : c;
        }
        uncFolder_ = unixFolder;
        // True only if this call made the folder. When unc is already there the call fails, the
        // flag stays false and the destructor leaves the folder in place.
        createdUnc_ = CreateDirectoryA(uncFolder_.c_str(), nullptr) != 0;
        // Process id and tick count keep the name apart from those of other runs sharing the
        // prefix.
        name_ =
            "swxsrv" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
        // CreateDirectoryA makes a single level, so the server folder must come before its share.
        CreateDirectoryA((uncFolder_ + "\\" + name_).c_str(), nullptr);
        CreateDirectoryA((uncFolder_ + "\\" + name_ + "\\share").c_str(), nullptr);
    }
    ~ScratchServer() {
        RemoveTree(uncFolder_ + "\\" + name_);
        // Present only if a test managed to create the missing server; removing it keeps such a
        // failure from leaving folders in the prefix.
        RemoveTree(uncFolder_ + "\\" + name_ + "new");
        if (createdUnc_) {
            // Runs after both servers are gone, because RemoveDirectoryA takes only an empty
            // folder. If something else has put a server there meanwhile, unc stays.
            RemoveDirectoryA(uncFolder_.c_str());
        }
    }
    ScratchServer(const ScratchServer&) = delete;
    ScratchServer& operator=(const ScratchServer&) = delete;

    // \\server, holding the share "share".
    std::string Server() const { return "\\\\" + name_; }
    // A server name that has no folder yet.
    std::string MissingServer() const { return "\\\\" + name_ + "new"; }

private:
    std::string uncFolder_;
    std::string name_;
    bool createdUnc_;
};

} // namespace

TEST(CreateFolderPath, CreatesEveryLevelThroughExistingOnes) {
    // Each round gets a new scratch folder, so the ending with a backslash cannot pass on folders
    // left by the one without.
    for (const char* ending : {"", "\\"}) {
        ScratchFolder scratch;
        // The scratch folder and everything above it exist already; the walk goes through them.
        CreateFolderPath((scratch.path() + "one\\two\\three" + ending).c_str());
        EXPECT_TRUE(IsFolder(scratch.path() + "one\\two\\three")) << "ending '" << ending << "'";
        // one\two is there from the call before, which leaves only the last level to create.
        CreateFolderPath((scratch.path() + "one\\two\\four" + ending).c_str());
        EXPECT_TRUE(IsFolder(scratch.path() + "one\\two\\four"));
    }
}

TEST(CreateFolderPath, AFileInTheMiddleStopsOnlyTheLevelsBelowIt) {
    ScratchFolder scratch;
    scratch.WriteFile("top\\blocker", "a file");
    CreateFolderPath((scratch.path() + "top\\blocker\\below\\deeper").c_str());
    EXPECT_EQ(ReadWholeFile(scratch.path() + "top\\blocker"), "a file");
    EXPECT_FALSE(Exists(scratch.path() + "top\\blocker\\below"));
    // Levels outside the file are created before the walk reaches it.
    CreateFolderPath((scratch.path() + "new\\top\\blocker\\below").c_str());
    EXPECT_TRUE(IsFolder(scratch.path() + "new\\top\\blocker\\below"));
}

TEST(CreateFolderPath, TheFirstPartOfARelativePathIsItsRootAndNeverCreated) {
    ScratchFolder scratch;
    // Declared after scratch and so destroyed first: the process leaves the scratch folder before
    // that folder is cleaned up. Windows does not remove a folder that is some process's current
    // one.
    CurrentFolder here(scratch.path());
    // "root" plays the part a drive has in a full path. As it is missing, a and b have nowhere to
    // go and nothing appears.
    CreateFolderPath("root\\a\\b");
    EXPECT_FALSE(Exists(scratch.path() + "root"));
    CreateFolderPath("single");
    EXPECT_FALSE(Exists(scratch.path() + "single"));
    // With the root in place, the same call that did nothing before now creates both levels below
    // it.
    scratch.Make("root\\");
    CreateFolderPath("root\\a\\b");
    EXPECT_TRUE(IsFolder(scratch.path() + "root\\a\\b"));
    // Nothing to check on disk; the call only has to return.
    CreateFolderPath("");
}

TEST(CreateFolderPath, NetworkPathsStartBelowTheShare) {
    ScratchServer network;
    const std::string share = network.Server() + "\\share";
    // Fatal, because without the mapping the checks for absent folders further down would pass
    // without proving anything.
    ASSERT_TRUE(IsFolder(share)) << "Wine maps network paths to dosdevices\\unc";
    CreateFolderPath((share + "\\a\\b").c_str());
    EXPECT_TRUE(IsFolder(share + "\\a\\b"));
    CreateFolderPath((share + "\\c\\d\\").c_str());
    EXPECT_TRUE(IsFolder(share + "\\c\\d"));

    // Server and share are the root part: neither is ever created.
    CreateFolderPath((network.Server() + "\\other").c_str());
    CreateFolderPath((network.Server() + "\\other\\").c_str());
    CreateFolderPath((network.Server() + "\\other\\a").c_str());
    // The server folder does exist, so "other" could be created in it like an ordinary folder. Its
    // absence shows that the share level was skipped, whether the path ended there, ended in a
    // backslash or went on.
    EXPECT_FALSE(Exists(network.Server() + "\\other"));
    CreateFolderPath(network.MissingServer().c_str());
    CreateFolderPath((network.MissingServer() + "\\share").c_str());
    CreateFolderPath((network.MissingServer() + "\\share\\a").c_str());
    EXPECT_FALSE(Exists(network.MissingServer()));
}

TEST(DeleteFolderContents, EmptiesNestedFoldersAndKeepsWhatCannotGo) {
    ScratchFolder scratch;
    const std::string folder = scratch.Make("tree\\");
    scratch.WriteFile("tree\\top.txt", "x");
    scratch.WriteFile("tree\\a\\one.txt", "x");
    scratch.WriteFile("tree\\a\\b\\two.txt", "x");
    scratch.Make("tree\\a\\b\\empty\\");
    scratch.WriteFile("tree\\c\\d\\keep.txt", "read-only");
    scratch.WriteFile("tree\\c\\d\\gone.txt", "x");
    scratch.WriteFile("tree\\c\\also.txt", "x");
    // A read-only file resists deletion, which in turn keeps c\d and c from being removed, as they
    // are not empty. Everything beside it still has to go.
    ASSERT_TRUE(SetFileAttributesA((folder + "c\\d\\keep.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    DeleteFolderContents(folder.c_str());

    EXPECT_TRUE(IsFolder(folder));
    EXPECT_FALSE(Exists(folder + "top.txt"));
    EXPECT_FALSE(Exists(folder + "a"));
    EXPECT_FALSE(Exists(folder + "c\\also.txt"));
    EXPECT_FALSE(Exists(folder + "c\\d\\gone.txt"));
    EXPECT_EQ(ReadWholeFile(folder + "c\\d\\keep.txt"), "read-only");
}

TEST(DeleteFolderContents, FoldersOfThreeCharactersOrFewerAreRefused) {
    ScratchFolder scratch;
    CurrentFolder here(scratch.path());
    scratch.WriteFile("abc\\file", "x");
    scratch.WriteFile("ab\\file", "x");
    scratch.WriteFile("abcd\\file", "x");
    DeleteFolderContents("abc");
    DeleteFolderContents("ab\\");
    EXPECT_TRUE(Exists(scratch.path() + "abc\\file"));
    EXPECT_TRUE(Exists(scratch.path() + "ab\\file"));
    DeleteFolderContents("abcd");
    EXPECT_FALSE(Exists(scratch.path() + "abcd\\file"));
    EXPECT_TRUE(IsFolder(scratch.path() + "abcd"));
}

TEST(DeleteMatchingFiles, DeletesMatchingFilesOfOneFolderOnly) {
    ScratchFolder scratch;
    scratch.WriteFile("a.txt", "x");
    scratch.WriteFile("b.TXT", "x");
    scratch.WriteFile("c.dat", "x");
    // The folder's own name matches *.txt as well, so this shows that matching folders are neither
    // deleted nor entered.
    scratch.WriteFile("sub.txt\\inner.txt", "x");
    DeleteMatchingFiles((scratch.path() + "*.txt").c_str());
    EXPECT_FALSE(Exists(scratch.path() + "a.txt"));
    EXPECT_FALSE(Exists(scratch.path() + "b.TXT"));
    EXPECT_TRUE(Exists(scratch.path() + "c.dat"));
    EXPECT_TRUE(Exists(scratch.path() + "sub.txt\\inner.txt"));
    DeleteMatchingFiles((scratch.path() + "*.*").c_str());
    EXPECT_FALSE(Exists(scratch.path() + "c.dat"));
    EXPECT_TRUE(IsFolder(scratch.path() + "sub.txt"));
}

TEST(DeleteMatchingFiles, APatternWithoutFolderFindsNothing) {
    ScratchFolder scratch;
    CurrentFolder here(scratch.path());
    scratch.WriteFile("a.txt", "x");
    // The file lies in the current folder, so either call would delete it if a bare pattern were
    // looked up there.
    DeleteMatchingFiles("*.txt");
    DeleteMatchingFiles("a.txt");
    EXPECT_TRUE(Exists(scratch.path() + "a.txt"));
}

TEST(CopyFolderTree, CopiesIntoMissingParentsAndOverwrites) {
    for (const char* ending : {"", "\\"}) {
        ScratchFolder scratch;
        scratch.WriteFile("source\\top.txt", "new top");
        scratch.WriteFile("source\\sub\\inner.txt", "inner");
        scratch.Make("source\\sub\\empty\\");
        // The length is given because the data starts with a zero byte; built from the literal
        // alone, the string would be empty.
        scratch.WriteFile("source\\sub\\deep\\deeper.bin", std::string("\0\1\2", 3));
        std::string source = scratch.path() + "source";
        std::string destination = scratch.path() + "missing\\parents\\destination";
        CopyFolderTree((source + ending).c_str(), (destination + ending).c_str());
        // From here on the destination ends in a backslash in both rounds, so the second copy
        // pairs it with a source that has none.
        destination += "\\";
        EXPECT_EQ(ReadWholeFile(destination + "top.txt"), "new top") << "ending '" << ending << "'";
        EXPECT_EQ(ReadWholeFile(destination + "sub\\inner.txt"), "inner");
        EXPECT_EQ(ReadWholeFile(destination + "sub\\deep\\deeper.bin"), std::string("\0\1\2", 3));
        EXPECT_TRUE(IsFolder(destination + "sub\\empty"));

        scratch.WriteFile("source\\top.txt", "newer top");
        // A file the source lacks. It must survive the second copy, which merges into the
        // destination instead of replacing it.
        scratch.WriteFile("missing\\parents\\destination\\own.txt", "own");
        CopyFolderTree(source.c_str(), destination.c_str());
        EXPECT_EQ(ReadWholeFile(destination + "top.txt"), "newer top");
        EXPECT_EQ(ReadWholeFile(destination + "own.txt"), "own");
    }
}

TEST(PathExists, FoldersFilesAndPatterns) {
    ScratchFolder scratch;
    scratch.WriteFile("folder\\file.txt", "x");
    scratch.WriteFile("folder\\other.dat", "x");
    scratch.Make("folder\\sub\\");
    const std::string folder = scratch.path() + "folder";
    // isFolder is the value expected in the output argument, which is checked for paths that are
    // not found too.
    struct Case {
        std::string path;
        bool exists;
        bool isFolder;
    };
    // Patterns report on what they match: *.txt finds file.txt, hence no folder, while su? finds
    // only the folder sub.
    const Case cases[] = {
        {folder, true, true},
        {folder + "\\", false, false}, // the file-name part is empty
        {folder + "\\file.txt", true, false},
        {folder + "\\missing.txt", false, false},
        {folder + "\\*.txt", true, false},
        {folder + "\\su?", true, true},
        {folder + "\\*.none", false, false},
        {scratch.path() + "missing\\file.txt", false, false},
    };
    for (const Case& c : cases) {
        // Starts as true so that an expected false proves the function wrote it, even when nothing
        // was found.
        bool isFolder = true;
        EXPECT_EQ(PathExists(c.path.c_str(), &isFolder), c.exists) << c.path;
        EXPECT_EQ(isFolder, c.isFolder) << c.path;
        EXPECT_EQ(PathExists(c.path.c_str()), c.exists) << c.path;
    }
}
