#pragma once

#include "reference_codecs/tags/tag_item.h"

#include <vector>

namespace tags {

// Adds the elements of a poorer tag (an appended ID3v2 tag, APEv2, Lyrics3, ID3v1) whose names
// the richer ones do not hold. Names match as CanonicalName does, with three widenings so that one
// thing is not kept twice in two forms: comments and lyrics match by description whatever their
// language, pictures by picture type, TXXX by description and PRIV by owner without regard to case.
void AddMissingItems(const std::vector<TagItem>& fallback, std::vector<TagItem>& items);

} // namespace tags
