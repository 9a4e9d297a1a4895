#pragma once

#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/tag_item.h"

#include <cstdint>
#include <vector>

namespace tags {

// APE tags, version 1 (1000) and 2 (2000): items between an optional 32-byte header and a 32-byte
// footer, both starting "APETAGEX".
constexpr std::size_t apeFooterSize = 32;

// Bytes of the APE tag that ends exactly at end, its header included when it has one, or 0 when
// none ends there; nothing before floor belongs to it. False on a read failure.
bool MeasureApe(ByteSource& source, uint64_t floor, uint64_t end, uint64_t& size);

// The elements of a whole APE tag as measured (header, items, footer). The common keys become
// their elements ("Title" is "TITLE", "Comment" "COMM:eng:", "Composer" "TCOM"), "Cover Art (...)"
// binary items pictures, other binary items PRIV frames owned by their key, every other key
// "TXXX:key"; a value list gives one element per value. False when an item runs past the tag.
bool ReadApeItems(const uint8_t* tag, std::size_t size, std::vector<TagItem>& items);

} // namespace tags
