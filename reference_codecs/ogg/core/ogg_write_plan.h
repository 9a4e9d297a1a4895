#pragma once

#include "reference_codecs/ogg/core/ogg_stream.h"

#include <cstdint>
#include <vector>

namespace ogg {

// The new file is head (the first page as stored, then the new header pages) + the old audio
// pages [keepFrom, keepTo). In place, head replaces exactly the old bytes [0, keepFrom). When the
// header pages are more or fewer than before, the audio pages are renumbered as they are copied
// (PageRenumberer): the first kept page's number goes from oldSequence to newSequence.
struct OggWritePlan {
    bool inPlace = false;
    std::vector<uint8_t> head;
    uint64_t keepFrom = 0, keepTo = 0;
    bool renumber = false;
    uint32_t oldSequence = 0, newSequence = 0;
};

// How the comment header goes in. When zeros may be appended to it (padding), they may take up
// to keepLimit bytes to make the header pages fill the old ones exactly, in number and length,
// which is written in place; otherwise the file is written anew with freshPadding zeros after
// the comment header, its header pages as few as they can be.
struct CommentLayout {
    bool canPad = false;
    uint64_t keepLimit = 0;
    uint64_t freshPadding = 0;
};

// The padding that makes the header pages with a comment header of commentSize bytes fill the
// old header pages exactly; false when no padding does.
bool PaddingToFill(const OggStream& stream, std::size_t commentSize, uint64_t& padding);

// False when the header pages cannot be laid out.
bool PlanHeaderPages(const OggStream& stream, std::vector<uint8_t> comment,
                     const CommentLayout& layout, OggWritePlan& plan);

} // namespace ogg
