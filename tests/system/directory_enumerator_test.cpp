/*
 * Checks what a folder listing returns, its paths, its end state and its restart, on scratch
 * folders built by each test. Names() calls Next() until it returns false and reads the current
 * name after each success, so the enumerator passed to it is used up. The other tests step by
 * hand, because they look at the state between calls.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "system/directory_enumerator.h"

namespace {
std::vector<std::string> Names(DirectoryEnumerator& enumerator) {
    std::vector<std::string> names;
    while (enumerator.Next()) {
        names.push_back(enumerator.CurrentName());
    }
    // A file system promises no order of entries, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirectoryEnumerator, ListsMatchingEntriesWithoutDotEntries) {
    ScratchFolder scratch;
    scratch.WriteFile("a.dll", "");
    scratch.WriteFile("b.DLL", "");
    scratch.WriteFile("c.txt", "");
    scratch.Make("sub.dll\\");
    DirectoryEnumerator all("*.*", scratch.path().c_str());
    EXPECT_EQ((std::vector<std::string>{"a.dll", "b.DLL", "c.txt", "sub.dll"}), Names(all));
    DirectoryEnumerator dlls("*.dll", scratch.path().c_str());
    EXPECT_EQ((std::vector<std::string>{"a.dll", "b.DLL", "sub.dll"}), Names(dlls));
}

TEST(DirectoryEnumerator, CurrentPathAddsBackslashAndTellsFolders) {
    ScratchFolder scratch;
    scratch.WriteFile("file.bin", "");
    scratch.Make("folder\\");
    std::string folder = scratch.path();
    // Without the closing backslash the enumerator has to add one, or folder and name would run
    // together in CurrentPath().
    folder.pop_back();
    DirectoryEnumerator enumerator("*", folder.c_str());
    int seen = 0;
    while (enumerator.Next()) {
        const std::string name = enumerator.CurrentName();
        EXPECT_EQ(scratch.path() + name, enumerator.CurrentPath());
        EXPECT_EQ(name == "folder", enumerator.IsDirectory()) << name;
        ++seen;
    }
    // The count catches an enumerator that returns nothing, since the checks inside the loop would
    // then not run.
    EXPECT_EQ(2, seen);
}

TEST(DirectoryEnumerator, EmptyAndMissingFoldersGiveNothing) {
    ScratchFolder scratch;
    DirectoryEnumerator empty("*.*", scratch.path().c_str());
    EXPECT_FALSE(empty.Next());
    DirectoryEnumerator missing("*.*", (scratch.path() + "missing").c_str());
    EXPECT_FALSE(missing.Next());
    EXPECT_FALSE(missing.IsDirectory());
}

TEST(DirectoryEnumerator, StaysExhaustedUntilClosedThenStartsOver) {
    ScratchFolder scratch;
    scratch.WriteFile("only.dll", "");
    DirectoryEnumerator enumerator("*.dll", scratch.path().c_str());
    ASSERT_TRUE(enumerator.Next());
    EXPECT_FALSE(enumerator.Next());
    EXPECT_FALSE(enumerator.Next());
    enumerator.Close();
    ASSERT_TRUE(enumerator.Next());
    EXPECT_STREQ("only.dll", enumerator.CurrentName());
}
} // namespace
