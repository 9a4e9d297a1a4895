#pragma once

// Hand-made bytes for the codec's tests: tags, frames and MPEG audio built field by field.

#include <cstdint>
#include <string>
#include <vector>

namespace mp3test {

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

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo: 417-byte frames with a byte pattern of their
// own so that moved or damaged audio shows.
constexpr std::size_t mpegFrameLength = 417;
inline Bytes Audio(std::size_t frames) {
    Bytes audio;
    for (std::size_t f = 0; f < frames; ++f) {
        Bytes frame{0xFF, 0xFB, 0x90, 0x00};
        for (std::size_t i = 4; i < mpegFrameLength; ++i) {
            frame.push_back(uint8_t((f * 31 + i * 7) % 251));
        }
        audio = audio + frame;
    }
    return audio;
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

// An APEv2 tag with one text item, with or without its 32-byte header.
inline Bytes Ape(bool withHeader) {
    auto le = [](uint32_t v) {
        return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    const Bytes item = le(5) + le(0) + B("Title") + Bytes{0} + B("hello");
    const uint32_t size = uint32_t(item.size() + 32);
    const uint32_t flags = withHeader ? 0x80000000u : 0;
    const Bytes footer = B("APETAGEX") + le(2000) + le(size) + le(1) + le(flags) + Bytes(8, 0);
    const Bytes header =
        B("APETAGEX") + le(2000) + le(size) + le(1) + le(flags | 0x20000000u) + Bytes(8, 0);
    return (withHeader ? header : Bytes()) + item + footer;
}

} // namespace mp3test
