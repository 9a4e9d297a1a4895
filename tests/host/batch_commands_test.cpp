// swxhost update, remove and tags on a library of folders, as a user runs them: which files reach
// the plug-in and in what order, names the code page cannot hold, the exit status of each mix of
// results, the dry run, the codec settings of one run, the help.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/channel_mutex.h"
#include "support/child_process.h"
#include "support/host_texts.h"
#include "support/saved_tag_mode.h"
#include "support/scratch_install.h"
#include "system/owned_handle.h"
#include "system/registry_helpers.h"
#include "system/registry_settings.h"
#include "system/saved_registry_value.h"

namespace {
const std::string tagged = "AUDIO\nTAG Artist=Ann\n";
const std::string bare = "AUDIO\n";
const char* const codecKey = "Software\\Corvantis\\Sonarwell\\ID3";

std::string ReadWide(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    char bytes[256];
    DWORD got = 0;
    return file.IsValid() && ReadFile(file.Get(), bytes, sizeof bytes, &got, nullptr)
               ? std::string(bytes, got)
               : "<unreadable>";
}

class BatchCommands : public testing::Test {
protected:
    BatchCommands()
        : install_({"full_codec.dll"}), logVariable_("SWX_FIXTURE_LOG", install_.log()) {
        library_ = WideFromAnsi(install_.scratch().Make("library\\"));
    }

    // A file below the library, by a wide relative name; returns its full path.
    std::wstring Put(const std::wstring& relative, const std::string& content) const {
        const std::wstring path = library_ + relative;
        for (std::size_t slash = path.find(L'\\', library_.size()); slash != std::wstring::npos;
             slash = path.find(L'\\', slash + 1)) {
            CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        }
        const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written,
                  nullptr);
        return path;
    }

    StartedChild StartHost(const std::wstring& arguments) const {
        return StartedChild(L"\"" + WideFromAnsi(install_.root()) + L"swxhost.exe\" " + arguments);
    }
    ChildResult Host(const std::wstring& arguments) const { return StartHost(arguments).Finish(); }

    // A run held in the middle, its settings stored: the caller holds the error channel's mutex,
    // and the run's first file has no codec, so the plug-in waits with its message. Null when
    // the plug-in did not come to scan the codec folder.
    std::unique_ptr<StartedChild> StartHeldRun(const std::wstring& arguments) const {
        install_.ClearLog();
        std::unique_ptr<StartedChild> host(new StartedChild(L"\"" + WideFromAnsi(install_.root()) +
                                                            L"swxhost.exe\" " + arguments));
        // Two minutes, as a machine under load may take.
        const DWORD started = GetTickCount();
        while (GetTickCount() - started < 120000) {
            for (const std::string& line : install_.LogLines()) {
                if (line.find("WhatFormats") != std::string::npos) {
                    return host;
                }
            }
            Sleep(20);
        }
        return nullptr;
    }

    // The fixture codec's calls other than the format scan.
    std::vector<std::string> TagCalls() const {
        std::vector<std::string> calls;
        for (const std::string& line : install_.LogLines()) {
            if (line.find(" WhatFormats ") == std::string::npos) {
                calls.push_back(line);
            }
        }
        return calls;
    }

    SavedTagMode savedMode_;
    ScratchInstall install_;
    ScopedEnvironmentVariable logVariable_;
    std::wstring library_;
};

// Without -r a folder gives only its own files; with it, every level, sorted by name without
// regard to case, and files the ANSI code page cannot name reach the plug-in by their short
// names while the report shows their own. A format no codec announces is counted, not handed on.
TEST_F(BatchCommands, FoldersGiveTheirFilesInOrderAndRecurseWithR) {
    const std::vector<std::wstring> files = {
        Put(L"A.fix", tagged),
        Put(L"b.fix", tagged),
        Put(L"sub\\c.fix", tagged),
        Put(L"sub\\deeper\\d.fix", tagged),
        Put(L"\u03A9mega\\e.fix", tagged),
        Put(L"\u65E5\u672C\\\U0001F3B5 f.fix", tagged),
    };
    const std::wstring notes = Put(L"notes.txt", "text\n");
    const std::wstring quoted = L"\"" + library_.substr(0, library_.size() - 1) + L"\"";

    ChildResult run = Host(L"remove -v " + quoted);
    EXPECT_EQ(3u, run.exitCode) << run.output;
    EXPECT_EQ(
        "left out: " + Utf8FromWide(library_) + "sub: a folder, entered only with -r\n" +
            "left out: " + Utf8FromWide(library_) + "\u03A9mega: a folder, entered only with -r\n" +
            "left out: " + Utf8FromWide(library_) +
            "\u65E5\u672C: a folder, entered only with -r\n" + "no codec: " + Utf8FromWide(notes) +
            ": no codec in " + UpperCase(install_.root()) +
            "Playdeck\\Input\\ announces '.txt' files\nok: " + Utf8FromWide(files[0]) +
            "\nok: " + Utf8FromWide(files[1]) + "\n3 files: 2 cleared, 1 without a codec\n",
        run.output);
    EXPECT_EQ(bare, ReadWide(files[1]));
    EXPECT_EQ(tagged, ReadWide(files[2]));

    Put(L"b.fix", tagged);
    install_.ClearLog();
    run = Host(L"remove -r " + quoted);
    EXPECT_EQ(3u, run.exitCode) << run.output;
    std::string expected;
    for (const std::wstring& file : files) {
        expected += "ok: " + Utf8FromWide(file) + "\n";
        EXPECT_EQ(bare, ReadWide(file)) << Utf8FromWide(file);
    }
    EXPECT_EQ(expected + "7 files: 6 cleared, 1 without a codec\n", run.output);
    EXPECT_EQ("text\n", ReadWide(notes));
    EXPECT_EQ(files.size() * 3, TagCalls().size()) << "each file once, none of the other format";
}

// 0 every file done, 1 some failed, 3 none failed but some had no codec, 2 a command line that
// was not understood. A read-only file is done; one another program holds open fails.
TEST_F(BatchCommands, ExitStatusSaysWhichMixOfResultsTheRunHad) {
    const std::wstring good = Put(L"good.fix", tagged);
    const std::wstring readOnly = Put(L"read-only.fix", tagged);
    const std::wstring held = Put(L"held.fix", tagged);
    const std::wstring other = Put(L"song.ogg", "OggS\n");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const FileHandle holder(
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.IsValid());
    const auto q = [](const std::wstring& path) { return L"\"" + path + L"\" "; };
    const struct {
        const char* mix;
        std::wstring arguments;
        DWORD status;
    } cases[] = {
        {"all done", q(good) + q(readOnly), 0},
        {"one without a codec", q(good) + q(other), 3},
        {"one failed", q(good) + q(held), 1},
        {"failed and without a codec", q(other) + q(held), 1},
        {"only without a codec", q(other), 3},
        {"an unknown option", L"--bogus " + q(good), 2},
        {"no file", L"-r", 2},
    };
    for (const auto& c : cases) {
        const ChildResult run = Host(L"update " + c.arguments);
        EXPECT_EQ(c.status, run.exitCode) << c.mix << "\n" << run.output;
    }
    EXPECT_NE(0u, GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
    const ChildResult failing = Host(L"remove " + q(held));
    EXPECT_EQ("failed (3): " + Utf8FromWide(held) + ": Error: The file '" + Utf8FromWide(held) +
                  "' is in use by another program; it has been left as it was.\n"
                  "1 file: 0 cleared, 1 failed\n",
              failing.output);
    const ChildResult unknown = Host(L"update --bogus " + q(good));
    EXPECT_EQ(0u, unknown.output.find("swxhost: unknown option: --bogus\nusage: swxhost update "))
        << unknown.output;
}

// A dry run names each file's codec and the files no codec handles, loads no plug-in and calls
// no codec's tag entry points.
TEST_F(BatchCommands, DryRunSaysWhatWouldBeDoneAndWritesNothing) {
    const std::wstring song = Put(L"album\\song.fix", tagged);
    const std::wstring notes = Put(L"album\\notes.txt", "text\n");
    const ChildResult run =
        Host(L"remove --dry-run -r \"" + library_.substr(0, library_.size() - 1) + L"\"");
    EXPECT_EQ(3u, run.exitCode) << run.output;
    EXPECT_EQ("no codec: " + Utf8FromWide(notes) + ": no codec in " + UpperCase(install_.root()) +
                  "Playdeck\\Input\\ announces '.txt' files\nwould clear: " + Utf8FromWide(song) +
                  " (" + UpperCase(install_.root()) +
                  "Playdeck\\Input\\full_codec.dll)\n2 files: 1 would clear, 1 without a codec\n",
              run.output);
    EXPECT_EQ(tagged, ReadWide(song));
    EXPECT_TRUE(TagCalls().empty());
}

// The codec settings asked for are there while the run goes on and, whatever was stored before
// (nothing, a number, a text), are put back as they were, type and bytes, when it ends.
TEST_F(BatchCommands, CodecSettingsAreStoredForTheRunAndPutBack) {
    const std::wstring notes = Put(L"notes.xyz", "text\n");
    const std::wstring song = Put(L"song.fix", tagged);
    const struct {
        const char* name;
        DWORD type;
        std::string bytes;
    } befores[] = {
        {"missing", REG_NONE, ""},
        {"number", REG_DWORD, std::string("\4\0\0\0", 4)},
        {"text", REG_SZ, std::string("4\0", 2)},
    };
    const SavedRegistryValue keptVersion(HKEY_CURRENT_USER, codecKey, "WriteVersion");
    const SavedRegistryValue keptId3v1(HKEY_CURRENT_USER, codecKey, "WriteID3v1");
    for (const auto& before : befores) {
        DeleteRegistryValue("WriteVersion", HKEY_CURRENT_USER, codecKey);
        if (before.type != REG_NONE) {
            ASSERT_EQ(ERROR_SUCCESS, StoreRegistryValue(HKEY_CURRENT_USER, codecKey, "WriteVersion",
                                                        before.type, before.bytes.data(),
                                                        static_cast<DWORD>(before.bytes.size())));
        }
        DeleteRegistryValue("WriteID3v1", HKEY_CURRENT_USER, codecKey);
        const std::string version = StoredValueText(codecKey, "WriteVersion");
        ChannelMutex channelMutex;
        ASSERT_TRUE(channelMutex.Take()) << "the error channel's mutex stayed held for a minute";
        const std::unique_ptr<StartedChild> host =
            StartHeldRun(L"update --id3v2 3 --id3v1=drop \"" + notes + L"\" \"" + song + L"\"");
        ASSERT_NE(nullptr, host) << before.name;
        EXPECT_EQ(3u, ReadRegistryDword("WriteVersion", HKEY_CURRENT_USER, codecKey))
            << before.name;
        EXPECT_EQ(2u, ReadRegistryDword("WriteID3v1", HKEY_CURRENT_USER, codecKey)) << before.name;
        channelMutex.Give();
        const ChildResult run = host->Finish();
        EXPECT_EQ(3u, run.exitCode) << run.output;
        EXPECT_EQ(version, StoredValueText(codecKey, "WriteVersion")) << before.name;
        EXPECT_EQ("missing", StoredValueText(codecKey, "WriteID3v1")) << before.name;
    }
    for (const wchar_t* wrong : {L"--id3v2 5", L"--id3v1 maybe", L"--padding -1", L"--id3v2"}) {
        const ChildResult run = Host(L"update " + std::wstring(wrong) + L" \"" + song + L"\"");
        EXPECT_EQ(2u, run.exitCode) << Utf8FromWide(wrong);
    }
}

// A run killed in the middle leaves its settings stored; the next run puts back what the user had.
// While a run with settings of its own goes on, a second one with other settings is refused
// rather than taking the first one's for the user's.
TEST_F(BatchCommands, SettingsThatAKilledRunLeftArePutBackByTheNextRun) {
    const std::wstring notes = Put(L"notes.xyz", "text\n");
    const std::wstring song = Put(L"song.fix", tagged);
    const SavedRegistryValue keptVersion(HKEY_CURRENT_USER, codecKey, "WriteVersion");
    ASSERT_EQ(ERROR_SUCCESS, WriteRegistryDword(4, "WriteVersion", HKEY_CURRENT_USER, codecKey));
    const std::string users = StoredValueText(codecKey, "WriteVersion");

    ChannelMutex channelMutex;
    ASSERT_TRUE(channelMutex.Take()) << "the error channel's mutex stayed held for a minute";
    const std::unique_ptr<StartedChild> killed =
        StartHeldRun(L"update --id3v2 3 \"" + notes + L"\" \"" + song + L"\"");
    ASSERT_NE(nullptr, killed);
    const ChildResult refused = Host(L"update --id3v2 4 \"" + song + L"\"");
    EXPECT_EQ(1u, refused.exitCode) << refused.output;
    EXPECT_NE(std::string::npos, refused.output.find("another swxhost run (process "))
        << refused.output;
    EXPECT_EQ(3u, ReadRegistryDword("WriteVersion", HKEY_CURRENT_USER, codecKey));
    TerminateProcess(killed->process(), 9);
    killed->Finish();
    channelMutex.Give();
    EXPECT_EQ(3u, ReadRegistryDword("WriteVersion", HKEY_CURRENT_USER, codecKey));

    const ChildResult next = Host(L"update \"" + song + L"\"");
    EXPECT_EQ(0u, next.exitCode) << next.output;
    EXPECT_EQ(0u, next.output.find("swxhost: put back the codec settings that a run which did not "
                                   "end (process "))
        << next.output;
    EXPECT_EQ(users, StoredValueText(codecKey, "WriteVersion"));
    EXPECT_EQ("missing",
              StoredValueText("Software\\Corvantis\\Sonarwell\\swxhost", "CodecSettingsToPutBack"));
    EXPECT_EQ(std::string::npos, Host(L"update \"" + song + L"\"").output.find("put back"))
        << "once only";
}

TEST_F(BatchCommands, HelpIsAskedForInEveryUsualWay) {
    for (const wchar_t* asked : {L"--help", L"-h", L"help"}) {
        const ChildResult run = Host(asked);
        EXPECT_EQ(0u, run.exitCode) << Utf8FromWide(asked);
        EXPECT_EQ(0u, run.output.find("usage: swxhost COMMAND")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("  swxhost update [OPTIONS] FILE|FOLDER..."))
            << run.output;
    }
    for (const wchar_t* asked : {L"help update", L"update --help", L"update -r -h"}) {
        const ChildResult run = Host(asked);
        EXPECT_EQ(0u, run.exitCode) << Utf8FromWide(asked);
        EXPECT_EQ(0u, run.output.find("usage: swxhost update [OPTIONS] FILE|FOLDER...\n"))
            << run.output;
        EXPECT_NE(std::string::npos, run.output.find("--id3v1 keep|add|drop")) << run.output;
    }
    EXPECT_EQ(2u, Host(L"help nonsense").exitCode);
    EXPECT_EQ(2u, Host(L"nonsense").exitCode);
}
} // namespace
