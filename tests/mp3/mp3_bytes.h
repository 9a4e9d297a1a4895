#pragma once

// Hand-made MPEG audio for the MP3 codec's tests, beside the tags of tags/tag_bytes.h.

#include "tags/tag_bytes.h"

#include <cstddef>
#include <cstdint>

namespace mp3test {

using namespace tagtest;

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

} // namespace mp3test
