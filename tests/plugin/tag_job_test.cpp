// The tag job end to end: a scratch install tree with fixture codecs, the real plug-in driven by
// swxhost as a child process, the codecs' call log and the files themselves checked afterwards.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/saved_tag_mode.h"
#include "support/scratch_install.h"
#include "system/error_channel.h"
#include "system/shared_data_block.h"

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

class TagJob : public testing::Test {
protected:
    TagJob() : install_({"full_codec.dll", "nosettags_codec.dll", "formats_only_codec.dll"}) {}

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
    const ChildResult result = install_.Host("update " + Quoted(path));
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_EQ("ok: " + path + "\n", result.output);
    EXPECT_EQ((std::vector<std::string>{"full_codec GetTags", "full_codec DeleteAllTags",
                                        "full_codec SetTags", "full_codec ClearTags"}),
              Calls());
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

TEST_F(TagJob, FailedGetTagsEndsTheJobQuietly) {
    const std::string content = "AUDIO\nFAIL GetTags\nTAG Artist=Ann\n";
    const std::string path = File("locked.fix", content);
    const ChildResult result = install_.Host("update " + Quoted(path));
    EXPECT_EQ(0u, result.exitCode) << result.output;
    EXPECT_EQ((std::vector<std::string>{"full_codec GetTags"}), Calls());
    EXPECT_EQ(content, ReadWholeFile(path));
}

TEST_F(TagJob, RemoveModeOnlyDeletesAllTags) {
    SavedTagMode::Clear();
    const std::string path = File("song.fix", "AUDIO\nTAG Artist=Ann\n");
    EXPECT_EQ(0u, install_.Host("remove " + Quoted(path)).exitCode);
    EXPECT_EQ((std::vector<std::string>{"full_codec DeleteAllTags"}), Calls());
    EXPECT_EQ("AUDIO\n", ReadWholeFile(path));
    uint32_t mode = 0;
    EXPECT_FALSE(SavedTagMode::Get(mode)) << "a missing value stays missing";
}

TEST_F(TagJob, AnyNonZeroStoredModeRemoves) {
    const struct {
        uint32_t stored;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"full_codec DeleteAllTags"}},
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
                                        "full_codec DeleteAllTags"}),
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
    } cases[] = {{"song.xyz", ".xyz"}, {"dotted.dir\\noext", "."}, {"tune.fmt", ".fmt"}};
    for (const auto& c : cases) {
        const std::string path = File(c.name, "AUDIO\n");
        const ChildResult result = install_.Host("update " + Quoted(path));
        EXPECT_EQ(1u, result.exitCode);
        EXPECT_EQ("failed (3): " + path + ": " + NoCodecMessage(c.extension) + "\n", result.output);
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
    EXPECT_EQ((std::vector<std::string>{"full_codec DeleteAllTags"}), Calls());
}

TEST_F(TagJob, ReadOnlyIsClearedBeforeTheFirstCodecCall) {
    const std::string path = File("ro.fix", "AUDIO\nTAG A=1\n");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_NE(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0u, install_.Host("update " + Quoted(path)).exitCode);
    // Wine reports every plain file as archived; what matters is that read-only is gone.
    const unsigned long seen = std::stoul(Field(CallLine("GetTags"), "attributes"), nullptr, 16);
    EXPECT_EQ(0u, seen & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(TagJob, CodecWithoutSetTagsIsRefusedInBothModes) {
    for (const char* command : {"update ", "remove "}) {
        const std::string path = File("old.nst", "AUDIO\nTAG A=1\n");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        const ChildResult result = install_.Host(command + Quoted(path));
        EXPECT_EQ(1u, result.exitCode);
        EXPECT_EQ("failed (3): " + path + ": " + NoCodecMessage(".nst") + "\n", result.output);
        EXPECT_NE(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ("AUDIO\nTAG A=1\n", ReadWholeFile(path));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TagJob, FailedSetTagsIsReportedAfterClearTags) {
    const std::string path = File("full.fix", "AUDIO\nFAIL SetTags\nTAG A=1\n");
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const ChildResult result = install_.Host("update " + Quoted(path));
    EXPECT_EQ(1u, result.exitCode);
    EXPECT_NE(std::string::npos, result.output.find("failed (3): " + path + ": Error: "))
        << result.output;
    EXPECT_NE(std::string::npos, result.output.find("'" + path + "'")) << result.output;
    EXPECT_EQ((std::vector<std::string>{"full_codec GetTags", "full_codec DeleteAllTags",
                                        "full_codec SetTags", "full_codec ClearTags"}),
              Calls());
    EXPECT_EQ("0", Field(CallLine("SetTags"), "result"));
}

TEST_F(TagJob, OverlongPathIsRefusedBeforeAnyCodecIsAsked) {
    const std::string folder = install_.scratch().path() + "files\\";
    const std::string path = folder + std::string(260 - folder.size(), 'p') + ".fix";
    ASSERT_GE(path.size(), 260u);
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const ChildResult result = install_.Host("update " + Quoted(path));
    EXPECT_EQ(1u, result.exitCode);
    EXPECT_NE(std::string::npos, result.output.find("failed (3): ")) << result.output;
    char message[errorChannelSize];
    ASSERT_TRUE(channel.Read(message));
    EXPECT_LT(std::strlen(message), static_cast<std::size_t>(errorChannelSize));
    EXPECT_EQ(0, std::strncmp(message, "Error: ", 7)) << message;
    EXPECT_TRUE(install_.LogLines().empty()) << "not even the folder scan ran";
}

TEST_F(TagJob, VeryLongExtensionMessageIsCutAndALaterOneReplacesItWhole) {
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    const std::string longPath = File("a." + std::string(190, 'e'), "AUDIO\n");
    ASSERT_LT(longPath.size(), 260u);
    const std::string shortPath = File("b.xyz", "AUDIO\n");
    EXPECT_EQ(1u, install_.Host("update " + Quoted(longPath)).exitCode);
    char message[errorChannelSize];
    ASSERT_TRUE(channel.Read(message));
    EXPECT_EQ(NoCodecMessage("." + std::string(190, 'e')).substr(0, errorChannelSize - 1),
              std::string(message));
    EXPECT_EQ(1u, install_.Host("update " + Quoted(shortPath)).exitCode);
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
    EXPECT_EQ(1u, both.exitCode);
    EXPECT_EQ("ok: " + good + "\nfailed (3): " + bad + ": " + NoCodecMessage(".xyz") + "\n",
              both.output);
    for (const char* command : {"update", "remove", "run"}) {
        const ChildResult usage = install_.Host(command);
        EXPECT_EQ(2u, usage.exitCode) << command;
        EXPECT_NE(std::string::npos, usage.output.find("usage: swxhost")) << command;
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
