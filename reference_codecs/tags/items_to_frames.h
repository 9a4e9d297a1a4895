#pragma once

#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/tag_item.h"

#include <vector>

namespace tags {

// Frames for a tag of the given version (3 or 4), converting what differs between versions.
// Items with an empty value and no payload make no frame; names that are no frame of ours
// travel as TXXX with the name as description.
std::vector<Id3Frame> ItemsToFrames(const std::vector<TagItem>& items, int version);

} // namespace tags
