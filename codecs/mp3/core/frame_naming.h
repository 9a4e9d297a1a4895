#pragma once

#include "codecs/mp3/core/id3v2_tag.h"
#include "codecs/mp3/core/tag_item.h"

#include <vector>

namespace mp3 {

// The elements of a parsed tag, whatever its version: v2.2/v2.3 frames come out under the
// names of their v2.4 equivalents (TYER/TDAT/TIME as "YEAR", TORY as "TDOR", IPLS as "TIPL").
std::vector<TagItem> FramesToItems(const Id3v2Tag& tag);

// Frames for a tag of the given version (3 or 4), converting what differs between versions.
// Items with an empty value and no payload make no frame; names that are no frame of ours
// travel as TXXX with the name as description.
std::vector<Id3Frame> ItemsToFrames(const std::vector<TagItem>& items, int version);

// The name under which an element is matched: the common names in capitals, others as given.
std::string CanonicalName(const std::string& name);

// True for names whose frames carry bytes (pictures, private frames, frames kept as stored):
// a text value alone cannot make them.
bool NeedsPayload(const std::string& name);

// Items with the names of updates replaced by the updates (all items of one name together);
// an update with an empty value and no payload removes its name, and a text value for a name
// that needs a payload is ignored.
std::vector<TagItem> MergeItems(const std::vector<TagItem>& existing,
                                const std::vector<TagItem>& updates);

// Genre text as people read it: "(17)" and "17" become "Rock", "(17)Rock" becomes "Rock".
std::vector<std::string> ReadGenres(const std::string& text);
// ID3v1 genre name for an index, empty past the table; index for a name, -1 if none.
const char* GenreName(int index);
int GenreIndex(const std::string& name);

} // namespace mp3
