#pragma once

#include "reference_codecs/common/write_plan.h"
#include "reference_codecs/ogg/core/ogg_stream.h"

#include <cstdint>
#include <vector>

namespace ogg {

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

// The new file is head (the first page as stored, then the new header pages) + the old audio
// pages [keepFrom, keepTo). In place when the new header pages fill the old ones exactly. When
// they are more or fewer than before, the plan's rewriteKept renumbers the audio pages as the
// writer copies them (PageRenumberer), into as many bytes as they were. False when the header
// pages cannot be laid out.
bool PlanHeaderPages(const OggStream& stream, std::vector<uint8_t> comment,
                     const CommentLayout& layout, WritePlan& plan);

} // namespace ogg
