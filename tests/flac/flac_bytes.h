#pragma once

// Hand-made FLAC files for the codec's tests: metadata blocks built field by field in front of
// stand-in audio frames.

#include "mp3/mp3_bytes.h"
#include "mp3/mp3_scan.h"
#include "reference_codecs/flac/core/flac_file.h"

#include <utility>

namespace flactest {

using mp3test::Apply;
using tagtest::B;
using tagtest::BigEndian32;
using tagtest::Bytes;
using tagtest::Comments;
using tagtest::LittleEndian32;
using tagtest::operator+;
using tagtest::PictureBody;

inline Bytes StreamInfo(uint32_t rate = 44100, uint32_t channels = 2, uint32_t bits = 16,
                        uint64_t samples = 441000) {
    Bytes b = {0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0};
    b.push_back(uint8_t(rate >> 12));
    b.push_back(uint8_t(rate >> 4));
    b.push_back(uint8_t(((rate & 0x0F) << 4) | ((channels - 1) << 1) | ((bits - 1) >> 4)));
    b.push_back(uint8_t((((bits - 1) & 0x0F) << 4) | uint8_t((samples >> 32) & 0x0F)));
    b = b + BigEndian32(uint32_t(samples));
    b.resize(34, 0xAB); // the MD5 signature
    return b;
}

struct Block {
    uint8_t type;
    Bytes body;
};

// "fLaC", the blocks (the last one flagged unless lastFlag is false), then audio.
inline Bytes Metadata(const std::vector<Block>& blocks, bool lastFlag = true) {
    Bytes b = B("fLaC");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const uint32_t n = uint32_t(blocks[i].body.size());
        const bool last = lastFlag && i + 1 == blocks.size();
        b = b +
            Bytes{uint8_t((last ? 0x80 : 0) | blocks[i].type), uint8_t(n >> 16), uint8_t(n >> 8),
                  uint8_t(n)} +
            blocks[i].body;
    }
    return b;
}

// Bytes that start like a FLAC frame; every byte differs from its neighbours.
inline Bytes Audio(std::size_t size = 4000) {
    Bytes b = {0xFF, 0xF8};
    for (std::size_t i = 2; i < size; ++i) {
        b.push_back(uint8_t(i * 7 + 3));
    }
    return b;
}

inline bool Scan(const Bytes& file, flac::FlacScan& scan) {
    tags::MemorySource source(file);
    return flac::ScanFlac(source, scan);
}

} // namespace flactest
