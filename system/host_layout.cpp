#include "system/host_layout.h"

#include <cstring>

#include "system/install_folder.h"
#include "system/path_text.h"
#include "system/text_helpers.h"

namespace {
const char* const settingsKeyPath = "Software\\corvantis\\sonarwell\\";

void Append(char* out, const char* tail) {
    const std::size_t length = std::strlen(out);
    CopyBounded(out + length, tail, pathBufferSize - length);
}

void InstallFolderWith(char* out, bool fromRegistry, const char* tail) {
    GetInstallFolder(out, fromRegistry);
    Append(out, tail);
}

void UserFileWith(char* out, bool fromRegistry, const char* suffix) {
    GetUserFileStem(out, fromRegistry);
    Append(out, suffix);
}

void AlbumsFileWith(char* out, bool fromRegistry, const char* name) {
    GetUserAlbumsFolder(out, fromRegistry);
    Append(out, name);
}
} // namespace

void GetUserNameOrDefault(char* out, UserNameQuery query) {
    DWORD size = pathBufferSize;
    if (!query(out, &size)) {
        CopyBounded(out, "defuser", pathBufferSize);
    }
}

void GetUserFileStem(char* out, bool fromRegistry) {
    char user[pathBufferSize];
    GetUserNameOrDefault(user);
    InstallFolderWith(out, fromRegistry, user);
}

void GetUserVkrPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".vkr");
}

void GetUserVknPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".vkn");
}

void GetUserZltPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".zlt");
}

void GetUserZlrPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".zlr");
}

void GetPreviouslyPlayedPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".Previously Played");
}

void GetEnquedPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".Enqued");
}

void GetPriorityEnquedPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".PriorityEnqued");
}

void GetPlaylistPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".Playlist.m3u");
}

void GetAddToEditorPath(char* out, bool fromRegistry) {
    UserFileWith(out, fromRegistry, ".AddToEditor");
}

void GetUserAlbumsFolder(char* out, bool fromRegistry) {
    char user[pathBufferSize];
    GetUserNameOrDefault(user);
    InstallFolderWith(out, fromRegistry, "Albums\\");
    Append(out, user);
    Append(out, "\\");
}

void GetAlbumsBinPath(char* out, bool fromRegistry) {
    AlbumsFileWith(out, fromRegistry, "Albums.bin");
}

void GetAlbumAddToEditorPath(char* out, bool fromRegistry) {
    AlbumsFileWith(out, fromRegistry, "Album.AddToEditor");
}

void GetSoundOutputsFolder(char* out, bool fromRegistry) {
    InstallFolderWith(out, fromRegistry, "SoundOutputs\\");
}

void GetSkinsFolder(char* out, bool fromRegistry) {
    InstallFolderWith(out, fromRegistry, "Skins\\");
}

void GetVisualOutputsFolder(char* out, bool fromRegistry) {
    InstallFolderWith(out, fromRegistry, "Visual Outputs\\");
}

void GetDspFolder(char* out, bool fromRegistry) {
    InstallFolderWith(out, fromRegistry, "DSP\\");
}

void GetCompressionFolder(char* out) {
    InstallFolderWith(out, false, "Compression\\");
}

void GetCompressionSkinFolder(char* out) {
    InstallFolderWith(out, false, "Compression\\Skin\\");
}

void GetAddThisPath(char* out) {
    InstallFolderWith(out, false, "AddThis.Bin");
}

void GetAddThisOutputToPath(char* out) {
    InstallFolderWith(out, false, "AddThisOuputTo.Bin");
}

void GetDelayedCddbPath(char* out) {
    InstallFolderWith(out, false, "DelayedCDDB.Bin");
}

void GetConverterLogPath(char* out) {
    InstallFolderWith(out, false, "Transcoder.log");
}

void GetCreatingCdPath(char* out) {
    InstallFolderWith(out, false, "CreatingCD.bin");
}

void GetDspEffectsFolder(char* out) {
    InstallFolderWith(out, false, "DSPEffects\\");
}

void GetUsingDspsPath(char* out) {
    GetDspEffectsFolder(out);
    Append(out, "UsingDSPs.bin");
}

void GetSettingsKeyPath(const char* name, char* out) {
    CopyBounded(out, settingsKeyPath, pathBufferSize);
    Append(out, name);
}

void GetSkinKeyPath(char* out) {
    CopyBounded(out, "Software\\corvantis\\sonarwell\\skin", pathBufferSize);
}

void GetCharReplaceKeyPath(char* out) {
    CopyBounded(out, "Software\\corvantis\\sonarwell\\DiscReader\\CharReplace", pathBufferSize);
}
