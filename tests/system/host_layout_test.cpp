/*
 * Checks the getters that write the host's folder, file and registry key paths into a caller's
 * buffer. The expected values are rebuilt here from the executable path and the Windows user name,
 * and the Get overloads turn each getter's buffer into a string so that tables of function
 * pointers can be compared in a loop. The last test passes in a user name function that fails, to
 * reach the fallback name.
 */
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
    // The filler holds no zero byte, so the string ends where the getter itself put the
    // terminator.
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

// One getter of each way a path is put together; the rest differ from these in their literal
// names only.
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
        {GetUserAlbumsFolder, albums},
        {GetAlbumsBinPath, albums + "Albums.bin"},
        {GetSkinsFolder, ExpectedInstallFolder() + "Skins\\"},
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
        // The host's own spelling, which its files on disk carry.
        {GetAddThisOutputToPath, install + "AddThisOuputTo.Bin"},
        {GetUsingDspsPath, install + "DSPEffects\\UsingDSPs.bin"},
        {GetCharReplaceKeyPath, "Software\\corvantis\\sonarwell\\DiscReader\\CharReplace"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Get(c.getter));
    }
}

TEST(HostLayout, SettingsKeyPathAppendsTheName) {
    char out[pathBufferSize];
    // An empty name leaves the base key with its closing backslash, ready for a name to be
    // appended.
    GetSettingsKeyPath("", out);
    EXPECT_STREQ("Software\\corvantis\\sonarwell\\", out);
    GetSettingsKeyPath("Converter\\Last", out);
    EXPECT_STREQ("Software\\corvantis\\sonarwell\\Converter\\Last", out);
}

namespace {
// Kept at namespace scope because FailingUserName is passed as a plain function and has no other
// way to hand back the size it was given.
DWORD offeredSize = 0;

// Fails the way a too small buffer does, and also leaves a stray 'x' and a changed size behind.
// The fallback must therefore overwrite the buffer, not build on what is in it.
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
    // Without a second argument the real user name is used, so the result has to agree with
    // UserName.
    GetUserNameOrDefault(out);
    EXPECT_EQ(UserName(), out);
}
