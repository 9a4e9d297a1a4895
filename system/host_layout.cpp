/*
 * Builds the paths and registry key paths of the host suite by appending fixed names to a base.
 * File paths start from GetInstallFolder; the per-user ones add the user name, either directly as
 * the start of a file name or as a folder below "Albums\". The public getters view the caller's
 * pointer as a PathBuffer through AsPathBuffer and pass it to small helpers, which fill it from
 * left to right. The base must therefore be written before anything is appended, and the caller's
 * buffer must really hold 260 bytes.
 */
#include "system/host_layout.h"

#include <cstring>

#include "system/install_folder.h"
#include "system/path_text.h"
#include "system/text_helpers.h"

namespace {
// Ends with a backslash because GetSettingsKeyPath appends the name directly. The skin and
// CharReplace getters spell out the same beginning, so a change here has to be repeated there.
const char* const settingsKeyPath = "Software\\corvantis\\sonarwell\\";

// out must already hold terminated text, since its length decides where the tail goes. The
// reference to the array type keeps sizeof at 260: after 20 characters, 240 bytes remain for the
// tail and its terminator.
void Append(PathBuffer& out, const char* tail) {
    const std::size_t length = std::strlen(out);
    CopyBounded(out + length, tail, sizeof out - length);
}

// No separator is added, so this relies on the install folder ending with a backslash.
void InstallFolderWith(PathBuffer& out, bool fromRegistry, const char* tail) {
    GetInstallFolder(out, fromRegistry);
    Append(out, tail);
}

// The suffix brings its own dot, as the stem ends with the bare user name.
void UserFileWith(PathBuffer& out, bool fromRegistry, const char* suffix) {
    GetUserFileStem(out, fromRegistry);
    Append(out, suffix);
}

// For per-user files inside the albums folder; unlike UserFileWith, the user name is a folder here
// and not part of the file name.
void AlbumsFileWith(PathBuffer& out, bool fromRegistry, const char* name) {
    GetUserAlbumsFolder(out, fromRegistry);
    Append(out, name);
}
} // namespace

void GetUserNameOrDefault(PathBuffer& out, UserNameQuery query) {
    // size goes in as the capacity of the buffer, terminator included. Whatever a failed query
    // left in out is overwritten by the default.
    DWORD size = sizeof out;
    if (!query(out, &size)) {
        CopyBounded(out, "defuser", sizeof out);
    }
}

void GetUserFileStem(char* out, bool fromRegistry) {
    // The name needs a buffer of its own because out receives the install folder first. With
    // "C:\Host\" and the user "defuser" the stem is "C:\Host\defuser", and GetUserVkrPath makes it
    // "C:\Host\defuser.vkr".
    char user[pathBufferSize];
    GetUserNameOrDefault(user);
    InstallFolderWith(AsPathBuffer(out), fromRegistry, user);
}

void GetUserVkrPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".vkr");
}

void GetUserVknPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".vkn");
}

void GetUserZltPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".zlt");
}

void GetUserZlrPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".zlr");
}

void GetPreviouslyPlayedPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".Previously Played");
}

void GetEnquedPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".Enqued");
}

void GetPriorityEnquedPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".PriorityEnqued");
}

void GetPlaylistPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".Playlist.m3u");
}

void GetAddToEditorPath(char* out, bool fromRegistry) {
    UserFileWith(AsPathBuffer(out), fromRegistry, ".AddToEditor");
}

void GetUserAlbumsFolder(char* out, bool fromRegistry) {
    char user[pathBufferSize];
    GetUserNameOrDefault(user);
    PathBuffer& folder = AsPathBuffer(out);
    // Gives "C:\Host\Albums\defuser\" for the same user. The final backslash is required by
    // AlbumsFileWith, which appends file names directly.
    InstallFolderWith(folder, fromRegistry, "Albums\\");
    Append(folder, user);
    Append(folder, "\\");
}

void GetAlbumsBinPath(char* out, bool fromRegistry) {
    AlbumsFileWith(AsPathBuffer(out), fromRegistry, "Albums.bin");
}

void GetAlbumAddToEditorPath(char* out, bool fromRegistry) {
    AlbumsFileWith(AsPathBuffer(out), fromRegistry, "Album.AddToEditor");
}

void GetSoundOutputsFolder(char* out, bool fromRegistry) {
    InstallFolderWith(AsPathBuffer(out), fromRegistry, "SoundOutputs\\");
}

void GetSkinsFolder(char* out, bool fromRegistry) {
    InstallFolderWith(AsPathBuffer(out), fromRegistry, "Skins\\");
}

void GetVisualOutputsFolder(char* out, bool fromRegistry) {
    InstallFolderWith(AsPathBuffer(out), fromRegistry, "Visual Outputs\\");
}

void GetDspFolder(char* out, bool fromRegistry) {
    InstallFolderWith(AsPathBuffer(out), fromRegistry, "DSP\\");
}

void GetCompressionFolder(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "Compression\\");
}

void GetCompressionSkinFolder(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "Compression\\Skin\\");
}

void GetAddThisPath(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "AddThis.Bin");
}

void GetAddThisOutputToPath(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "AddThisOuputTo.Bin");
}

void GetDelayedCddbPath(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "DelayedCDDB.Bin");
}

void GetConverterLogPath(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "Transcoder.log");
}

void GetCreatingCdPath(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "CreatingCD.bin");
}

void GetDspEffectsFolder(char* out) {
    InstallFolderWith(AsPathBuffer(out), false, "DSPEffects\\");
}

void GetUsingDspsPath(char* out) {
    // Works in place: the folder getter leaves terminated text in out, and the file name is added
    // behind it.
    GetDspEffectsFolder(out);
    Append(AsPathBuffer(out), "UsingDSPs.bin");
}

void GetSettingsKeyPath(const char* name, char* out) {
    PathBuffer& path = AsPathBuffer(out);
    // Copying the prefix replaces the old contents of out, so the buffer needs no preparation. An
    // empty name leaves the prefix with its final backslash.
    CopyBounded(path, settingsKeyPath, sizeof path);
    Append(path, name);
}

void GetSkinKeyPath(char* out) {
    // out is a plain pointer here, so the size comes from the type; sizeof out would give only the
    // size of a pointer.
    CopyBounded(out, "Software\\corvantis\\sonarwell\\skin", sizeof(PathBuffer));
}

void GetCharReplaceKeyPath(char* out) {
    CopyBounded(out, "Software\\corvantis\\sonarwell\\DiscReader\\CharReplace", sizeof(PathBuffer));
}
