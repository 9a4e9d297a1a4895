// swxhost settings: where the suite looks, as this process sees it.
#include <string>
#include <vector>

#include "host/host_command.h"
#include "host/host_output.h"
#include "system/host_layout.h"
#include "system/install_folder.h"
#include "system/path_text.h"
#include "system/registry_settings.h"

namespace {

// A getter is told no buffer size, so whoever calls one must pass room for pathBufferSize
// characters, as Settings does.
typedef void (*FlagGetter)(char* out, bool fromRegistry);
typedef void (*PlainGetter)(char* out);

// Pairs the name printed before the colon with the getter that supplies the value after it.
struct FlagLine {
    const char* name;
    FlagGetter getter;
};

struct PlainLine {
    const char* name;
    PlainGetter getter;
};

// The install folder first: whichever source answers it first serves the whole process.
const FlagLine flagLines[] = {
    {"InstallFolder", GetInstallFolder},
    {"PlayerFolder", GetPlayerFolder},
    {"CodecFolder", GetCodecFolder},
    {"UserFileStem", GetUserFileStem},
    {"UserVkrPath", GetUserVkrPath},
    {"UserVknPath", GetUserVknPath},
    {"UserZltPath", GetUserZltPath},
    {"UserZlrPath", GetUserZlrPath},
    {"PreviouslyPlayedPath", GetPreviouslyPlayedPath},
    {"EnquedPath", GetEnquedPath},
    {"PriorityEnquedPath", GetPriorityEnquedPath},
    {"PlaylistPath", GetPlaylistPath},
    {"AddToEditorPath", GetAddToEditorPath},
    {"UserAlbumsFolder", GetUserAlbumsFolder},
    {"AlbumsBinPath", GetAlbumsBinPath},
    {"AlbumAddToEditorPath", GetAlbumAddToEditorPath},
    {"SoundOutputsFolder", GetSoundOutputsFolder},
    {"SkinsFolder", GetSkinsFolder},
    {"VisualOutputsFolder", GetVisualOutputsFolder},
    {"DspFolder", GetDspFolder},
};

// Printed after flagLines, so GetInstallFolder has already been called with the chosen flag before
// any of these runs; they take no flag of their own.
const PlainLine plainLines[] = {
    {"CompressionFolder", GetCompressionFolder},
    {"CompressionSkinFolder", GetCompressionSkinFolder},
    {"AddThisPath", GetAddThisPath},
    {"AddThisOutputToPath", GetAddThisOutputToPath},
    {"DelayedCddbPath", GetDelayedCddbPath},
    {"ConverterLogPath", GetConverterLogPath},
    {"CreatingCdPath", GetCreatingCdPath},
    {"DspEffectsFolder", GetDspEffectsFolder},
    {"UsingDspsPath", GetUsingDspsPath},
    {"SkinKeyPath", GetSkinKeyPath},
    {"CharReplaceKeyPath", GetCharReplaceKeyPath},
};

// Returns 2 for arguments it does not take, which makes main print this command's help on stderr.
int Settings(const std::vector<std::wstring>& arguments) {
    // The word must match exactly: no argument gives false and goes on, "registry" gives true, and
    // "Registry" ends with 2.
    const bool fromRegistry = arguments.size() == 1 && arguments[0] == L"registry";
    if (arguments.size() > 1 || (arguments.size() == 1 && !fromRegistry)) {
        return 2;
    }
    // One buffer serves all the lines, so each value has to be printed before the next getter
    // overwrites it.
    char text[pathBufferSize];
    for (const FlagLine& line : flagLines) {
        line.getter(text, fromRegistry);
        PrintAnsi(HostStream::out, "%s: %s\n", line.name, text);
    }
    for (const PlainLine& line : plainLines) {
        line.getter(text);
        PrintAnsi(HostStream::out, "%s: %s\n", line.name, text);
    }
    GetSettingsKeyPath("", text);
    PrintAnsi(HostStream::out, "SettingsKeyPath: %s\n", text);
    // The hive is fixed text because hostSettingsKey holds only the path below it.
    PrintAnsi(HostStream::out, "HostSettingsKey: HKEY_CURRENT_USER\\%s\n", hostSettingsKey);
    GetUserNameOrDefault(text);
    PrintAnsi(HostStream::out, "UserName: %s\n", text);
    return 0;
}

// The command table keeps this object's address, so it must live as long as the process.
const HostCommand settingsCommand = {
    "settings", "[registry]",
    "prints the host layout as NAME: VALUE lines; with registry the install folder is taken "
    "from \"InstalledTo\"",
    "", Settings};
// Constructed during static initialisation, which enters the command in the table before main
// looks it up.
const HostCommandRegistration settingsRegistration(settingsCommand);
} // namespace
