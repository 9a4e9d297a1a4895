#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tags {

// One frame as stored, after the tag's and the frame's unsynchronisation and the frame header's
// extra bytes (group id, data length) are undone. ID3v2.2's three-letter frames are already
// turned into their four-letter equivalents (PIC into APIC with a MIME type).
struct Id3Frame {
    std::string id;
    std::vector<uint8_t> body;
    // An encrypted frame, or a compressed one that does not inflate, cannot be interpreted: its
    // bytes after the frame header are kept as stored, with the frame's format flags of the
    // version it came from. Compressed frames that inflate are plain frames.
    bool opaque = false;
    uint8_t opaqueVersion = 0;
    uint8_t opaqueFlags = 0;
};

struct Id3v2Tag {
    uint8_t major = 0; // 2, 3 or 4
    std::vector<Id3Frame> frames;
};

constexpr std::size_t id3v2HeaderSize = 10;

// A v2.3 or v2.4 frame header's format flags, which the two versions place differently. In v2.3
// a compressed frame always stores its decompressed size (dataLength); v2.4 says so by its own
// flag. unknown holds the bits the version does not define.
struct FrameFormat {
    bool grouped = false, compressed = false, encrypted = false, unsynchronised = false,
         dataLength = false;
    uint8_t unknown = 0;
};
// Version 3 or 4; other versions have no format flags.
FrameFormat DecodeFrameFormat(int version, uint8_t flags);
// The flags of a frame written in that version: without unsynchronisation, which no frame we
// write has, nor bits the version does not define.
uint8_t EncodeFrameFormat(int version, const FrameFormat& format);

// Bytes an ID3v2 tag occupies when header points at its 10-byte header ("ID3"), footer
// included; 0 when the bytes are no ID3v2 header.
uint32_t MeasureId3v2(const uint8_t* header);

// Parses the tag whose header starts data. False when the bytes are not a tag that can be read
// in full: bad header, a size past the given bytes, an extended header past the tag. A frame
// past the tag's end is cut there.
bool ParseId3v2(const uint8_t* data, std::size_t size, Id3v2Tag& tag);

// ID3v2.2 frame id to its ID3v2.3 equivalent; "X" + id for ids without one.
std::string MapV22FrameId(const std::string& id);

// Removes the unsynchronisation scheme's inserted zero bytes (FF 00 -> FF).
std::vector<uint8_t> UndoUnsynchronisation(const uint8_t* data, std::size_t size);

} // namespace tags
