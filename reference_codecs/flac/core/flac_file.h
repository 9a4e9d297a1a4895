#pragma once

#include "reference_codecs/common/write_plan.h"
#include "reference_codecs/flac/core/metadata_blocks.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/tag_item.h"
#include "reference_codecs/tags/vorbis_comment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace flac {

// What a file holds: ID3v2 tags some programs put in front, "fLaC" at metadataStart, the
// metadata blocks up to audioStart, the audio frames up to audioEnd, then foreign tags at the
// end: ID3v1, APEv2, Lyrics3, an appended ID3v2 tag.
struct FlacScan {
    uint64_t fileSize = 0;
    uint64_t metadataStart = 0;
    uint64_t audioStart = 0;
    uint64_t audioEnd = 0;
    StreamInfoNumbers info;
    // Every block but padding, in file order, as stored; STREAMINFO first.
    std::vector<MetadataBlock> blocks;
    bool hasComments = false;
    std::string vendor;
    std::vector<tags::PictureBlock> pictures;
    bool tagsReadable = true; // every comment, picture and ID3v2 tag was read in full
    // The Vorbis comments and pictures, then what the ID3v2 tags (in front, then appended), the
    // APEv2 and Lyrics3 tags and the ID3v1 tag add for names the comments lack.
    std::vector<tags::TagItem> items;
};

// What a scan is for. A removal needs the blocks that stay, the vendor string and where the
// audio and the foreign tags lie: its scan reads no picture's bytes (their blocks are kept with
// empty bodies) and makes no elements, so pictures, items and tagsReadable tell nothing.
enum class ScanDepth { tags, removal };

// False for a file that is not FLAC: no "fLaC" after the ID3v2 tags, a STREAMINFO that does not
// parse, a block past the file or a last block never flagged, an invalid block type, or bytes
// after the metadata that are no audio frame.
bool ScanFlac(tags::ByteSource& source, FlacScan& scan, ScanDepth depth = ScanDepth::tags);

// The numbers the codec reports: sample rate in Hz, average bit rate in kbit/s, channels,
// duration in ms and bits per sample.
struct FileNumbers {
    int32_t sampleRate, bitrateKbps, channels, durationMs, bitsPerSample;
};
FileNumbers NumbersOf(const FlacScan& scan);

// The file with items as its comments and pictures; every other block stays byte for byte, and
// the foreign tags (ID3v2, APEv2, Lyrics3, ID3v1), whose elements are in items by then, go. In
// place when the new metadata fits the old space (ID3v2 tags included) and the padding left over is
// not more than the rule keeps: 64 KiB + 1/40 of the audio (encoders leave 8 KiB and more, which
// small files should keep), or a configured padding (negative: none configured). Otherwise a
// rewrite with 1 KiB + 1/200 of the audio as padding (at most 1 MiB), or the configured padding.
// False when a block would be too long for its length field.
bool PlanTagWrite(const FlacScan& scan, const std::vector<tags::TagItem>& items,
                  int64_t configuredPadding, WritePlan& plan);

// The file without comments (the vendor string stays), pictures and foreign tags: their space
// in front becomes padding in place, and the file ends with its audio. Only when a gap of 1 to 3
// bytes cannot be padded is it a rewrite.
bool PlanRemoval(const FlacScan& scan, int64_t configuredPadding, WritePlan& plan);

} // namespace flac
