#pragma once

#include <cstdint>

namespace tags {

// How the codecs write tags, from the settings key: the ID3v2 version, whether an ID3v1 tag is
// created or dropped, and the padding a rewrite gets and an in-place write keeps at most.
struct WriteSettings {
    int version = 4;
    bool writeId3v1 = false;
    bool dropId3v1 = false; // a write leaves no ID3v1 tag, also where the file had one
    int64_t padding = -1;   // bytes; negative: the size rule
};

} // namespace tags
