#pragma once

#include "codecs/mp3/core/byte_source.h"
#include "codecs/mp3/core/mpeg_audio.h"
#include "codecs/mp3/core/tag_item.h"
#include "codecs/mp3/core/trailing_tags.h"

#include <cstdint>
#include <vector>

namespace mp3 {

// What a file holds: leading ID3v2 tags in [0, headEnd), the body (audio and whatever else is
// not a tag, kept byte for byte) up to trailing.bodyEnd, then the trailing tags.
struct Mp3Scan {
    uint64_t fileSize = 0;
    uint64_t headEnd = 0;
    TrailingTags trailing;
    AudioInfo audio;
    bool tagsReadable = true; // every ID3v2 tag was read in full
    std::vector<TagItem> items;
    // With an appended ID3v2 tag: the bytes after it up to an ID3v1 tag at the end (APEv2 and
    // the like), which a new tag keeps while the appended one goes.
    std::vector<uint8_t> afterAppended;
};

// Reads the layout and the elements: the leading tags first, an appended ID3v2 tag and the
// ID3v1 tag only for names the richer tags lack. False when there is no MPEG audio (or a
// leading tag claims more bytes than the file has).
bool ScanMp3(ByteSource& source, Mp3Scan& scan);

struct WriteSettings {
    int version = 4;
    bool writeId3v1 = false;
    int64_t padding = -1; // bytes; negative: the size rule
};

// The new file is head + old bytes [keepFrom, keepTo) + tail. In place, head replaces exactly
// the old bytes [0, keepFrom), the file is cut at keepTo and the tail appended there; nothing
// before keepTo moves.
struct WritePlan {
    bool inPlace = false;
    std::vector<uint8_t> head;
    uint64_t keepFrom = 0, keepTo = 0;
    std::vector<uint8_t> tail;
};

// The file with items as its tag, in the configured version. An ID3v1 tag is written when
// configured, and one already at the end of the file is brought up to date; APEv2 and other
// trailing bytes stay. An appended ID3v2 tag, whose elements the new tag already holds, goes.
// False when the tag cannot be rendered.
bool PlanTagWrite(const Mp3Scan& scan, const std::vector<TagItem>& items,
                  const WriteSettings& settings, WritePlan& plan);

// The file without any ID3v2, ID3v1 or APEv2 tag. In place (a cut) when no leading tag exists.
WritePlan PlanRemoval(const Mp3Scan& scan);

// True when carrying out the plan would leave the file as it is.
bool PlanChangesNothing(const Mp3Scan& scan, const WritePlan& plan);

} // namespace mp3
