#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// A VORBIS_COMMENT body: little-endian lengths, the vendor string, then "NAME=value" fields.
struct VorbisComments {
    std::string vendor;
    std::vector<std::string> fields; // as stored, UTF-8
};

// False when a length or the field count runs past the body (a count that lies).
bool ParseVorbisComments(const uint8_t* data, std::size_t size, VorbisComments& comments);
std::vector<uint8_t> RenderVorbisComments(const VorbisComments& comments);

// A PICTURE body, every field, so a picture can be written back exactly.
struct PictureBlock {
    uint32_t pictureType = 0;
    std::string mime;        // printable ASCII
    std::string description; // UTF-8
    uint32_t width = 0, height = 0, depth = 0, colors = 0;
    std::vector<uint8_t> data;
};

// False when a length runs past the body.
bool ParsePicture(const uint8_t* data, std::size_t size, PictureBlock& picture);
std::vector<uint8_t> RenderPicture(const PictureBlock& picture);

// Width, height, bits per pixel and palette size as the image's own header gives them (PNG,
// JPEG, GIF); false for other formats or a header that cannot be read.
bool ReadImageDimensions(const std::vector<uint8_t>& image, PictureBlock& picture);

// "fLaC" and the blocks, each with its header and the last one flagged. False when a block is
// longer than a block length can say.
bool RenderMetadata(const std::vector<MetadataBlock>& blocks, std::vector<uint8_t>& out);

} // namespace flac
