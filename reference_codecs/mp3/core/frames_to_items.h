#pragma once

#include "reference_codecs/mp3/core/id3v2_tag.h"
#include "reference_codecs/mp3/core/tag_item.h"

#include <vector>

namespace mp3 {

// The elements of a parsed tag, whatever its version: v2.2/v2.3 frames come out under the
// names of their v2.4 equivalents (TYER/TDAT/TIME as "YEAR", TORY as "TDOR", IPLS as "TIPL").
std::vector<TagItem> FramesToItems(const Id3v2Tag& tag);

} // namespace mp3
