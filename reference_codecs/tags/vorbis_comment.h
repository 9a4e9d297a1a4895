#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tags {

// A Vorbis comment packet (FLAC's VORBIS_COMMENT body, an Ogg stream's comment header without
// its framing): little-endian lengths, the vendor string, then "NAME=value" fields.
struct VorbisComments {
    std::string vendor;
    std::vector<std::string> fields; // as stored, UTF-8
};

// False when a length or the field count runs past the body (a count that lies).
bool ParseVorbisComments(const uint8_t* data, std::size_t size, VorbisComments& comments);
// Where the comments end, from their lengths alone, no field copied; false where
// ParseVorbisComments is.
bool VorbisCommentsEnd(const uint8_t* data, std::size_t size, std::size_t& end);
std::vector<uint8_t> RenderVorbisComments(const VorbisComments& comments);
// The same at the end of out; VorbisCommentsSize bytes.
void AppendVorbisComments(const VorbisComments& comments, std::vector<uint8_t>& out);
std::size_t VorbisCommentsSize(const VorbisComments& comments);

// A picture as FLAC's PICTURE body stores it (and Ogg's METADATA_BLOCK_PICTURE field), every field,
// so a picture can be written back exactly.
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

} // namespace tags
