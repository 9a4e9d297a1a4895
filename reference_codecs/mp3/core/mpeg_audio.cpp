/*
 * Locates the first MPEG audio frame in a byte range and derives the stream's rate, channels,
 * duration and frame count. Candidate positions go through the header parser, and one is accepted
 * only when the frame length it yields leads to a matching header or exactly to the end of the
 * range. The totals then come from a Xing, Info or VBRI header in that frame, or else are
 * estimated from the byte count at the first frame's bit rate.
 */
#include "reference_codecs/mp3/core/mpeg_audio.h"

#include <cstring>
#include <vector>

namespace mp3 {

namespace {
// In kbit/s, indexed by family (0 for version 10, 1 for 20 and 25), layer - 1 and the header's bit
// rate index. Column 0 only keeps the index direct, since ParseMpegHeader rejects index 0.
const int bitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
const int sampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Bit rate and channels may differ between frames of one stream, so they are not compared.
bool SameStream(const MpegHeader& a, const MpegHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// Frames and bytes from a Xing/Info or VBRI header in the first frame, if it has one.
bool ReadVbrHeader(const uint8_t* frame, std::size_t size, const MpegHeader& h, uint32_t& frames,
                   uint32_t& bytes) {
    if (h.layer != 3) {
        return false;
    }
    // Size of the Layer III side information, which lies between the 4-byte frame header and a
    // Xing or Info header.
    std::size_t side;
    if (h.version == 10) {
        side = h.channels == 1 ? 17 : 32;
    } else {
        side = h.channels == 1 ? 9 : 17;
    }
    const std::size_t xing = 4 + side;
    // The 16 bytes cover the name, the flags and the two optional 4-byte fields, which are packed:
    // without a frame count, the byte count moves up into its place.
    if (xing + 16 <= size &&
        (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0)) {
        const uint32_t flags = tags::ReadBigEndian32(frame + xing + 4);
        std::size_t at = xing + 8;
        frames = 0;
        bytes = 0;
        if (flags & 1) {
            frames = tags::ReadBigEndian32(frame + at);
            at += 4;
        }
        if ((flags & 2) && at + 4 <= size) {
            bytes = tags::ReadBigEndian32(frame + at);
        }
        // A header without a frame count gives no duration, so the caller falls back to its
        // estimate.
        return frames != 0;
    }
    // VBRI sits at a fixed offset of 36, whatever the version and channel count.
    if (36 + 18 <= size && std::memcmp(frame + 36, "VBRI", 4) == 0) {
        bytes = tags::ReadBigEndian32(frame + 36 + 10);
        frames = tags::ReadBigEndian32(frame + 36 + 14);
        return frames != 0;
    }
    return false;
}
} // namespace

// Needs 4 readable bytes at p. On false, h may be partly filled.
bool ParseMpegHeader(const uint8_t* p, MpegHeader& h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Refuses reserved values and also bit rate index 0 (free format), which gives no rate to
    // compute a frame length from.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3) {
        return false;
    }
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    const int family = h.version == 10 ? 0 : 1;
    h.bitrateKbps = bitrates[family][h.layer - 1][bitrateIndex];
    h.sampleRate = sampleRates[h.version == 10 ? 0 : h.version == 20 ? 1 : 2][rateIndex];
    h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    const int padding = (p[2] >> 1) & 1;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.frameLength = (12 * h.bitrateKbps * 1000 / h.sampleRate + padding) * 4;
    } else {
        h.samplesPerFrame = (h.layer == 3 && h.version != 10) ? 576 : 1152;
        // At 128 kbit/s and 44100 Hz with 1152 samples, 144 * 128000 / 44100 gives 417 bytes, or
        // 418 with the padding bit.
        h.frameLength = h.samplesPerFrame / 8 * h.bitrateKbps * 1000 / h.sampleRate + padding;
    }
    return h.frameLength >= 4;
}

bool FindAudio(tags::ByteSource& source, uint64_t from, uint64_t end, AudioInfo& info) {
    info = AudioInfo();
    if (end <= from || end - from < 4) {
        return false;
    }
    // Bounds where a frame may start; the frame itself and the header after it may lie beyond.
    const uint64_t limit = end - from < maxAudioSearch ? end : from + maxAudioSearch;
    constexpr std::size_t chunkSize = 64 * 1024;
    std::vector<uint8_t> window;
    for (uint64_t base = from; base < limit; base += chunkSize) {
        const uint64_t stop = base + chunkSize < limit ? base + chunkSize : limit;
        // Three extra bytes let a header that starts on the chunk's last byte be parsed whole.
        const uint64_t readEnd = stop + 3 < end ? stop + 3 : end;
        window = tags::ReadBytes(source, base, std::size_t(readEnd - base));
        if (window.size() < 4) {
            return false;
        }
        for (std::size_t i = 0; base + i < stop && base + i + 4 <= readEnd; ++i) {
            MpegHeader h;
            if (window[i] != 0xFF || !ParseMpegHeader(&window[i], h)) {
                continue;
            }
            const uint64_t at = base + i;
            const uint64_t next = at + uint64_t(h.frameLength);
            if (next > end) {
                continue;
            }
            // Sync bits also turn up by chance in other data, so the next header has to agree.
            if (next + 4 <= end) {
                uint8_t bytes[4];
                MpegHeader following;
                if (!source.Read(next, bytes, 4) || !ParseMpegHeader(bytes, following) ||
                    !SameStream(h, following)) {
                    continue;
                }
            } else if (next != end) {
                continue;
            }
            info.firstFrame = at;
            info.sampleRate = h.sampleRate;
            info.channels = h.channels;
            info.bitrateKbps = h.bitrateKbps;
            const uint64_t audioBytes = end - at;
            std::vector<uint8_t> first = tags::ReadBytes(source, at, std::size_t(h.frameLength));
            uint32_t frames = 0, bytes = 0;
            if (!first.empty() && ReadVbrHeader(first.data(), first.size(), h, frames, bytes)) {
                info.fromVbrHeader = true;
                info.frameCount = frames;
                // 1000 frames of 1152 samples at 44100 Hz give 26122 ms.
                const uint64_t ms = uint64_t(frames) * h.samplesPerFrame * 1000 / h.sampleRate;
                info.durationMs = uint32_t(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : ms);
                const uint64_t dataBytes = bytes ? bytes : audioBytes;
                if (ms > 0) {
                    info.bitrateKbps = int(dataBytes * 8 / ms);
                }
            } else {
                // Bits divided by kbit/s are milliseconds: 1600000 bytes at 128 kbit/s last 100000
                // ms.
                const uint64_t ms = audioBytes * 8 / uint64_t(h.bitrateKbps);
                info.durationMs = uint32_t(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : ms);
                const uint64_t perFrame = uint64_t(h.samplesPerFrame) * h.bitrateKbps * 1000;
                // Adding half the divisor rounds to the nearest frame: those 1600000 bytes at
                // 44100 Hz and 1152 samples make 3828.125, so 3828.
                const uint64_t frameCount =
                    (audioBytes * 8 * uint64_t(h.sampleRate) + perFrame / 2) / perFrame;
                info.frameCount = uint32_t(frameCount > 0xFFFFFFFFu ? 0xFFFFFFFFu : frameCount);
            }
            return true;
        }
    }
    return false;
}

} // namespace mp3
