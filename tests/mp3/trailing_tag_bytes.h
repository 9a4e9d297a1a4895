#pragma once

// Hand-made APE tags and Lyrics3 blocks for the codec's tests, built field by field.

#include "mp3/mp3_bytes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mp3test {

inline Bytes LittleEndian32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

struct ApeEntry {
    std::string key;
    Bytes value;
    uint32_t type = 0; // 0 text, 1 binary, 2 locator
};

// An APE tag of version 2000 or 1000 (which has no header and no item types).
inline Bytes ApeTag(const std::vector<ApeEntry>& entries, bool withHeader = true,
                    uint32_t version = 2000) {
    Bytes items;
    for (const ApeEntry& e : entries) {
        items = items + LittleEndian32(uint32_t(e.value.size())) + LittleEndian32(e.type << 1) +
                B(e.key) + Bytes{0} + e.value;
    }
    const uint32_t size = uint32_t(items.size() + 32);
    const uint32_t count = uint32_t(entries.size());
    const uint32_t flags = withHeader ? 0x80000000u : 0;
    auto frame = [&](uint32_t extra) {
        return B("APETAGEX") + LittleEndian32(version) + LittleEndian32(size) +
               LittleEndian32(count) + LittleEndian32(flags | extra) + Bytes(8, 0);
    };
    return (withHeader ? frame(0x20000000u) : Bytes()) + items + frame(0);
}

// A Lyrics3v2 block around field bytes, its size counted as the format says.
inline Bytes Lyrics3v2Block(const Bytes& fields) {
    const Bytes block = B("LYRICSBEGIN") + fields;
    char total[7];
    std::snprintf(total, sizeof total, "%06u", unsigned(block.size()));
    return block + B(total) + B("LYRICS200");
}

// A Lyrics3v2 block of (id, data) fields.
inline Bytes Lyrics3v2(const std::vector<std::pair<std::string, std::string>>& fields) {
    Bytes bytes;
    for (const auto& [id, data] : fields) {
        char size[6];
        std::snprintf(size, sizeof size, "%05u", unsigned(data.size()));
        bytes = bytes + B(id) + B(size) + B(data);
    }
    return Lyrics3v2Block(bytes);
}

inline Bytes Lyrics3v1(const std::string& lyrics) {
    return B("LYRICSBEGIN") + B(lyrics) + B("LYRICSEND");
}

} // namespace mp3test
