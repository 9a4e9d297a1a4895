// swxhost update, remove and run as the user meets them: names the ANSI code page cannot hold,
// the tag mode stored around the plug-in's load, and the one error channel of the desktop.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/channel_mutex.h"
#include "support/child_process.h"
#include "support/host_texts.h"
#include "support/saved_tag_mode.h"
#include "support/scratch_install.h"
#include "system/error_channel.h"
#include "system/owned_handle.h"
#include "system/registry_helpers.h"
#include "system/saved_registry_value.h"
#include "system/shared_data_block.h"

namespace {
// The tag mode value exactly as stored.
std::string StoredTagMode() {
    return StoredValueText("Software\\Corvantis\\Sonarwell", "SWXTagUpdateRemove");
}

class TagJobCommands : public testing::Test {
protected:
    TagJobCommands()
        : install_({"full_codec.dll"}), logVariable_("SWX_FIXTURE_LOG", install_.log()) {}

    std::string File(const std::string& name, const std::string& content) const {
        return install_.scratch().WriteFile("files\\" + name, content);
    }

    // swxhost with a command line of wide text, as the user's shell hands it over.
    StartedChild StartHost(const std::wstring& arguments) const {
        return StartedChild(L"\"" + WideFromAnsi(install_.root()) + L"swxhost.exe\" " + arguments);
    }

    // True once the plug-in has scanned the codec folder, which its first job does; the mode has
    // been put back before that. False after two minutes.
    bool WaitForTheScan() const {
        const DWORD started = GetTickCount();
        while (GetTickCount() - started < 120000) {
            for (const std::string& line : install_.LogLines()) {
                if (line.find("WhatFormats") != std::string::npos) {
                    return true;
                }
            }
            Sleep(20);
        }
        return false;
    }

    SavedTagMode savedMode_;
    ScratchInstall install_;
    ScopedEnvironmentVariable logVariable_;
};

// "Ωmega.fix" turned into the ANSI code page by best fit is "Omega.fix": another file, which must
// never be touched. Without a short name that the code page holds, the name is refused before the
// plug-in is loaded; with one, the job runs on the right file by that name.
TEST_F(TagJobCommands, NameTheCodePageCannotHoldNeverReachesAnotherFile) {
    const std::string content = "AUDIO\nTAG Artist=Ann\n";
    const std::string omega = File("Omega.fix", content);
    const std::string folder = install_.scratch().path() + "files\\";
    const std::wstring greek = WideFromAnsi(folder) + L"\u03A9mega.fix";

    ChildResult run = StartHost(L"remove \"" + greek + L"\"").Finish();
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_EQ(0u, run.output.find("failed: ")) << run.output;
    // Shown without best fit, so the line does not name the other file either.
    EXPECT_EQ(std::string::npos, run.output.find("Omega")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ANSI code page")) << run.output;
    EXPECT_EQ(content, ReadWholeFile(omega));
    EXPECT_TRUE(install_.LogLines().empty()) << "the plug-in was not even loaded";

    {
        const FileHandle file(CreateFileW(greek.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        const std::string greekContent = "AUDIO\nTAG Artist=Zed\n";
        DWORD written = 0;
        WriteFile(file.Get(), greekContent.data(), static_cast<DWORD>(greekContent.size()),
                  &written, nullptr);
    }
    wchar_t shortName[MAX_PATH] = L"";
    const bool hasShortName =
        GetShortPathNameW(greek.c_str(), shortName, MAX_PATH) > 0 && greek != shortName;

    run = StartHost(L"remove \"" + greek + L"\"").Finish();
    EXPECT_EQ(content, ReadWholeFile(omega));
    if (hasShortName) {
        EXPECT_EQ(0u, run.exitCode) << run.output;
        // Handed on by its short name, shown by its own.
        EXPECT_EQ("ok: " + Utf8FromWide(greek) + "\n1 file: 1 cleared\n", run.output);
        const FileHandle back(CreateFileW(greek.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        char bytes[64];
        DWORD got = 0;
        ReadFile(back.Get(), bytes, sizeof bytes, &got, nullptr);
        EXPECT_EQ("AUDIO\n", std::string(bytes, got));
    } else {
        EXPECT_EQ(1u, run.exitCode) << run.output;
        EXPECT_EQ(0u, run.output.find("failed: ")) << run.output;
    }
}

// Whatever was stored before (nothing, a number, a text) is there again, type and bytes, while
// the run is still going: a host killed in the middle leaves the user's setting as it was.
TEST_F(TagJobCommands, ModeIsStoredOnlyWhileThePluginLoads) {
    const std::string content = "AUDIO\nTAG Artist=Ann\n";
    const std::string song = File("song.fix", content);
    const std::string notes = File("notes.xyz", "text\n");
    const struct {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"missing", REG_NONE, ""},
        {"number", REG_DWORD, std::string("\1\0\0\0", 4)},
        {"text", REG_SZ, std::string("1\0", 2)},
    };
    for (const auto& c : cases) {
        SavedTagMode::Clear();
        if (c.type != REG_NONE) {
            ASSERT_EQ(ERROR_SUCCESS,
                      StoreRegistryValue(HKEY_CURRENT_USER, "Software\\Corvantis\\Sonarwell",
                                         "SWXTagUpdateRemove", c.type, c.bytes.data(),
                                         static_cast<DWORD>(c.bytes.size())));
        }
        const std::string before = StoredTagMode();
        install_.ClearLog();
        // The first file has no codec: its message waits for the channel's mutex, held here, so
        // the host stops in the middle of its run.
        ChannelMutex channelMutex;
        ASSERT_TRUE(channelMutex.Take()) << "the error channel's mutex stayed held for a minute";
        StartedChild host =
            StartHost(L"update \"" + WideFromAnsi(notes) + L"\" \"" + WideFromAnsi(song) + L"\"");
        ASSERT_NE(nullptr, host.process());
        ASSERT_TRUE(WaitForTheScan()) << c.name << ": no codec folder scan within two minutes";
        EXPECT_EQ(before, StoredTagMode()) << c.name << ", during the run";
        TerminateProcess(host.process(), 9);
        const ChildResult run = host.Finish();
        channelMutex.Give();
        EXPECT_EQ(9u, run.exitCode) << c.name;
        EXPECT_EQ(before, StoredTagMode()) << c.name << ", after the kill";
        EXPECT_EQ(content, ReadWholeFile(song)) << c.name;
    }
}

// The channel is one block for the desktop. When another process writes into it between the
// plug-in's message and the host's read, the host says that what it read is not about its file.
// The test holds the channel's mutex and hands it over until the plug-in has taken it and written
// its message: waiting again at once, the test is next in line, before the host comes to read.
// The host may still come first on a busy machine; that is tried again, and skipped if it keeps
// happening.
TEST_F(TagJobCommands, MessageAboutAnotherFileIsMarked) {
    const std::string notes = File("notes.xyz", "text\n");
    const std::string own = "Error: Codec for handling '.xyz' files has not been updated to new "
                            "tagging standard (SWX R11 or above).";
    char foreign[errorChannelSize] = "Error: C:\\elsewhere\\other.abc could not be read.";
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    ChannelMutex channelMutex;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(channelMutex.Take()) << "the error channel's mutex stayed held for a minute";
        char message[errorChannelSize] = "";
        channel.Write(message);
        StartedChild host = StartHost(L"update \"" + WideFromAnsi(notes) + L"\"");
        ASSERT_NE(nullptr, host.process());
        ASSERT_TRUE(WaitForTheScan()) << "no codec folder scan within two minutes";
        const DWORD started = GetTickCount();
        while (message[0] == '\0' && GetTickCount() - started < 60000) {
            // Held a while, so that the plug-in comes to wait; handed over, it goes to the plug-in
            // if it waits, and else comes back at once.
            Sleep(20);
            channelMutex.Give();
            ASSERT_TRUE(channelMutex.Take()) << "the plug-in kept the channel's mutex for a minute";
            channel.Read(message);
            message[sizeof message - 1] = '\0';
        }
        ASSERT_STREQ(own.c_str(), message) << "the plug-in's message, within a minute";
        channel.Write(foreign);
        channelMutex.Give();
        const ChildResult run = host.Finish();
        EXPECT_EQ(3u, run.exitCode) << run.output;
        const std::string prefix = "no codec: " + notes + ": no codec in " +
                                   UpperCase(install_.root()) +
                                   "Playdeck\\Input\\ announces '.xyz' files, so it was left as "
                                   "it was; the plug-in says: ";
        const std::string summary = "\n1 file: 0 updated, 1 without a codec\n";
        if (run.output == prefix + own + summary) {
            continue; // the host read before our message landed
        }
        EXPECT_EQ(prefix + foreign +
                      " [the error channel's message names neither this file nor its extension: "
                      "another process may have written it]" +
                      summary,
                  run.output);
        return;
    }
    GTEST_SKIP() << "three times the host read the plug-in's message before another could land";
}
} // namespace
