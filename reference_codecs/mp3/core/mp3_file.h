#pragma once

#include "reference_codecs/common/write_plan.h"
#include "reference_codecs/mp3/core/mpeg_audio.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/tag_item.h"
#include "reference_codecs/tags/trailing_tags.h"
#include "reference_codecs/tags/write_settings.h"

#include <cstdint>
#include <vector>

namespace mp3 {

// What a file holds: leading ID3v2 tags in [0, headEnd), the body (audio and whatever else is
// not a tag, kept byte for byte) up to trailing.bodyEnd, then the trailing tags.
struct Mp3Scan {
    uint64_t fileSize = 0;
    uint64_t headEnd = 0;
    tags::TrailingTags trailing;
    AudioInfo audio;
    bool tagsReadable = true; // every tag was read in full
    std::vector<tags::TagItem> items;
};

// Reads the layout and the elements. Each tag only adds names the ones before it lack, in this
// order: the leading ID3v2 tags, an appended ID3v2 tag, APEv2, Lyrics3, ID3v1, which also adds
// the ID3v1 element (tags::Id3v1Element). False when there is no MPEG audio (or a leading tag
// claims more bytes than the file has).
bool ScanMp3(tags::ByteSource& source, Mp3Scan& scan);

// The file with items as its tag, in the configured version, followed by an ID3v1 tag when one is
// configured, the file has one, or items hold the ID3v1 element (the file had one before the
// tag job's DeleteAllTags). The other trailing tags (an appended ID3v2 tag, APEv2, Lyrics3),
// whose elements the scan read into items, go: a second copy would bring back names the update
// removed, and could not all stay where readers look for them. False when the tag cannot be
// rendered.
bool PlanTagWrite(const Mp3Scan& scan, const std::vector<tags::TagItem>& items,
                  const tags::WriteSettings& settings, WritePlan& plan);

// The file without any ID3v2, ID3v1, APEv2 or Lyrics3 tag. In place (a cut) when no leading tag
// exists.
WritePlan PlanRemoval(const Mp3Scan& scan);

// True when carrying out the plan would leave the file as it is.
bool PlanChangesNothing(const Mp3Scan& scan, const WritePlan& plan);

} // namespace mp3
