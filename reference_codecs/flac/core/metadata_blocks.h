#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flac {

// Metadata block types; 7 to 126 are reserved (kept as unknown), 127 is invalid.
enum BlockType : uint8_t {
    StreamInfo = 0,
    Padding = 1,
    Application = 2,
    SeekTable = 3,
    VorbisComment = 4,
    CueSheet = 5,
    Picture = 6,
    InvalidBlock = 127,
};

constexpr std::size_t blockHeaderSize = 4;
constexpr uint32_t maxBlockLength = (1u << 24) - 1;
constexpr std::size_t streamInfoLength = 34;

// One metadata block as stored, without its 4-byte header.
struct MetadataBlock {
    uint8_t type = 0;
    std::vector<uint8_t> body;
};

struct StreamInfoNumbers {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint64_t totalSamples = 0; // 0 when the encoder did not know it
};

// False for a body that is no usable STREAMINFO: wrong length or a sample rate of 0.
bool ParseStreamInfo(const std::vector<uint8_t>& body, StreamInfoNumbers& info);

// "fLaC" and the blocks, each with its header and the last one flagged. False when a block is
// longer than a block length can say.
bool RenderMetadata(const std::vector<MetadataBlock>& blocks, std::vector<uint8_t>& out);

} // namespace flac
