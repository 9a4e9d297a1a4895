#pragma once

#include "reference_codecs/tags/id3v2_tag.h"

#include <cstdint>
#include <vector>

namespace tags {

// Frames of a v2.3 or v2.4 tag, without header or padding. Nothing is unsynchronised: no
// current reader needs it. False when a frame is too large for the version's size field or its
// id is not four characters.
bool RenderFrames(const std::vector<Id3Frame>& frames, int version, std::vector<uint8_t>& out);

// A whole tag: header, frames, padding zeros. False when the tag would exceed the 28-bit size.
bool RenderTag(const std::vector<uint8_t>& frameBytes, int version, uint32_t padding,
               std::vector<uint8_t>& out);

// Where the new tag goes. When the frames fit the space the old tag occupies and what is left
// over is not more padding than the rule keeps, the tag is written in place with that padding;
// otherwise the file is rewritten with fresh padding. Without a configured padding the rule
// keeps up to 5 KiB + 1/40 of the audio and gives a rewrite 1 KiB + 1/200 of it, at most 1 MiB;
// a configured padding is both what a rewrite gets and the most an in-place write keeps.
struct PaddingChoice {
    bool inPlace;
    uint32_t padding;
};
PaddingChoice ChoosePadding(uint64_t framesSize, uint64_t oldTagSize, uint64_t audioSize,
                            int64_t configuredPadding);

} // namespace tags
