#pragma once

#include <cstdint>

namespace tags {

// How the codecs write tags, from the settings key: the ID3v2 version, whether an ID3v1 tag is
// created, and the padding a rewrite gets and an in-place write keeps at most.
struct WriteSettings {
    int version = 4;
    bool writeId3v1 = false;
    int64_t padding = -1; // bytes; negative: the size rule
};

} // namespace tags
