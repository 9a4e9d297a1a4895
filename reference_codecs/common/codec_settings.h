#pragma once

#include "reference_codecs/tags/write_settings.h"

// How the codec writes, from the REG_DWORD values under HKEY_CURRENT_USER and the host's "ID3"
// settings key path:
// "WriteVersion" 3 or 4 (default 4), "WriteID3v1" 0 keep, 1 add, 2 drop (default 0), "Padding" in
// bytes (unset: the size rule), "KeepFileTime" 0 or 1 (default 0).
struct CodecSettings {
    tags::WriteSettings write;
    bool keepFileTime = false;
};

CodecSettings ReadCodecSettings();
