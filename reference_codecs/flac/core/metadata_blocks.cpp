/*
 * Decodes the packed stream parameters from a STREAMINFO body and serialises a list of metadata
 * blocks back into the byte layout a FLAC file starts with.
 */
#include "reference_codecs/flac/core/metadata_blocks.h"

#include "reference_codecs/tags/byte_source.h"

namespace flac {

bool ParseStreamInfo(const std::vector<uint8_t>& body, StreamInfoNumbers& info) {
    if (body.size() != streamInfoLength) {
        return false;
    }
    // Skips the two 16-bit block sizes and the two 24-bit frame sizes, 10 bytes in all.
    const uint8_t* p = body.data() + 10;
    // The rate is 20 bits wide: 0A C4 4x gives 40960 + 3136 + 4 = 44100.
    info.sampleRate = (uint32_t(p[0]) << 12) | (uint32_t(p[1]) << 4) | (p[2] >> 4);
    info.channels = ((p[2] >> 1) & 0x07) + 1;
    info.bitsPerSample = (((p[2] & 0x01) << 4) | (p[3] >> 4)) + 1;
    info.totalSamples = (uint64_t(p[3] & 0x0F) << 32) | tags::ReadBigEndian32(p + 4);
    return info.sampleRate != 0;
}

bool RenderMetadata(const std::vector<MetadataBlock>& blocks, std::vector<uint8_t>& out) {
    out.assign({'f', 'L', 'a', 'C'});
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const MetadataBlock& block = blocks[i];
        // On failure out still holds the blocks rendered so far, so the caller must discard it.
        if (block.body.size() > maxBlockLength) {
            return false;
        }
        const uint32_t length = uint32_t(block.body.size());
        out.push_back(uint8_t((i + 1 == blocks.size() ? 0x80 : 0) | (block.type & 0x7F)));
        out.push_back(uint8_t(length >> 16));
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(length));
        out.insert(out.end(), block.body.begin(), block.body.end());
    }
    return true;
}

} // namespace flac
