/*
 * Checks the functions that cut a path into file name, extension and folder, add a trailing
 * backslash, or tell whether a folder exists. Most cutting cases run from one table through a
 * shared function type. The buffer limits are tried with inputs that fill or exceed a path buffer,
 * and the long name's extension with real files in a scratch folder.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/guarded_buffer.h"
#include "support/scratch.h"
#include "system/owned_handle.h"
#include "system/path_text.h"

namespace {
// The shape shared by the cutting functions, path in and text out, which lets one table and one
// loop call them. The output has no size argument, so callers must supply pathBufferSize
// characters.
typedef void (*PathFunction)(const char*, char*);

struct PathCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    PathFunction function;
    const char* path;
    const char* expected;
};

// The dot cases separate a dot in the file name from one in a folder: "C:\My.Music\song" has no
// extension. GetExtension then answers "." and not an empty text. Without any backslash
// GetFolderPart gives the whole text back, while GetLastFolderName gives "".
const PathCase pathCases[] = {
    {"FileNamePartOfFullPath", GetFileNamePart, "C:\\Music\\a.b\\song.mp3", "song.mp3"},
    {"FileNamePartOfBareName", GetFileNamePart, "song.mp3", "song.mp3"},
    {"FileNamePartOfFolder", GetFileNamePart, "C:\\Music\\", ""},
    {"StripExtensionCutsAtLastDot", StripExtension, "C:\\Music\\song.live.mp3",
     "C:\\Music\\song.live"},
    {"StripExtensionIgnoresDotInFolder", StripExtension, "C:\\My.Music\\song",
     "C:\\My.Music\\song"},
    {"StripExtensionOfDotFile", StripExtension, "C:\\Music\\.hidden", "C:\\Music\\"},
    {"StripExtensionOfBareName", StripExtension, "song.mp3", "song"},
    {"BareFileName", GetBareFileName, "C:\\My.Music\\song.mp3", "song"},
    {"BareFileNameWithoutDot", GetBareFileName, "C:\\My.Music\\song", "song"},
    {"ExtensionKeepsCase", GetExtension, "C:\\Music\\Song.MP3", ".MP3"},
    {"ExtensionOfBareName", GetExtension, "song.flac", ".flac"},
    {"ExtensionOnlyDotInFolder", GetExtension, "C:\\My.Music\\song", "."},
    {"ExtensionNoDotAtAll", GetExtension, "song", "."},
    {"ExtensionTrailingDot", GetExtension, "C:\\Music\\song.", "."},
    // A path that names no file has no long name: its own extension.
    {"LongNameExtensionOfMissingFile", GetLongNameExtension, "C:\\nowhere\\SONG~1.FLA", ".FLA"},
    {"LongNameExtensionOnlyDotInFolder", GetLongNameExtension, "C:\\My.Music\\song", "."},
    {"FolderPartKeepsBackslash", GetFolderPart, "C:\\Music\\song.mp3", "C:\\Music\\"},
    {"FolderPartOfBareName", GetFolderPart, "song.mp3", "song.mp3"},
    {"LastFolderNameWithBackslash", GetLastFolderName, "C:\\Music\\Rock\\", "Rock"},
    {"LastFolderNameWithoutBackslash", GetLastFolderName, "C:\\Music\\Rock", "Rock"},
    {"LastFolderNameWithoutAnyBackslash", GetLastFolderName, "Rock", ""},
    {"LastFolderNameOfEmpty", GetLastFolderName, "", ""},
};

class PathTextTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathTextTest, GivesExpectedText) {
    char out[pathBufferSize];
    // Leftover 'X' characters would show in the comparison if a function failed to terminate its
    // text, above all where "" is expected.
    std::memset(out, 'X', sizeof out);
    GetParam().function(GetParam().path, out);
    EXPECT_STREQ(GetParam().expected, out);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathTextTest, testing::ValuesIn(pathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             // Names each test after its table entry, so a failure shows the case
                             // and not just an index.
                             return std::string(info.param.name);
                         });

TEST(PathText, AddTrailingBackslash) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {{"C:\\Music", "C:\\Music\\"}, {"C:\\Music\\", "C:\\Music\\"}, {"", ""}};
    for (const auto& c : cases) {
        // The function edits the path in place, so the literal is copied into a writable buffer
        // that has room for one more character.
        char path[pathBufferSize];
        std::strcpy(path, c.path);
        AddTrailingBackslash(path);
        EXPECT_STREQ(c.expected, path) << c.path;
    }
}

// A 259-character path fills its buffer: the backslash no longer fits and must not be written.
TEST(PathText, AddTrailingBackslashStaysInsideFullBuffer) {
    GuardedBuffer buffer(pathBufferSize);
    char* path = static_cast<char*>(buffer.data());
    // Letters up to the last byte and the terminator in it: there is no free byte for a backslash.
    std::memset(path, 'a', pathBufferSize - 1);
    path[pathBufferSize - 1] = '\0';
    AddTrailingBackslash(path);
    EXPECT_EQ(std::string(pathBufferSize - 1, 'a'), path);
}

// Inputs longer than a path buffer are cut to 259 characters, never written past 260 bytes.
TEST(PathText, OverlongInputIsCutToBuffer) {
    // 3 + 400 + 4 = 407 characters. The name alone runs past the buffer's end, so the ".ext" lies
    // beyond what a buffer can hold.
    const std::string longName = "C:\\" + std::string(400, 'n') + ".ext";
    const PathFunction functions[] = {GetFileNamePart, StripExtension, GetBareFileName,
                                      GetExtension,    GetFolderPart,  GetLastFolderName};
    for (PathFunction function : functions) {
        GuardedBuffer buffer(pathBufferSize);
        char* out = static_cast<char*>(buffer.data());
        function(longName.c_str(), out);
        // Just the length is checked, not the text: a terminator must lie within the buffer.
        EXPECT_LT(std::strlen(out), static_cast<std::size_t>(pathBufferSize));
    }
}

// The short name Wine (like NTFS) gives a name the ANSI code page cannot hold cuts the extension
// to three characters; the long name has it whole. An extension the code page cannot hold
// itself stays the short name's.
TEST(PathText, LongNameExtensionIsTheLongNamesOwn) {
    ScratchFolder scratch;
    const struct {
        const wchar_t* name;
        const char* expected;
    } cases[] = {{L"\u03A9mega.flac", ".flac"}, {L"\u03A9mega.\u03A9x", nullptr}};
    // A null expected text stands for the short name's own extension, which is known only at run
    // time and is read into own below.
    for (const auto& c : cases) {
        const std::wstring path =
            std::wstring(scratch.path().begin(), scratch.path().end()) + c.name;
        const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        wchar_t shortWide[MAX_PATH] = L"";
        ASSERT_GT(GetShortPathNameW(path.c_str(), shortWide, MAX_PATH), 0u);
        // With no separate short name the path comes back unchanged, and there is no cut extension
        // to compare with.
        if (path == shortWide) {
            GTEST_SKIP() << "the file system gives no short names";
        }
        char shortName[MAX_PATH];
        // The functions under test take char paths, and the short name can be written in the ANSI
        // code page where the omega may not be. The length -1 converts the terminator too.
        ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, shortWide, -1, shortName, sizeof shortName,
                                      nullptr, nullptr),
                  0);
        char own[pathBufferSize], extension[pathBufferSize];
        // What the short name's text alone gives, for example ".FLA" for a name ending in ".flac".
        GetExtension(shortName, own);
        GetLongNameExtension(shortName, extension);
        EXPECT_STREQ(c.expected ? c.expected : own, extension) << shortName;
        // Makes sure the case proves something: if the short name already had the whole extension,
        // the long name need not have been looked up at all.
        if (c.expected) {
            EXPECT_STRNE(c.expected, own) << "the short name's extension is cut";
        }
    }
}

// An existing file is the telling case: a check for mere existence would accept it.
TEST(PathText, IsExistingFolder) {
    ScratchFolder scratch;
    const std::string file = scratch.WriteFile("file.txt", "x");
    EXPECT_TRUE(IsExistingFolder(scratch.path().c_str()));
    EXPECT_FALSE(IsExistingFolder(file.c_str()));
    EXPECT_FALSE(IsExistingFolder((scratch.path() + "missing").c_str()));
}
} // namespace
