#pragma once

#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/tag_item.h"

#include <vector>

namespace tags {

// The elements of a parsed tag, whatever its version: v2.2/v2.3 frames come out under the
// names of their v2.4 equivalents (TYER/TDAT/TIME as "YEAR", TORY as "TDOR", IPLS as "TIPL").
std::vector<TagItem> FramesToItems(const Id3v2Tag& tag);

// Reads and parses the ID3v2 tag of size bytes at position and adds its elements to items, where
// items read earlier take precedence. False, and items as they were, when it cannot be read in
// full.
bool ReadId3v2Items(ByteSource& source, uint64_t position, uint32_t size,
                    std::vector<TagItem>& items);

// The ID3v2 tags in front of a file of fileSize bytes, read into items as ReadId3v2Items does,
// and end where the last one ends. Some writers put a second tag after the first; each one is a
// leading tag. False when one claims more bytes than the file has; a tag that cannot be read in
// full clears tagsReadable.
bool ReadLeadingId3v2(ByteSource& source, uint64_t fileSize, std::vector<TagItem>& items,
                      uint64_t& end, bool& tagsReadable);

} // namespace tags
