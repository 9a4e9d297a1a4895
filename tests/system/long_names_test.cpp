// Long names learnt from folder entries: the platform's long form of every spelling of a file,
// the folder's own long form asked for once for the files in it, and nothing for what no entry
// names.
#include "system/long_names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/replaced_import.h"
#include "support/scratch.h"
#include "system/owned_handle.h"

// This program's own import of GetLongPathNameW, through which long_names.cpp calls it.
extern "C" DWORD(WINAPI* importedGetLongPathNameW)(LPCWSTR, LPWSTR,
                                                   DWORD) __asm__("__imp__GetLongPathNameW@12");

namespace {
const auto systemGetLongPathNameW = importedGetLongPathNameW;
// Calls that went through CountedGetLongPathNameW. A test that counts must zero it first, since
// nothing else does.
LONG longPathQuestions = 0;

// Has the import's exact signature and calling convention, so it can take its place in the import
// slot. The answer is the system's own; counting is the sole difference.
DWORD WINAPI CountedGetLongPathNameW(LPCWSTR path, LPWSTR out, DWORD size) {
    InterlockedIncrement(&longPathQuestions);
    return systemGetLongPathNameW(path, out, size);
}

// Widens char by char without decoding a code page, so it is right for ASCII text alone.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Given too small a buffer, GetShortPathNameW returns the size it needs, which is MAX_PATH or
// more, and not a text length. Both that and a failure (0) come back as "".
std::wstring ShortName(const std::wstring& path) {
    wchar_t name[MAX_PATH] = L"";
    const DWORD length = GetShortPathNameW(path.c_str(), name, MAX_PATH);
    return length > 0 && length < MAX_PATH ? name : L"";
}

// The expected answer for a spelling. It calls the saved pointer, so it does not add to
// longPathQuestions.
std::wstring PlatformLongName(const std::wstring& path) {
    wchar_t name[1024] = L"";
    const DWORD length = systemGetLongPathNameW(path.c_str(), name, 1024);
    return length > 0 && length < 1024 ? name : L"";
}

// Find's answer, "" for none.
std::wstring Found(LongNames& names, const std::wstring& path, std::size_t size = 1024) {
    // One character more than Find is told about, so that out[length] can be read even if length
    // came back equal to size. The '#' filling shows whether Find wrote a terminator, and that it
    // left the first character alone when it found nothing.
    std::vector<wchar_t> out(size + 1, L'#');
    const std::size_t length = names.Find(path.c_str(), out.data(), size);
    EXPECT_EQ(length == 0 ? L'#' : L'\0', out[length]) << "terminated after its length";
    return length == 0 ? L"" : std::wstring(out.data(), length);
}
} // namespace

TEST(LongNames, EverySpellingOfAFileGivesThePlatformsLongForm) {
    ScratchFolder scratch;
    const std::wstring folder = Wide(scratch.Make("A folder with a long name\\"));
    std::vector<std::wstring> files;
    for (const wchar_t* name : {L"The first song.flac", L"\u03A9mega.mp3", L"short.mp3"}) {
        files.push_back(folder + name);
        // The handle is a temporary and closes at the end of this statement, which leaves an empty
        // file behind.
        ASSERT_TRUE(FileHandle(CreateFileW(files.back().c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))
                        .IsValid());
    }
    const std::wstring shortFolder = ShortName(folder);
    // Without short names the spellings below would be the same text and the test would prove
    // nothing.
    if (shortFolder.empty() || shortFolder == folder) {
        GTEST_SKIP() << "the file system gives no short names";
    }
    std::vector<std::wstring> spellings;
    for (const std::wstring& file : files) {
        std::wstring slashed = file;
        for (wchar_t& c : slashed) {
            c = c == L'\\' ? L'/' : c;
        }
        // Four spellings of one file: short throughout, long throughout, short folder with the
        // long file name, and the long path with forward slashes.
        spellings.insert(spellings.end(), {ShortName(file), file,
                                           shortFolder + file.substr(folder.size()), slashed});
    }
    spellings.push_back(shortFolder);
    // The folder once more without its trailing backslash, where its last part reads like a file
    // name.
    spellings.push_back(shortFolder.substr(0, shortFolder.size() - 1));
    std::vector<std::wstring> expected;
    for (const std::wstring& spelling : spellings) {
        expected.push_back(PlatformLongName(spelling));
        ASSERT_FALSE(expected.back().empty());
    }
    // One LongNames for all: a folder spelt another way than the one before is learnt anew.
    LongNames names;
    for (std::size_t k = 0; k < spellings.size(); ++k) {
        EXPECT_EQ(expected[k], Found(names, spellings[k])) << spellings[k];
    }
}

TEST(LongNames, OneFolderIsAskedForOnceForAllTheFilesInIt) {
    ScratchFolder scratch;
    const std::wstring folder = Wide(scratch.Make("A folder with a long name\\Another one\\"));
    LongNames names;
    longPathQuestions = 0;
    const ReplacedImport counted(importedGetLongPathNameW, CountedGetLongPathNameW);
    // The files are created one at a time, each just before its lookup. From the second on they
    // appear after the folder was first asked about, and must still be found.
    for (int k = 0; k < 20; ++k) {
        const std::wstring file = folder + L"Track number " + std::to_wstring(k) + L".mp3";
        ASSERT_TRUE(FileHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr))
                        .IsValid());
        EXPECT_EQ(file, Found(names, file));
    }
    // Twenty lookups, one question: the folder's. Asking for the files themselves would give 20 or
    // more.
    EXPECT_EQ(1, longPathQuestions);
}

TEST(LongNames, WhatNoEntryNamesOrDoesNotFitHasNoLongForm) {
    ScratchFolder scratch;
    const std::wstring file = Wide(scratch.WriteFile("A song with a long name.mp3", "x"));
    const std::wstring folder = Wide(scratch.path());
    LongNames names;
    // The patterns with * and ? would match the existing song in a folder search, so they check
    // that a wildcard is not taken for a name.
    for (const std::wstring& path :
         {folder + L"missing.mp3", folder + L"missing\\song.mp3", folder + L"A song*.mp3",
          folder + L"A song with a long name.mp?", folder + L"missing\\"}) {
        EXPECT_EQ(L"", Found(names, path)) << path;
    }
    // The size counts the terminator: a path of n characters fits in n + 1 and is refused at n.
    EXPECT_EQ(file, Found(names, file, file.size() + 1));
    EXPECT_EQ(L"", Found(names, file, file.size())) << "no room for the terminator";
}
