#pragma once

#include "system/owned_handle.h"

// The plug-in's tag mode value in the host's settings key. The host reaches the plug-in only by
// loading it, so it keeps the name itself.
extern const char* const tagModeValueName;

// Loads Compression\swxtag.dll beside this program, as the converter finds its encoders. On
// failure it says why on stderr and the result holds no library.
LoadedLibrary LoadPlugin();
