#pragma once

#include "reference_codecs/ogg/core/comment_header.h"
#include "reference_codecs/ogg/core/ogg_stream.h"
#include "reference_codecs/ogg/core/ogg_write_plan.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/tag_item.h"
#include "reference_codecs/tags/vorbis_comment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ogg {

// What an Ogg Vorbis or Opus file holds: its stream, and the elements of its comment header.
struct OggScan {
    OggStream stream;
    bool tagsReadable = true; // the comment header's lengths hold
    CommentHeader header;     // when tagsReadable
    std::string vendor;       // also when the fields cannot be read; ours when it cannot either
    // The fields, then the pictures: METADATA_BLOCK_PICTURE fields, and the old COVERART ones
    // (base64 images, with COVERARTMIME) as front covers, each followed by its numbers where its
    // image says otherwise. A picture field that does not decode stays a field.
    std::vector<tags::TagItem> items;
    std::vector<tags::PictureBlock> pictures;
};

// What a scan is for. A removal needs the stream, the vendor string and the Opus extra data: its
// scan copies no field and decodes no picture, so header.comments, items and pictures stay empty.
enum class ScanDepth { tags, removal };

// ScanError::none for a file the codec writes (see ScanOgg, which takes known); a comment header
// whose lengths lie leaves tagsReadable false.
ScanError ScanOggFile(tags::ByteSource& source, OggScan& scan, const AudioPages* known = nullptr,
                      ScanDepth depth = ScanDepth::tags);

// The numbers the codec reports: sample rate in Hz (48000 for Opus, which always decodes at that
// rate), average bit rate in kbit/s, channels, duration in ms, and 0 as the fifth number.
struct FileNumbers {
    int32_t sampleRate, bitrateKbps, channels, durationMs, fifth;
};
FileNumbers NumbersOf(const OggScan& scan);

// The file with items as its comments and pictures (METADATA_BLOCK_PICTURE fields after the
// others); the vendor string and Opus extra data stay. In place when the header pages can be
// padded to fill the old ones with no more padding than the rule keeps: 64 KiB + 1/40 of the
// audio, or a configured padding (negative: none configured). Otherwise a new file with 1 KiB +
// 1/200 of the audio as padding (at most 1 MiB), or the configured padding.
bool PlanTagWrite(const OggScan& scan, const std::vector<tags::TagItem>& items,
                  int64_t configuredPadding, WritePlan& plan);

// The file with an empty comment header: the vendor string stays, and so does Opus extra data; the
// space the tags took becomes zeros of padding, in place where it fills the old header pages.
bool PlanRemoval(const OggScan& scan, int64_t configuredPadding, WritePlan& plan);

} // namespace ogg
