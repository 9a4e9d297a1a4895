#pragma once

#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/tag_item.h"

#include <array>

#include <cstdint>
#include <vector>

namespace tags {

// The tags at the end of a file, peeled off from the end in any order: ID3v1 ("TAG", 128
// bytes), APEv2 (footer "APETAGEX", with or without its header), Lyrics3 (v1 "LYRICSEND", v2
// "LYRICS200") and an appended ID3v2 tag (footer "3DI"). The body (audio) ends where the first
// of them starts, and they fill the rest of the file without a gap.
struct TrailingTags {
    uint64_t bodyEnd = 0;
    bool hasId3v1 = false;
    uint64_t id3v1At = 0;
    std::array<uint8_t, id3v1Size> id3v1{}; // its bytes, as the search read them
    bool hasApe = false;
    uint64_t apeAt = 0, apeSize = 0;
    bool hasLyrics3 = false;
    uint64_t lyrics3At = 0, lyrics3Size = 0;
    bool hasAppendedId3v2 = false;
    uint64_t appendedAt = 0, appendedSize = 0;
    // A second APEv2, Lyrics3 or appended ID3v2 tag below the first: part of no body either
    // (an update that drops the first would bring it to the end), but not read.
    bool repeatedKind = false;
};

// Never looks before bodyStart (the end of the leading tags). False on a read failure.
bool FindTrailingTags(ByteSource& source, uint64_t bodyStart, TrailingTags& tags);

// Adds the elements of the appended ID3v2 tag, then those of APEv2 and Lyrics3 for names the
// tags before them lack (ID3v1, the poorest, is the caller's). False when one of them, or a
// second tag of a kind, cannot be read in full.
bool ReadTrailingItems(ByteSource& source, const TrailingTags& tags, std::vector<TagItem>& items);

} // namespace tags
