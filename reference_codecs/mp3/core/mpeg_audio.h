#pragma once

#include "reference_codecs/tags/byte_source.h"

#include <cstdint>

namespace mp3 {

struct MpegHeader {
    int version = 0; // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;   // 1, 2, 3
    int bitrateKbps = 0;
    int sampleRate = 0;
    int channels = 0;
    int frameLength = 0; // bytes, header included
    int samplesPerFrame = 0;
};

// The 4-byte frame header at p; false for anything that is not a usable header (bad sync,
// reserved version, layer, bit rate or sample rate, free-format bit rate).
bool ParseMpegHeader(const uint8_t* p, MpegHeader& header);

// The numbers a codec reports about the audio. Duration and frame count come from a Xing/Info
// or VBRI header in the first frame when there is one; otherwise they are estimated from the
// audio's size and the first frame's bit rate, as for constant bit rate.
struct AudioInfo {
    uint64_t firstFrame = 0; // offset of the first frame in the file
    int sampleRate = 0;
    int bitrateKbps = 0; // average
    int channels = 0;
    uint32_t durationMs = 0;
    uint32_t frameCount = 0;
    bool fromVbrHeader = false;
};

// Looks for the first frame in [from, end): a valid header whose following frame is also valid
// (same version, layer and sample rate) or that ends exactly at end. Junk before it is skipped,
// up to maxAudioSearch bytes.
constexpr uint64_t maxAudioSearch = 1u << 20;
bool FindAudio(tags::ByteSource& source, uint64_t from, uint64_t end, AudioInfo& info);

} // namespace mp3
