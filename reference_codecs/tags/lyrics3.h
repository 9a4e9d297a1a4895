#pragma once

#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/tag_item.h"

#include <cstdint>
#include <vector>

namespace tags {

// Lyrics3 blocks, which some programs put in front of the ID3v1 tag: version 1 is "LYRICSBEGIN",
// up to 5100 bytes of lyrics and "LYRICSEND"; version 2 is "LYRICSBEGIN", fields (three-letter
// id, five-digit size, data), its own size in six digits and "LYRICS200".

// Bytes of the Lyrics3 block that ends exactly at end, or 0 when none ends there; nothing before
// floor belongs to it. False on a read failure.
bool MeasureLyrics3(ByteSource& source, uint64_t floor, uint64_t end, uint64_t& size);

// The elements of a whole block as measured: LYR (and version 1's text) "USLT:eng:", INF
// "COMM:eng:", ETT "TITLE", EAR "ARTIST", EAL "ALBUM", AUT "TEXT", any other field but the
// indicators "TXXX:LYRICS3_id". Text is Latin-1. False when a field is malformed or runs past the
// block.
bool ReadLyrics3Items(const uint8_t* block, std::size_t size, std::vector<TagItem>& items);

} // namespace tags
