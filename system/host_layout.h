#pragma once

#include <windows.h>

#include "system/path_text.h"

// Where the host suite keeps its folders, per-user files and settings keys. Each getter writes
// into a 260-byte out buffer; nothing is checked or created. Folders end with a backslash. The
// install folder comes from GetInstallFolder(out, fromRegistry); the converter getters always
// ask for the executable's folder (the install folder cache may already hold another answer).

// The source of the user name; GetUserNameA outside tests.
typedef BOOL(WINAPI* UserNameQuery)(LPSTR name, LPDWORD size);
// The name of the user the process runs as, or "defuser" when query fails (also when the name
// does not fit in 260 bytes).
void GetUserNameOrDefault(PathBuffer& out, UserNameQuery query = GetUserNameA);

// Per-user files lie in the install folder, their names beginning with the user name.
void GetUserFileStem(char* out, bool fromRegistry);
void GetUserVkrPath(char* out, bool fromRegistry);
void GetUserVknPath(char* out, bool fromRegistry);
void GetUserZltPath(char* out, bool fromRegistry);
void GetUserZlrPath(char* out, bool fromRegistry);
void GetPreviouslyPlayedPath(char* out, bool fromRegistry);
void GetEnquedPath(char* out, bool fromRegistry);
void GetPriorityEnquedPath(char* out, bool fromRegistry);
void GetPlaylistPath(char* out, bool fromRegistry);
void GetAddToEditorPath(char* out, bool fromRegistry);
// Install folder + "Albums\" + user name + "\", and two files in it.
void GetUserAlbumsFolder(char* out, bool fromRegistry);
void GetAlbumsBinPath(char* out, bool fromRegistry);
void GetAlbumAddToEditorPath(char* out, bool fromRegistry);

// Player plug-in folders.
void GetSoundOutputsFolder(char* out, bool fromRegistry);
void GetSkinsFolder(char* out, bool fromRegistry);
void GetVisualOutputsFolder(char* out, bool fromRegistry);
void GetDspFolder(char* out, bool fromRegistry);

// Converter folders and files.
void GetCompressionFolder(char* out);
void GetCompressionSkinFolder(char* out);
void GetAddThisPath(char* out);
void GetAddThisOutputToPath(char* out);
void GetDelayedCddbPath(char* out);
void GetConverterLogPath(char* out);
void GetCreatingCdPath(char* out);
void GetDspEffectsFolder(char* out);
void GetUsingDspsPath(char* out);

// Key paths below a root of the caller's choice.
void GetSettingsKeyPath(const char* name, char* out);
void GetSkinKeyPath(char* out);
void GetCharReplaceKeyPath(char* out);
