// The tag job end to end: a scratch install tree with fixture codecs, the real plug-in driven by
// swxhost as a child process, the codecs' call log and the files themselves checked afterwards.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flac/flac_bytes.h"
#include "mp3/mp3_bytes.h"
#include "support/saved_tag_mode.h"
#include "support/scratch_install.h"
#include "support/temporary_registry_value.h"
#include "system/error_channel.h"
#include "system/owned_handle.h"
#include "system/shared_data_block.h"
#include "system/side_files.h"
#include "test_paths.h"

namespace {
const char* const noCodecFormat = "Error: Codec for handling '%s' files has not been updated to "
                                  "new tagging standard (SWX R11 or above).";

std::string NoCodecMessage(const std::string& extension) {
    char message[512];
    std::snprintf(message, sizeof message, noCodecFormat, extension.c_str());
    return message;
}

// The value of "key=" in a log line, up to the next space.
std::string Field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) {
        return "<none>";
    }
    const std::size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// swxhost's lines about the files, without its summary: a throwing codec's runtime says its piece
// on the same console.
std::string HostLines(const std::string& output) {
    std::string lines;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        if (line.compare(0, 4, "ok: ") == 0 || line.compare(0, 8, "failed (") == 0 ||
            line.compare(0, 10, "no codec: ") == 0) {
            lines += line + "\n";
        }
        at = end + 1;
    }
    return lines;
}

// The tag journal beside a file.
std::string JournalOf(const std::string& path) {
    char journal[MAX_PATH];
    return SideFilePath(path.c_str(), sideJournal, journal, sizeof journal) ? journal : "";
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The line swxhost gives a file that no codec can tag: why in its own words, then what the
// plug-in said.
std::string NoCodecLine(const std::string& path, const std::string& why,
                        const std::string& extension) {
    return "no codec: " + path + ": " + why +
           ", so it was left as it was; the plug-in says: " + NoCodecMessage(extension) + "\n";
}

std::string NoCodecAnnounces(const ScratchInstall& install, const std::string& extension) {
    return "no codec in " + UpperCase(install.root()) + "Playdeck\\Input\\ announces '" +
           extension + "' files";
}

class TagJob : public testing::Test {
protected:
    TagJob() : install_({"full_codec.dll", "nosettags_codec.dll", "formats_only_codec.dll"}) {}

    // The host's words for a codec of the install that announces the extension without tagging.
    std::string CodecLacks(const std::string& extension, const std::string& codec,
                           const std::string& entryPoint) const {
        return "the codec that announces '" + extension + "' files (" + UpperCase(install_.root()) +
               "Playdeck\\Input\\" + codec + ") cannot write tags: it has no " + entryPoint;
    }

    std::string File(const std::string& name, const std::string& content) const {
        return install_.scratch().WriteFile("files\\" + name, content);
    }

    // The codec calls of the log other than the format scan, as "codec EntryPoint".
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const std::string& line : install_.LogLines()) {
            const std::size_t space = line.find(' ');
            const std::string entry = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            if (entry != "WhatFormats") {
                calls.push_back(line.substr(0, space) + " " + entry);
            }
        }
        return calls;
    }

    // An update of path through swxhost that ends ok after the four calls of an update.
    void ExpectUpdateDone(const std::string& path) const {
        const ChildResult result = install_.Host("update " + Quoted(path));
        EXPECT_EQ(0u, result.exitCode);
        EXPECT_EQ("ok: " + path + "\n", HostLines(result.output));
        EXPECT_EQ((std::vector<std::string>{"full_codec GetTags", "full_codec DeleteAllTags",
                                            "full_codec SetTags", "full_codec ClearTags"}),
                  Calls());
    }

    // swxhost's update of path, killed once the codec hangs where a "!hang" directive says.
    void KillUpdateAtTheHang(const std::string& path) const {
        const std::string hung = path + ".hung";
        const std::string command =
            Quoted(install_.root() + "swxhost.exe") + " update " + Quoted(path);
        StartedChild host(std::wstring(command.begin(), command.end()));
        ASSERT_NE(host.process(), nullptr);
        for (int k = 0; k < 3000 && !Exists(hung); ++k) {
            Sleep(10);
        }
        ASSERT_TRUE(Exists(hung)) << "the codec did not reach the moment";
        TerminateProcess(host.process(), 9);
        host.Finish();
        DeleteFileA(hung.c_str());
    }

    // The full log line of the first call of an entry point.
    std::string CallLine(const std::string& entry) const {
        for (const std::string& line : install_.LogLines()) {
            if (line.find(" " + entry + " ") != std::string::npos) {
                return line;
            }
        }
        return "<no " + entry + " call>";
    }

    SavedTagMode savedMode_;
    ScratchInstall install_;
};

TEST_F(TagJob, UpdateRewritesTagsThroughTheCodecsOwnList) {
    SavedTagMode::Set(1);
    const std::string path = File("song.fix", "AUDIO\nTAG Artist=Ann\nTAG Title=Two\n");
    ExpectUpdateDone(path);
    const std::string getTags = CallLine("GetTags");
    EXPECT_NE(std::string::npos, getTags.find("GetTags " + path + " ")) << getTags;
    EXPECT_EQ("null", Field(getTags, "buffer"));
    const std::string setTags = CallLine("SetTags");
    EXPECT_EQ(Field(getTags, "list"), Field(setTags, "list"));
    EXPECT_EQ("Artist=Ann,Title=Two", Field(setTags, "tags"));
    EXPECT_EQ("yes", Field(setTags, "own"));
    const std::string clearTags = CallLine("ClearTags");
    EXPECT_EQ(Field(getTags, "list"), Field(clearTags, "list"));
    EXPECT_EQ("2", Field(clearTags, "count"));
    EXPECT_EQ("0", Field(clearTags, "foreign"));
    EXPECT_EQ("AUDIO\nTAG Artist=Ann\nTAG Title=Two\n", ReadWholeFile(path));
    // The stored mode is the user's again after the run.
    uint32_t mode = 0;
    EXPECT_TRUE(SavedTagMode::Get(mode));
    EXPECT_EQ(1u, mode);
}

TEST_F(TagJob, UpdateWithoutTagsSkipsSetTags) {
    const std::string path = File("empty.fix", "AUDIO\n");
    EXPECT_EQ(0u, install_.Host("update " + Quoted(path)).exitCode);
    EXPECT_EQ((std::vector<std::string>{"full_codec GetTags", "full_codec DeleteAllTags",
                                        "full_codec ClearTags"}),
              Calls());
    EXPECT_EQ("0", Field(CallLine("ClearTags"), "count"));
}

TEST_F(TagJob, RemoveModeDeletesAllTagsAndAsksTheCodecWhetherAnyAreLeft) {
    SavedTagMode::Clear();
    const std::string path = File("song.fix", "AUDIO\nTAG Artist=Ann\n");
    EXPECT_EQ(0u, install_.Host("remove " + Quoted(path)).exitCode);
    EXPECT_EQ((std::vector<std::string>{"full_codec DeleteAllTags", "full_codec GetTags",
                                        "full_codec ClearTags"}),
              Calls());
    EXPECT_EQ("null", Field(CallLine("GetTags"), "buffer"));
    EXPECT_EQ(Field(CallLine("GetTags"), "list"), Field(CallLine("ClearTags"), "list"));
    EXPECT_EQ("AUDIO\n", ReadWholeFile(path));
    uint32_t mode = 0;
    EXPECT_FALSE(SavedTagMode::Get(mode)) << "a missing value stays missing";
}

TEST_F(TagJob, AnyNonZeroStoredModeRemoves) {
    const struct {
        uint32_t stored;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"full_codec DeleteAllTags", "full_codec GetTags", "full_codec ClearTags"}},
        {0,
         {"full_codec GetTags", "full_codec DeleteAllTags", "full_codec SetTags",
          "full_codec ClearTags"}},
    };
    for (const auto& c : cases) {
        SavedTagMode::Set(c.stored);
        install_.ClearLog();
        const std::string path = File("song.fix", "AUDIO\nTAG Artist=Ann\n");
        EXPECT_EQ(0u, install_.Host("run " + Quoted(path)).exitCode);
        EXPECT_EQ(c.calls, Calls()) << c.stored;
    }
}

TEST_F(TagJob, ThreadAttachReadsTheModeAgain) {
    SavedTagMode::Set(0);
    const std::string first = File("first.fix", "AUDIO\nTAG Artist=Ann\n");
    const std::string second = File("second.fix", "AUDIO\nTAG Artist=Bob\n");
    const ChildResult result =
        install_.Probe("thread-mode " + Quoted(first) + " " + Quoted(second));
    EXPECT_EQ("first=0 second=0\n", result.output);
    EXPECT_EQ((std::vector<std::string>{"full_codec GetTags", "full_codec DeleteAllTags",
                                        "full_codec SetTags", "full_codec ClearTags",
                                        "full_codec DeleteAllTags", "full_codec GetTags",
                                        "full_codec ClearTags"}),
              Calls());
    EXPECT_EQ("AUDIO\nTAG Artist=Ann\n", ReadWholeFile(first));
    EXPECT_EQ("AUDIO\n", ReadWholeFile(second));
}

TEST_F(TagJob, MissingCodecIsReportedThroughTheErrorChannel) {
    // Held open here so the channel outlives the host process; read as a second process would.
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const struct {
        const char* name;
        const char* extension;
        bool announced; // by the fixture codec that has no tag entry points
    } cases[] = {
        {"song.xyz", ".xyz", false}, {"dotted.dir\\noext", ".", false}, {"tune.fmt", ".fmt", true}};
    for (const auto& c : cases) {
        const std::string path = File(c.name, "AUDIO\n");
        const ChildResult result = install_.Host("update " + Quoted(path));
        EXPECT_EQ(3u, result.exitCode);
        EXPECT_EQ(NoCodecLine(path,
                              c.announced
                                  ? CodecLacks(c.extension, "formats_only_codec.dll", "GetTags")
                                  : NoCodecAnnounces(install_, c.extension),
                              c.extension),
                  HostLines(result.output));
        char message[errorChannelSize];
        channel.Lock();
        ASSERT_TRUE(channel.Read(message));
        channel.Unlock();
        EXPECT_EQ(NoCodecMessage(c.extension), message);
        EXPECT_EQ(std::string(errorChannelSize - std::strlen(message), '\0'),
                  std::string(message + std::strlen(message), message + errorChannelSize))
            << "the rest of the block is zero";
        EXPECT_EQ("AUDIO\n", ReadWholeFile(path));
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TagJob, ExtensionMatchesWithoutRegardToCase) {
    const std::string path = File("LOUD.FIX", "AUDIO\n");
    EXPECT_EQ(0u, install_.Host("remove " + Quoted(path)).exitCode);
    EXPECT_EQ("full_codec DeleteAllTags", Calls().at(0));
}

TEST_F(TagJob, CodecWithoutSetTagsIsRefusedInBothModes) {
    for (const char* command : {"update ", "remove "}) {
        const std::string path = File("old.nst", "AUDIO\nTAG A=1\n");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        const ChildResult result = install_.Host(command + Quoted(path));
        EXPECT_EQ(3u, result.exitCode);
        EXPECT_EQ(NoCodecLine(path, CodecLacks(".nst", "nosettags_codec.dll", "SetTags"), ".nst"),
                  HostLines(result.output));
        EXPECT_NE(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ("AUDIO\nTAG A=1\n", ReadWholeFile(path));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TagJob, OverlongPathIsRefusedBeforeAnyCodecIsAsked) {
    const std::string folder = install_.scratch().path() + "files\\";
    const std::string name = "a song named at some length.fix";
    const std::string path = folder + std::string(260 - folder.size(), 'p') + "\\" + name;
    ASSERT_GE(path.size(), 260u);
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const ChildResult result = install_.Host("update " + Quoted(path));
    EXPECT_EQ(1u, result.exitCode);
    EXPECT_NE(std::string::npos, result.output.find("failed (3): ")) << result.output;
    char message[errorChannelSize];
    ASSERT_TRUE(channel.Read(message));
    EXPECT_LT(std::strlen(message), static_cast<std::size_t>(errorChannelSize));
    const std::string text = message;
    EXPECT_EQ(0u, text.find("Error: The path of '" + folder.substr(0, 20))) << text;
    EXPECT_NE(std::string::npos, text.find("...\\" + name + "' is too long to be tagged.")) << text;
    EXPECT_TRUE(install_.LogLines().empty()) << "not even the folder scan ran";
}

// A path just short of the limit has no room for the update's side file, whose name is longer
// than this file's, so the update is refused; the message is shortened in the path, not in the
// name or the reason.
TEST_F(TagJob, MessageAboutAPathNearTheLimitKeepsTheNameAndTheReason) {
    const std::string folder = install_.scratch().path() + "files\\";
    const std::string name = "s.fix";
    const std::string sub = std::string(255 - folder.size() - name.size() - 1, 'p');
    install_.scratch().Make("files\\" + sub + "\\");
    const std::string path = folder + sub + "\\" + name;
    ASSERT_EQ(255u, path.size());
    File(sub + "\\" + name, "AUDIO\nTAG A=1\n");
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const ChildResult result = install_.Host("update " + Quoted(path));
    EXPECT_EQ(1u, result.exitCode);
    char message[errorChannelSize];
    ASSERT_TRUE(channel.Read(message));
    const std::string text = message;
    EXPECT_EQ(0u, text.find("Error: The old tags of '" + folder.substr(0, 20))) << text;
    const std::string reason = "the file has been left as it was.";
    EXPECT_NE(std::string::npos, text.find("...\\" + name + "' could not be ")) << text;
    EXPECT_EQ(text.size() - reason.size(), text.rfind(reason)) << text;
    EXPECT_EQ("AUDIO\nTAG A=1\n", ReadWholeFile(path));
}

// A name the ANSI code page cannot hold reaches the plug-in by its short name, whose extension
// is cut to three characters: the codec is the one of the long name's extension, and it gets
// the path the host gave.
TEST_F(TagJob, ShortNameFindsTheCodecOfTheLongNamesExtension) {
    const std::string folder = install_.scratch().path() + "files\\";
    File("placeholder.fix", "");
    const std::wstring longName =
        std::wstring(folder.begin(), folder.end()) + L"\u03A9mega.playlist";
    {
        const FileHandle file(CreateFileW(longName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        DWORD written = 0;
        WriteFile(file.Get(), "AUDIO\nTAG A=1\n", 14, &written, nullptr);
    }
    wchar_t shortWide[MAX_PATH] = L"";
    ASSERT_GT(GetShortPathNameW(longName.c_str(), shortWide, MAX_PATH), 0u);
    if (longName == shortWide) {
        GTEST_SKIP() << "the file system gives no short names";
    }
    char shortName[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, shortWide, -1, shortName, sizeof shortName, nullptr, nullptr);
    const ChildResult result = install_.Host("remove " + Quoted(shortName));
    EXPECT_EQ(0u, result.exitCode) << result.output;
    EXPECT_EQ(0u, result.output.find("ok: ")) << result.output;
    EXPECT_NE(std::string::npos,
              CallLine("DeleteAllTags").find("DeleteAllTags " + std::string(shortName)))
        << CallLine("DeleteAllTags");
}

TEST_F(TagJob, VeryLongExtensionMessageIsCutAndALaterOneReplacesItWhole) {
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const std::string longPath = File("a." + std::string(190, 'e'), "AUDIO\n");
    ASSERT_LT(longPath.size(), 260u);
    const std::string shortPath = File("b.xyz", "AUDIO\n");
    EXPECT_EQ(3u, install_.Host("update " + Quoted(longPath)).exitCode);
    char message[errorChannelSize];
    ASSERT_TRUE(channel.Read(message));
    EXPECT_EQ(NoCodecMessage("." + std::string(190, 'e')).substr(0, errorChannelSize - 1),
              std::string(message));
    EXPECT_EQ(3u, install_.Host("update " + Quoted(shortPath)).exitCode);
    ASSERT_TRUE(channel.Read(message));
    EXPECT_EQ(NoCodecMessage(".xyz"), message);
    const std::size_t length = std::strlen(message);
    EXPECT_EQ(std::string(errorChannelSize - length, '\0'),
              std::string(message + length, message + errorChannelSize));
}

TEST_F(TagJob, HostReportsEachFileAndRefusesAnEmptyFileList) {
    const std::string good = File("good.fix", "AUDIO\n");
    const std::string bad = File("bad.xyz", "AUDIO\n");
    const ChildResult both = install_.Host("run " + Quoted(good) + " " + Quoted(bad));
    EXPECT_EQ(3u, both.exitCode);
    EXPECT_EQ("ok: " + good + "\n" + NoCodecLine(bad, NoCodecAnnounces(install_, ".xyz"), ".xyz"),
              HostLines(both.output));
    for (const char* command : {"update", "remove", "run"}) {
        const ChildResult usage = install_.Host(command);
        EXPECT_EQ(2u, usage.exitCode) << command;
        EXPECT_NE(std::string::npos, usage.output.find("usage: swxhost")) << command;
    }
}

TEST_F(TagJob, EveryFailureEndsItsFileWithResult3AndWhatIsKnownOfItsTags) {
    const std::string tags = "TAG A=1\nTAG B=2\n";
    const struct {
        const char* command;
        std::string content;
        std::vector<std::string> calls;
        std::string message; // %s stands for the path
        bool keepsTags;
        bool untagged = false; // the file holds no tags before the job
    } cases[] = {
        {"update",
         "!fail GetTags\n",
         {"GetTags", "ClearTags"},
         "Error: The tags of '%s' could not be read; the file has been left as it was.",
         true},
        {"update",
         "!fault GetTags\n",
         {"GetTags"},
         "Error: The codec faulted while reading the tags of '%s'; the file has been left as it "
         "was.",
         true},
        {"update",
         "!throw GetTags\n",
         {"GetTags"},
         "Error: The codec faulted while reading the tags of '%s'; the file has been left as it "
         "was.",
         true},
        {"update",
         "!fault DeleteAllTags\n",
         {"GetTags", "DeleteAllTags", "ClearTags", "GetTags", "ClearTags"},
         "Error: The codec faulted while removing the old tags of '%s'; the file still holds its "
         "old tags.",
         true},
        {"update",
         "!throw SetTags\n",
         {"GetTags", "DeleteAllTags", "SetTags", "GetTags", "ClearTags"},
         "Error: The codec faulted while writing the tags of '%s'; its old tags are kept in a "
         "journal beside it and will be restored by the next update.",
         false},
        {"update",
         "!fail SetTags\n",
         {"GetTags", "DeleteAllTags", "SetTags", "ClearTags", "GetTags", "ClearTags"},
         "Error: The tags of '%s' could not be written back; its old tags are kept in a journal "
         "beside it and will be restored by the next update.",
         false},
        // A file without tags had none to lose.
        {"update",
         "!fault DeleteAllTags\n",
         {"GetTags", "DeleteAllTags", "ClearTags", "GetTags", "ClearTags"},
         "Error: The codec faulted while removing the old tags of '%s'; the file holds no tags.",
         true,
         true},
        // A DeleteAllTags that left the file as it was is followed by SetTags all the same; the
        // file keeps its tags, so no journal is kept for them.
        {"update",
         "!fail SetTags\n!fail DeleteAllTags\n",
         {"GetTags", "DeleteAllTags", "SetTags", "ClearTags", "GetTags", "ClearTags"},
         "Error: The tags of '%s' could not be written back; the file still holds its old tags.",
         true},
        {"remove",
         "!fail DeleteAllTags\n",
         {"DeleteAllTags", "GetTags", "ClearTags"},
         "Error: The tags of '%s' could not be removed; the file still holds tags.",
         true},
        {"remove",
         "!fail GetTags\n",
         {"DeleteAllTags", "GetTags", "ClearTags"},
         "Error: The tags of '%s' could not be read back after they were removed, so whether the "
         "file still holds tags is unknown.",
         false},
        {"remove",
         "!fault DeleteAllTags\n",
         {"DeleteAllTags", "GetTags", "ClearTags"},
         "Error: The codec faulted while removing the tags of '%s'; the file still holds tags.",
         true},
        {"remove",
         "!throw DeleteAllTags\n",
         {"DeleteAllTags", "GetTags", "ClearTags"},
         "Error: The codec faulted while removing the tags of '%s'; the file still holds tags.",
         true},
    };
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.content);
        install_.ClearLog();
        const std::string content = "AUDIO\n" + c.content;
        const std::string path = File("song.fix", c.untagged ? content : content + tags);
        // The batch goes on after the file: the next one is done as usual.
        const std::string next = File("next.fix", "AUDIO\n" + tags);
        const ChildResult result =
            install_.Host(std::string(c.command) + " " + Quoted(path) + " " + Quoted(next));
        char message[512];
        std::snprintf(message, sizeof message, c.message.c_str(), path.c_str());
        EXPECT_EQ(1u, result.exitCode);
        EXPECT_EQ("failed (3): " + path + ": " + message + "\nok: " + next + "\n",
                  HostLines(result.output));
        std::vector<std::string> calls;
        for (const std::string& call : Calls()) {
            calls.push_back(call.substr(call.find(' ') + 1));
        }
        calls.resize(std::min(calls.size(), c.calls.size()));
        EXPECT_EQ(c.calls, calls);
        EXPECT_EQ(c.keepsTags && !c.untagged ? content + tags : content, ReadWholeFile(path));
        EXPECT_EQ(std::string(message).find("kept in a journal") != std::string::npos,
                  Exists(JournalOf(path)));
        DeleteFileA(JournalOf(path).c_str());
    }
}

// ClearTags only hands the codec's elements back: a fault there after the new tags are written
// costs the codec its memory of them, not the user a tag, so the job is done and says so.
TEST_F(TagJob, AFaultInClearTagsAfterTheTagsAreWrittenIsNoFailure) {
    const std::string tags = "TAG A=1\nTAG B=2\n";
    for (const char* directive : {"!fault ClearTags\n", "!throw ClearTags\n"}) {
        SCOPED_TRACE(directive);
        install_.ClearLog();
        const std::string content = std::string("AUDIO\n") + directive;
        const std::string path = File("song.fix", content + tags);
        ExpectUpdateDone(path);
        EXPECT_EQ(content + tags, ReadWholeFile(path));
        EXPECT_FALSE(Exists(JournalOf(path)));
    }
}

// A codec that changes files in place, its update cut short after the old tags are gone: by a
// false answer of SetTags, by a fault in it, or by a kill of its host inside DeleteAllTags or
// SetTags. The next update gives every tag back from the journal, which goes.
TEST_F(TagJob, AnUpdateCutShortIsFinishedByTheNextFromItsJournal) {
    const std::string tags = "TAG A=1\nTAG B=Zwei\nTAG C=\n";
    const struct {
        const char* directive;
        bool kill;
    } cases[] = {{"!fail SetTags", false},
                 {"!throw SetTags", false},
                 {"!hang DeleteAllTags", true},
                 {"!hang SetTags", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directive);
        const std::string bare = std::string("AUDIO\n") + c.directive + "\n";
        const std::string path = File("cut.fix", bare + tags);
        if (c.kill) {
            ASSERT_NO_FATAL_FAILURE(KillUpdateAtTheHang(path));
        } else {
            EXPECT_EQ(1u, install_.Host("update " + Quoted(path)).exitCode);
        }
        EXPECT_EQ(bare, ReadWholeFile(path));
        EXPECT_TRUE(Exists(JournalOf(path)));
        // What made the update fail is put right; the file stays without its tags.
        File("cut.fix", "AUDIO\n");
        const ChildResult next = install_.Host("update " + Quoted(path));
        EXPECT_EQ("ok: " + path + "\n", HostLines(next.output));
        EXPECT_EQ("AUDIO\n" + tags, ReadWholeFile(path));
        EXPECT_EQ(std::vector<std::string>{"cut.fix"},
                  FolderEntries(install_.scratch().path() + "files\\"));
    }
}

// A codec that removes its kinds of tags one by one and faults midway, or writes part of them and
// fails, leaves the file with other tags than its old ones: the journal stays with a note of what
// the file holds. The next update that finds the file so gives every tag back; one that finds its
// tags changed or removed meanwhile (another program's work) keeps them and drops the journal.
TEST_F(TagJob, AnUpdateThatLeftPartOfTheTagsIsFinishedUnlessTheTagsChangedMeanwhile) {
    const std::string tags = "TAG A=1\nTAG B=2\nTAG C=3\n";
    const struct {
        const char* directive;
        const char* leftTags;
        const char* says;
    } failures[] = {
        {"!partial DeleteAllTags", "TAG B=2\nTAG C=3\n",
         "Error: The codec faulted while removing the old tags of '%s'; "},
        {"!partial SetTags", "TAG A=1\n", "Error: The tags of '%s' could not be written back; "},
    };
    const std::string kept = "it holds other tags; its old tags are kept in a journal beside "
                             "it for the next update, unless the tags change first.";
    const struct {
        const char* meanwhile;
        std::string tags; // empty: the ones the failed update left
        std::string after;
    } betweens[] = {
        {"nothing", "", tags},
        {"another program wrote tags", "TAG B=new\n", "TAG B=new\n"},
        {"another program removed the tags", "\n", ""},
    };
    for (const auto& failure : failures) {
        for (const auto& between : betweens) {
            SCOPED_TRACE(std::string(failure.directive) + ", then " + between.meanwhile);
            const std::string path =
                File("part.fix", std::string("AUDIO\n") + failure.directive + "\n" + tags);
            const ChildResult first = install_.Host("update " + Quoted(path));
            char message[512];
            std::snprintf(message, sizeof message, failure.says, path.c_str());
            EXPECT_EQ("failed (3): " + path + ": " + message + kept + "\n",
                      HostLines(first.output));
            EXPECT_EQ(std::string("AUDIO\n") + failure.directive + "\n" + failure.leftTags,
                      ReadWholeFile(path));
            EXPECT_TRUE(Exists(JournalOf(path)));
            // The codec is mended; the file's tags are as the failed update left them, or as
            // another program made them.
            File("part.fix",
                 "AUDIO\n" + (between.tags.empty() ? failure.leftTags
                                                   : between.tags.substr(between.tags[0] == '\n')));
            const ChildResult next = install_.Host("update " + Quoted(path));
            EXPECT_EQ("ok: " + path + "\n", HostLines(next.output));
            EXPECT_EQ("AUDIO\n" + between.after, ReadWholeFile(path));
            EXPECT_EQ(std::vector<std::string>{"part.fix"},
                      FolderEntries(install_.scratch().path() + "files\\"));
        }
    }
}

// The same cut short by a kill, which leaves no note: the next update that finds part of the old
// tags and nothing else gives every tag back; one that finds a tag the journal lacks (another
// program's) keeps the file's tags and drops the journal.
TEST_F(TagJob, AKilledUpdateThatLeftPartOfTheTagsIsFinishedUnlessOtherTagsCame) {
    const std::string tags = "TAG A=1\nTAG B=2\nTAG C=3\n";
    const struct {
        const char* directives;
        const char* leftTags;
    } kills[] = {
        {"!partial DeleteAllTags\n!hang DeleteAllTags\n", "TAG B=2\nTAG C=3\n"},
        {"!partial SetTags\n!hang SetTags\n", "TAG A=1\n"},
    };
    for (const auto& kill : kills) {
        for (const bool otherTag : {false, true}) {
            SCOPED_TRACE(std::string(kill.directives) + (otherTag ? "then another tag" : ""));
            const std::string path =
                File("part.fix", std::string("AUDIO\n") + kill.directives + tags);
            ASSERT_NO_FATAL_FAILURE(KillUpdateAtTheHang(path));
            EXPECT_EQ(std::string("AUDIO\n") + kill.directives + kill.leftTags,
                      ReadWholeFile(path));
            EXPECT_TRUE(Exists(JournalOf(path)));
            const std::string left = std::string(kill.leftTags) + (otherTag ? "TAG D=4\n" : "");
            File("part.fix", "AUDIO\n" + left);
            const ChildResult next = install_.Host("update " + Quoted(path));
            EXPECT_EQ("ok: " + path + "\n", HostLines(next.output));
            EXPECT_EQ("AUDIO\n" + (otherTag ? left : tags), ReadWholeFile(path));
            EXPECT_EQ(std::vector<std::string>{"part.fix"},
                      FolderEntries(install_.scratch().path() + "files\\"));
        }
    }
}

// A file whose name the code page cannot hold reaches the plug-in by its short name, and the
// user's own run by its long one: an update cut short through either name is finished through the
// other, from the same journal.
TEST_F(TagJob, AnUpdateCutShortThroughOneNameIsFinishedThroughTheOther) {
    const std::string name = "a song with a long name.fix";
    const std::string path = File(name, "AUDIO\n");
    const std::string shortPath = ShortPathOf(path);
    ASSERT_FALSE(shortPath.empty()) << "the file system gives no short names";
    // The probe hands each path to the plug-in as it is (swxhost would hand the long name).
    SavedTagMode::Set(0);
    for (const bool shortFirst : {true, false}) {
        SCOPED_TRACE(shortFirst ? "short name first" : "long name first");
        const std::string first = shortFirst ? shortPath : path;
        const std::string second = shortFirst ? path : shortPath;
        File(name, "AUDIO\n!fail SetTags\nTAG A=1\n");
        install_.ClearLog();
        EXPECT_EQ("3 " + first + "\n", install_.Probe("threads 1 " + Quoted(first)).output);
        EXPECT_NE(std::string::npos, CallLine("SetTags").find("SetTags " + first + " "))
            << CallLine("SetTags");
        EXPECT_EQ("AUDIO\n!fail SetTags\n", ReadWholeFile(path));
        File(name, "AUDIO\n");
        EXPECT_EQ("0 " + second + "\n", install_.Probe("threads 1 " + Quoted(second)).output);
        EXPECT_EQ("AUDIO\nTAG A=1\n", ReadWholeFile(path));
        EXPECT_EQ(std::vector<std::string>{name},
                  FolderEntries(install_.scratch().path() + "files\\"));
    }
}

// A journal that does not check out is never applied: it stays, the file is left as it was, and
// the message says so. One made for the file is dropped by an update of the file with tags of
// its own, and by a remove.
TEST_F(TagJob, AJournalIsAppliedOnlyWhenItChecksOutAndTheFileHasLostItsTags) {
    const std::string path = File("song.fix", "AUDIO\n!fail SetTags\nTAG A=1\n");
    EXPECT_EQ(1u, install_.Host("update " + Quoted(path)).exitCode);
    const std::string journal = ReadWholeFile(JournalOf(path));
    ASSERT_FALSE(journal.empty());
    const std::string other = File("other.fix", "AUDIO\n");
    std::string damaged = journal;
    damaged[damaged.size() / 2] ^= 0x40;
    const struct {
        const char* what;
        std::string file, journal;
        const char* says; // empty: done
        std::string fileAfter;
        bool journalStays;
    } cases[] = {
        {"applied", "AUDIO\n", journal, "", "AUDIO\nTAG A=1\n", false},
        {"damaged", "AUDIO\n", damaged, "it is damaged or was cut short", "AUDIO\n", true},
        {"cut short", "AUDIO\n", journal.substr(0, journal.size() - 1),
         "it is damaged or was cut short", "AUDIO\n", true},
        {"another file's", "AUDIO\n", journal, "it was made for another file", "AUDIO\n", true},
        {"the file's tags are newer", "AUDIO\nTAG B=2\n", journal, "", "AUDIO\nTAG B=2\n", false},
        {"damaged, the file has tags", "AUDIO\nTAG B=2\n", damaged,
         "it is damaged or was cut short", "AUDIO\nTAG B=2\n", true},
    };
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool foreign = std::string(c.what) == "another file's";
        const std::string target = foreign ? other : path;
        File(foreign ? "other.fix" : "song.fix", c.file);
        install_.scratch().WriteFile(JournalOf(target).substr(install_.scratch().path().size()),
                                     c.journal);
        const ChildResult result = install_.Host("update " + Quoted(target));
        if (*c.says == '\0') {
            EXPECT_EQ("ok: " + target + "\n", HostLines(result.output));
        } else {
            EXPECT_EQ(1u, result.exitCode);
            char message[errorChannelSize];
            channel.Lock();
            ASSERT_TRUE(channel.Read(message));
            channel.Unlock();
            EXPECT_NE(std::string::npos, std::string(message).find(c.says)) << message;
            EXPECT_NE(std::string::npos, std::string(message).find("it was not applied but kept"))
                << message;
        }
        EXPECT_EQ(c.fileAfter, ReadWholeFile(target));
        EXPECT_EQ(c.journalStays, ReadWholeFile(JournalOf(target)) == c.journal);
        EXPECT_EQ(c.journalStays, Exists(JournalOf(target)));
        DeleteFileA(JournalOf(target).c_str());
    }
    // A remove drops the file's journal with the tags.
    File("song.fix", "AUDIO\n");
    install_.scratch().WriteFile(JournalOf(path).substr(install_.scratch().path().size()), journal);
    EXPECT_EQ(0u, install_.Host("remove " + Quoted(path)).exitCode);
    EXPECT_FALSE(Exists(JournalOf(path)));
}

TEST_F(TagJob, PathsThatNameNoFileAreRefusedWithoutAskingACodec) {
    const std::string good = File("good.fix", "AUDIO\n");
    const std::string missing = install_.scratch().path() + "files\\missing.fix";
    const std::string folder = install_.scratch().Make("files\\album.fix\\");
    const std::string folderPath = folder.substr(0, folder.size() - 1);
    const ChildResult first = install_.Host("remove " + Quoted(missing));
    EXPECT_EQ("failed (3): " + missing + ": Error: The file '" + missing + "' does not exist.\n",
              HostLines(first.output));
    EXPECT_TRUE(install_.LogLines().empty()) << "not even the folder scan ran";
    // Later in a run too, when the registry is there already. Run hands the folder to the plug-in
    // as the converter would (update would look for files in it).
    SavedTagMode::Clear();
    const ChildResult later =
        install_.Host("run " + Quoted(good) + " " + Quoted(missing) + " " + Quoted(folderPath));
    EXPECT_EQ(1u, later.exitCode);
    EXPECT_EQ("ok: " + good + "\nfailed (3): " + missing + ": Error: The file '" + missing +
                  "' does not exist.\nfailed (3): " + folderPath + ": Error: '" + folderPath +
                  "' is a folder, not a file.\n",
              HostLines(later.output));
    for (const std::string& line : install_.LogLines()) {
        EXPECT_EQ(std::string::npos, line.find(missing)) << line;
        EXPECT_EQ(std::string::npos, line.find(folderPath + " ")) << line;
    }
}

TEST_F(TagJob, FileHeldOpenWithoutSharingIsLeftAloneAndNotReportedOk) {
    // An update cut short left a journal, which a job that leaves the file alone leaves too.
    const std::string path = File("held.fix", "AUDIO\n!fail SetTags\nTAG A=1\n");
    EXPECT_EQ(1u, install_.Host("update " + Quoted(path)).exitCode);
    const std::string journal = ReadWholeFile(JournalOf(path));
    ASSERT_FALSE(journal.empty());
    const std::string content = "AUDIO\nTAG A=1\n";
    File("held.fix", content);
    FileHandle held(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    // The fixture codec reads a file it cannot open as one without tags.
    const struct {
        const char* command;
        std::vector<std::string> calls;
    } cases[] = {{"update ", {"full_codec GetTags", "full_codec ClearTags"}}, {"remove ", {}}};
    for (const auto& c : cases) {
        install_.ClearLog();
        const ChildResult result = install_.Host(c.command + Quoted(path));
        EXPECT_EQ("failed (3): " + path + ": Error: The file '" + path +
                      "' is in use by another program; it has been left as it was.\n",
                  HostLines(result.output))
            << c.command;
        EXPECT_EQ(c.calls, Calls()) << c.command;
        EXPECT_EQ(journal, ReadWholeFile(JournalOf(path))) << c.command;
    }
    held.Reset();
    EXPECT_EQ(content, ReadWholeFile(path));
}

TEST_F(TagJob, AttributesAreClearedOnlyForTheJobAndPutBackAfterIt) {
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct {
        const char* command;
        const char* content;
        DWORD attributes;
        int exitCode;
    } cases[] = {
        {"update", "TAG A=1\n", FILE_ATTRIBUTE_READONLY, 0},
        {"update", "TAG A=1\n", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0},
        // The codec writes a new file and moves it over the old one.
        {"update", "!replace\nTAG A=1\n", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0},
        {"remove", "!replace\nTAG A=1\n", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, 0},
        // Refused by the codec.
        {"update", "!fail GetTags\nTAG A=1\n", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.content);
        install_.ClearLog();
        const std::string path = File("flagged.fix", std::string("AUDIO\n") + c.content);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes));
        ASSERT_EQ(c.attributes, GetFileAttributesA(path.c_str()) & kept);
        EXPECT_EQ(static_cast<DWORD>(c.exitCode),
                  install_.Host(std::string(c.command) + " " + Quoted(path)).exitCode);
        // What the codec saw at its first call, and what the file has afterwards.
        std::string first = "<no codec call>";
        for (const std::string& line : install_.LogLines()) {
            if (line.find(" WhatFormats ") == std::string::npos) {
                first = line;
                break;
            }
        }
        const unsigned long seen = std::stoul(Field(first, "attributes"), nullptr, 16);
        EXPECT_EQ(0u, seen & kept) << first;
        EXPECT_EQ(c.attributes, GetFileAttributesA(path.c_str()) & kept);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(TagJobScan, CodecFaultingAtTheScanIsLeftOutAndTheJobsGoOn) {
    SavedTagMode savedMode;
    ScratchInstall install({"faulty_formats_codec.dll", "full_codec.dll"});
    const std::string announced = install.scratch().WriteFile("a.flt", "AUDIO\n");
    const std::string handled = install.scratch().WriteFile("b.fix", "AUDIO\nTAG A=1\n");
    for (const char* how : {"fault", "throw"}) {
        const ScopedEnvironmentVariable mode("SWX_FIXTURE_FORMATS", how);
        const ChildResult result =
            install.Host("update " + Quoted(announced) + " " + Quoted(handled));
        EXPECT_EQ(3u, result.exitCode) << how;
        EXPECT_EQ(NoCodecLine(announced, NoCodecAnnounces(install, ".flt"), ".flt") +
                      "ok: " + handled + "\n",
                  HostLines(result.output))
            << how;
        EXPECT_EQ("AUDIO\nTAG A=1\n", ReadWholeFile(handled));
    }
}

TEST(TagJobScan, FolderIsScannedOncePerProcessAndTheFirstCodecWinsAnExtension) {
    SavedTagMode savedMode;
    ScratchInstall install({"full_codec.dll", "second_codec.dll", "not_a_codec.dll"});
    // The registry lists modules in scan order, which is the platform's.
    const std::string registry = install.Probe("registry").output;
    const std::string dupWinner =
        registry.find("full_codec.dll") < registry.find("second_codec.dll") ? "full_codec"
                                                                            : "second_codec";
    install.ClearLog();
    const std::string first = install.scratch().WriteFile("a.dup", "AUDIO\n");
    const std::string second = install.scratch().WriteFile("b.two", "AUDIO\n");
    EXPECT_EQ(0u, install.Host("remove " + Quoted(first) + " " + Quoted(second)).exitCode);
    const std::vector<std::string> lines = install.LogLines();
    int firstScans = 0;
    std::vector<std::string> deletes;
    for (const std::string& line : lines) {
        firstScans += line.find(" WhatFormats 0") != std::string::npos ? 1 : 0;
        if (line.find(" DeleteAllTags ") != std::string::npos) {
            deletes.push_back(line.substr(0, line.find(' ')));
        }
    }
    EXPECT_EQ(2, firstScans) << "one scan for both files";
    EXPECT_EQ((std::vector<std::string>{dupWinner, "second_codec"}), deletes);
}
} // namespace

namespace {
std::string ToText(const mp3test::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// 16 host threads start their first jobs at once on a freshly loaded plug-in: the first job of
// each thread finds the registry being created by another and must wait for the whole scan.
TEST(TagJobThreads, FirstJobsOnManyThreadsAtOnceAllSucceed) {
    using namespace mp3test;
    SavedTagMode savedMode;
    SavedTagMode::Set(0);
    const DWORD version = 4;
    const DWORD noV1 = 0;
    const TemporaryRegistryValue writeVersion("Software\\Corvantis\\Sonarwell\\ID3", "WriteVersion",
                                              REG_DWORD, &version, sizeof version);
    const TemporaryRegistryValue writeV1("Software\\Corvantis\\Sonarwell\\ID3", "WriteID3v1",
                                         REG_DWORD, &noV1, sizeof noV1);
    // Other libraries in the folder make the scan take long enough for the threads to meet it.
    ScratchInstall install({"full_codec.dll", "second_codec.dll", "formats_only_codec.dll"});
    ASSERT_TRUE(CopyFileA(SWX_STAGE_DIR "\\Playdeck\\Input\\mp3codec.dll",
                          (install.codecFolder() + "mp3codec.dll").c_str(), FALSE));
    const Bytes audio = Audio(8);
    const int fileCount = 320;
    std::string arguments = "threads 16";
    std::vector<std::string> paths;
    for (int k = 0; k < fileCount; ++k) {
        const Bytes bytes =
            Tag(3, {Frame23("TIT2", Latin1Text("Title " + std::to_string(k)))}) + audio;
        paths.push_back(install.scratch().WriteFile("m\\" + std::to_string(k) + ".mp3",
                                                    std::string(bytes.begin(), bytes.end())));
        arguments += " " + Quoted(paths.back());
    }
    const ChildResult result = install.Probe(arguments);
    ASSERT_EQ(0u, result.exitCode) << result.output;
    std::string expected;
    for (const std::string& path : paths) {
        expected += "0 " + path + "\n";
    }
    EXPECT_EQ(expected, result.output);
    const std::string audioText(audio.begin(), audio.end());
    for (int k = 0; k < fileCount; ++k) {
        const std::string bytes = ReadWholeFile(paths[k]);
        EXPECT_EQ(std::string("ID3\x04", 4), bytes.substr(0, 4)) << paths[k];
        EXPECT_NE(std::string::npos, bytes.find("Title " + std::to_string(k))) << paths[k];
        EXPECT_EQ(audioText, bytes.substr(bytes.size() - std::min(bytes.size(), audioText.size())))
            << paths[k];
    }
}
} // namespace

namespace {
// The reference codecs on files they cannot work on: each gives 3, and the file stays as it was.
TEST(TagJobMp3, FilesTheCodecCannotWorkOnAreNotReportedOk) {
    using namespace mp3test;
    SavedTagMode savedMode;
    ScratchInstall install({});
    for (const char* codec : {"mp3codec.dll", "flaccodec.dll"}) {
        ASSERT_TRUE(CopyFileA((SWX_STAGE_DIR "\\Playdeck\\Input\\" + std::string(codec)).c_str(),
                              (install.codecFolder() + codec).c_str(), FALSE));
    }
    const Bytes tag = Tag(3, {Frame23("TIT2", Latin1Text("Kept"))});
    const std::string tagged = ToText(tag + Audio(8));
    const std::string noAudio = ToText(tag + B(std::string(4000, 'x')));
    // A second STREAMINFO, which the FLAC codec refuses as `flac -t` does.
    const std::string twoStreamInfos =
        ToText(flactest::Metadata({{0, flactest::StreamInfo()},
                                   {0, flactest::StreamInfo()},
                                   {4, flactest::Comments("v", {"TITLE=Kept"})}}) +
               flactest::Audio());
    enum Hold { notHeld, heldAlone, heldForReading };
    const struct {
        const char* command;
        const char* name;
        std::string content;
        Hold hold;
        const char* says;
    } cases[] = {
        // It cannot open the file to read it.
        {"update", "song.mp3", tagged, heldAlone, "could not be read"},
        {"remove", "song.mp3", tagged, heldAlone, "is in use by another program"},
        // It reads the tags but cannot write: the file keeps them, and no journal stays to bring
        // them back should the other program strip them.
        {"update", "song.mp3", tagged, heldForReading,
         "could not be written back; the file still holds its old tags."},
        {"update", "song.mp3", noAudio, notHeld, "could not be read"},
        {"remove", "song.mp3", noAudio, notHeld,
         "could not be removed: the codec cannot read the file; it has been left as it was."},
        {"update", "song.flac", twoStreamInfos, notHeld, "could not be read"},
        {"remove", "song.flac", twoStreamInfos, notHeld,
         "could not be removed: the codec cannot read the file; it has been left as it was."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.name + " " + std::to_string(c.hold));
        const std::string path = install.scratch().WriteFile(c.name, c.content);
        FileHandle held(c.hold != notHeld
                            ? CreateFileA(path.c_str(), GENERIC_READ,
                                          c.hold == heldForReading ? FILE_SHARE_READ : 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr)
                            : INVALID_HANDLE_VALUE);
        const ChildResult result = install.Host(std::string(c.command) + " " + Quoted(path));
        held.Reset();
        EXPECT_EQ(1u, result.exitCode);
        EXPECT_EQ(0u, result.output.find("failed (3): " + path + ": Error: ")) << result.output;
        EXPECT_NE(std::string::npos, result.output.find(c.says)) << result.output;
        EXPECT_TRUE(c.content == ReadWholeFile(path));
        std::vector<std::string> files;
        for (const std::string& entry : FolderEntries(install.scratch().path())) {
            if (entry.rfind("~swx", 0) == 0) {
                files.push_back(entry);
            }
        }
        EXPECT_TRUE(files.empty()) << files.front();
    }
}
} // namespace
