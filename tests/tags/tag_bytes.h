#pragma once

// Hand-made tags for the tag layer's tests and the codecs' tests, built field by field: ID3v2
// tags and frames, ID3v1, APE tags, Lyrics3 blocks, Vorbis comments and picture records.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tagtest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes BigEndian32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes LittleEndian32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Bytes 0 to 255 in order.
inline Bytes AllByteValues() {
    Bytes all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(uint8_t(i));
    }
    return all;
}

inline Bytes Syncsafe(uint32_t v) {
    return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F),
            uint8_t(v & 0x7F)};
}

inline Bytes TagHeader(int major, uint8_t flags, uint32_t size) {
    return B("ID3") + Bytes{uint8_t(major), 0, flags} + Syncsafe(size);
}

inline Bytes Frame22(const std::string& id, const Bytes& body) {
    const Bytes size = BigEndian32(uint32_t(body.size()));
    return B(id) + Bytes(size.begin() + 1, size.end()) + body;
}

inline Bytes Frame23(const std::string& id, const Bytes& body, uint8_t format = 0) {
    return B(id) + BigEndian32(uint32_t(body.size())) + Bytes{0, format} + body;
}

inline Bytes Frame24(const std::string& id, const Bytes& body, uint8_t format = 0) {
    return B(id) + Syncsafe(uint32_t(body.size())) + Bytes{0, format} + body;
}

// A tag header in front of a body given whole (extended header, frames, footer included).
inline Bytes Wrap(int major, uint8_t flags, const Bytes& body, std::size_t footer = 0) {
    return TagHeader(major, flags, uint32_t(body.size() - footer)) + body;
}

// A tag of the given version around frames, with padding zeros after them.
inline Bytes Tag(int major, const std::vector<Bytes>& frames, uint32_t padding = 0,
                 uint8_t flags = 0) {
    Bytes body;
    for (const Bytes& f : frames) {
        body = body + f;
    }
    body.resize(body.size() + padding, 0);
    return TagHeader(major, flags, uint32_t(body.size())) + body;
}

// Latin-1 text frame body.
inline Bytes Latin1Text(const std::string& text) {
    return Bytes{0} + B(text);
}

// A 128-byte ID3v1.1 tag.
inline Bytes Id3v1(const std::string& title, const std::string& artist, const std::string& year,
                   uint8_t track, uint8_t genre) {
    Bytes tag = B("TAG");
    tag.resize(128, 0);
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    std::copy(artist.begin(), artist.end(), tag.begin() + 33);
    std::copy(year.begin(), year.end(), tag.begin() + 93);
    tag[126] = track;
    tag[127] = genre;
    return tag;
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

// An APEv2 tag with one text item, with or without its 32-byte header.
inline Bytes Ape(bool withHeader) {
    return ApeTag({{"Title", B("hello")}}, withHeader);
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

// A Vorbis comment packet: vendor, then the fields, lengths little-endian.
inline Bytes Comments(const std::string& vendor, const std::vector<std::string>& fields) {
    Bytes b = LittleEndian32(uint32_t(vendor.size())) + B(vendor) +
              LittleEndian32(uint32_t(fields.size()));
    for (const std::string& f : fields) {
        b = b + LittleEndian32(uint32_t(f.size())) + B(f);
    }
    return b;
}

// A picture record as FLAC's PICTURE block and the Vorbis comment METADATA_BLOCK_PICTURE hold it.
inline Bytes PictureBody(uint32_t type, const std::string& mime, const std::string& desc,
                         const Bytes& data, uint32_t width = 0, uint32_t height = 0) {
    return BigEndian32(type) + BigEndian32(uint32_t(mime.size())) + B(mime) +
           BigEndian32(uint32_t(desc.size())) + B(desc) + BigEndian32(width) + BigEndian32(height) +
           BigEndian32(24) + BigEndian32(0) + BigEndian32(uint32_t(data.size())) + data;
}

} // namespace tagtest
