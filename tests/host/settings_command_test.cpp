// swxhost settings, run from a scratch install tree.
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_install.h"
#include "support/temporary_registry_value.h"

namespace {
// size goes in as the buffer's capacity, and 260 leaves room for the longest Windows user name,
// 256 characters, and its NUL. The returned string ends at that NUL.
std::string UserName() {
    char name[260];
    DWORD size = sizeof name;
    EXPECT_TRUE(GetUserNameA(name, &size));
    return name;
}

// Builds the whole output as one string, so a changed line order fails a test just as a wrong path
// does. install must end in a backslash because names are appended to it directly:
// "C:\Other\Place\" and user "Ann" give "C:\Other\Place\Ann.vkr" for UserVkrPath.
std::string ExpectedLayout(const std::string& install) {
    const std::string user = UserName();
    const std::string stem = install + user;
    // The user name is a folder of its own here, while in stem it is the start of a file name.
    const std::string albums = install + "Albums\\" + user + "\\";
    return "InstallFolder: " + install + "\n" + "PlayerFolder: " + install + "Playdeck\\\n" +
           "CodecFolder: " + install + "Playdeck\\Input\\\n" + "UserFileStem: " + stem + "\n" +
           "UserVkrPath: " + stem + ".vkr\n" + "UserVknPath: " + stem + ".vkn\n" +
           "UserZltPath: " + stem + ".zlt\n" + "UserZlrPath: " + stem + ".zlr\n" +
           "PreviouslyPlayedPath: " + stem + ".Previously Played\n" + "EnquedPath: " + stem +
           ".Enqued\n" + "PriorityEnquedPath: " + stem + ".PriorityEnqued\n" +
           "PlaylistPath: " + stem + ".Playlist.m3u\n" + "AddToEditorPath: " + stem +
           ".AddToEditor\n" + "UserAlbumsFolder: " + albums + "\n" + "AlbumsBinPath: " + albums +
           "Albums.bin\n" + "AlbumAddToEditorPath: " + albums + "Album.AddToEditor\n" +
           "SoundOutputsFolder: " + install + "SoundOutputs\\\n" + "SkinsFolder: " + install +
           "Skins\\\n" + "VisualOutputsFolder: " + install + "Visual Outputs\\\n" +
           "DspFolder: " + install + "DSP\\\n" + "CompressionFolder: " + install +
           "Compression\\\n" + "CompressionSkinFolder: " + install + "Compression\\Skin\\\n" +
           "AddThisPath: " + install + "AddThis.Bin\n" + "AddThisOutputToPath: " + install +
           "AddThisOuputTo.Bin\n" + "DelayedCddbPath: " + install + "DelayedCDDB.Bin\n" +
           "ConverterLogPath: " + install + "Transcoder.log\n" + "CreatingCdPath: " + install +
           "CreatingCD.bin\n" + "DspEffectsFolder: " + install + "DSPEffects\\\n" +
           "UsingDspsPath: " + install + "DSPEffects\\UsingDSPs.bin\n" +
           "SkinKeyPath: Software\\corvantis\\sonarwell\\skin\n" +
           "CharReplaceKeyPath: Software\\corvantis\\sonarwell\\DiscReader\\CharReplace\n" +
           "SettingsKeyPath: Software\\corvantis\\sonarwell\\\n" +
           "HostSettingsKey: HKEY_CURRENT_USER\\Software\\Corvantis\\Sonarwell\n" +
           "UserName: " + user + "\n";
}
} // namespace

TEST(SettingsCommand, PrintsTheLayoutBelowTheUpperCasedExecutableFolder) {
    const ScratchInstall install({}, "Mixed Case");
    const ChildResult run = install.Host("settings");
    EXPECT_EQ(0u, run.exitCode);
    // Only the root is upper-cased; the folder names below it and the user name keep the case that
    // ExpectedLayout gives them.
    EXPECT_EQ(ExpectedLayout(UpperCase(install.root())), run.output);
}

// The registry's answer comes first and so serves the converter folders too.
TEST(SettingsCommand, RegistryInstallFolderServesEveryLine) {
    const ScratchInstall install({});
    const char folder[] = "C:\\Other\\Place";
    // sizeof folder counts the closing NUL, which belongs to the data of a REG_SZ value. The value
    // has to be in place before the host starts.
    const TemporaryRegistryValue installedTo("Software\\Corvantis\\Sonarwell", "InstalledTo",
                                             REG_SZ, folder, sizeof folder);
    const ChildResult run = install.Host("settings registry");
    EXPECT_EQ(0u, run.exitCode);
    // The stored folder has no closing backslash, yet the paths are expected with one, and in the
    // stored case rather than in upper case.
    EXPECT_EQ(ExpectedLayout("C:\\Other\\Place\\"), run.output);
}

TEST(SettingsCommand, UnknownArgumentPrintsUsage) {
    const ScratchInstall install({});
    const ChildResult run = install.Host("settings nonsense");
    EXPECT_EQ(2u, run.exitCode);
    // Only the usage line is looked for, so other text may stand around it.
    EXPECT_NE(std::string::npos, run.output.find("swxhost settings [registry]"));
}
