#include "system/host_layout.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "system/path_text.h"

namespace {
// The test program's folder stands in for the host's; taken from the executable path, the
// install folder is upper-case.
std::string ExpectedInstallFolder() {
    char exe[pathBufferSize];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string folder = exe;
    folder.erase(folder.rfind('\\') + 1);
    return UpperCase(folder);
}

std::string UserName() {
    char name[pathBufferSize];
    DWORD size = sizeof name;
    EXPECT_TRUE(GetUserNameA(name, &size));
    return name;
}

std::string Get(void (*getter)(char*, bool), bool fromRegistry = false) {
    char out[pathBufferSize];
    std::memset(out, 'Z', sizeof out);
    getter(out, fromRegistry);
    return out;
}

std::string Get(void (*getter)(char*)) {
    char out[pathBufferSize];
    std::memset(out, 'Z', sizeof out);
    getter(out);
    return out;
}
} // namespace

TEST(HostLayout, PerUserFilesAreTheInstallFolderThenTheUserNameInItsOwnCase) {
    const std::string user = UserName();
    ASSERT_FALSE(user.empty());
    const std::string stem = ExpectedInstallFolder() + user;
    const std::string albums = ExpectedInstallFolder() + "Albums\\" + user + "\\";
    const struct {
        void (*getter)(char*, bool);
        std::string expected;
    } cases[] = {
        {GetUserFileStem, stem},
        {GetUserVkrPath, stem + ".vkr"},
        {GetUserVknPath, stem + ".vkn"},
        {GetUserZltPath, stem + ".zlt"},
        {GetUserZlrPath, stem + ".zlr"},
        {GetPreviouslyPlayedPath, stem + ".Previously Played"},
        {GetEnquedPath, stem + ".Enqued"},
        {GetPriorityEnquedPath, stem + ".PriorityEnqued"},
        {GetPlaylistPath, stem + ".Playlist.m3u"},
        {GetAddToEditorPath, stem + ".AddToEditor"},
        {GetUserAlbumsFolder, albums},
        {GetAlbumsBinPath, albums + "Albums.bin"},
        {GetAlbumAddToEditorPath, albums + "Album.AddToEditor"},
        {GetSoundOutputsFolder, ExpectedInstallFolder() + "SoundOutputs\\"},
        {GetSkinsFolder, ExpectedInstallFolder() + "Skins\\"},
        {GetVisualOutputsFolder, ExpectedInstallFolder() + "Visual Outputs\\"},
        {GetDspFolder, ExpectedInstallFolder() + "DSP\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Get(c.getter, false));
        EXPECT_EQ(c.expected, Get(c.getter, true)) << "the cached install folder serves both";
    }
}

TEST(HostLayout, ConverterFoldersAndFiles) {
    const std::string install = ExpectedInstallFolder();
    const struct {
        void (*getter)(char*);
        std::string expected;
    } cases[] = {
        {GetCompressionFolder, install + "Compression\\"},
        {GetCompressionSkinFolder, install + "Compression\\Skin\\"},
        {GetAddThisPath, install + "AddThis.Bin"},
        {GetAddThisOutputToPath, install + "AddThisOuputTo.Bin"},
        {GetDelayedCddbPath, install + "DelayedCDDB.Bin"},
        {GetConverterLogPath, install + "Transcoder.log"},
        {GetCreatingCdPath, install + "CreatingCD.bin"},
        {GetDspEffectsFolder, install + "DSPEffects\\"},
        {GetUsingDspsPath, install + "DSPEffects\\UsingDSPs.bin"},
        {GetSkinKeyPath, "Software\\corvantis\\sonarwell\\skin"},
        {GetCharReplaceKeyPath, "Software\\corvantis\\sonarwell\\DiscReader\\CharReplace"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Get(c.getter));
    }
}

TEST(HostLayout, SettingsKeyPathAppendsTheName) {
    char out[pathBufferSize];
    GetSettingsKeyPath("", out);
    EXPECT_STREQ("Software\\corvantis\\sonarwell\\", out);
    GetSettingsKeyPath("Converter\\Last", out);
    EXPECT_STREQ("Software\\corvantis\\sonarwell\\Converter\\Last", out);
}

namespace {
DWORD offeredSize = 0;

BOOL WINAPI FailingUserName(LPSTR name, LPDWORD size) {
    offeredSize = *size;
    name[0] = 'x';
    *size = 300;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}
} // namespace

TEST(HostLayout, UserNameFallsBackToDefuser) {
    char out[pathBufferSize];
    GetUserNameOrDefault(out, FailingUserName);
    EXPECT_STREQ("defuser", out);
    EXPECT_EQ(260u, offeredSize);
    GetUserNameOrDefault(out);
    EXPECT_EQ(UserName(), out);
}
