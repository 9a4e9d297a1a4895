#pragma once

#include "system/path_text.h"

// The install folder of the host suite, ending with a backslash. The first non-empty result is
// cached for the process and returned by every later call, whatever its fromRegistry flag.
// fromRegistry reads "InstalledTo" from the host's settings key; otherwise the folder of the
// process's executable is used, upper-cased.
void GetInstallFolder(char* out, bool fromRegistry);
// Install folder + "Playdeck\".
void GetPlayerFolder(char* out, bool fromRegistry);
// Install folder + "Playdeck\Input\", where the input codecs live.
void GetCodecFolder(char* out, bool fromRegistry);

// Turns the executable's full path in text into the install folder: the
// upper-cased folder part without a leading double quote, or the default install folder when the
// path is empty or lies below a "SOURCE CODE" folder (a development checkout).
void InstallFolderFromExecutablePath(PathBuffer& text);
