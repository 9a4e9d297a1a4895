#pragma once

#include "reference_codecs/tags/tag_item.h"

#include <cstdint>
#include <vector>

namespace tags {

constexpr std::size_t id3v1Size = 128;

// The element a file's ID3v1 tag adds to its fields: it carries the fact that the file had one
// from GetTags to the SetTags that follows DeleteAllTags (which removed the tag), so that the tag
// job brings the tag up to date instead of dropping it. Its payload, "TAG", makes it no text for
// the per-element interface, and codecs that do not know it drop it.
TagItem Id3v1Element();
bool IsId3v1Element(const TagItem& item);

// The elements of a 128-byte ID3v1 or ID3v1.1 tag ("TAG"); false when it is none.
bool ParseId3v1(const uint8_t* tag, std::vector<TagItem>& items);

// A v1.1 tag from the first TITLE, ARTIST, ALBUM, YEAR, TRACK and GENRE elements and the first
// comment without a description (any comment when there is none). Text is cut to the fields and
// turned into Latin-1 ('?' for what it cannot hold).
std::vector<uint8_t> RenderId3v1(const std::vector<TagItem>& items);

// Adds the v1 elements that the richer tags lack (AddMissingItems). Writers fill the comment
// field from whatever comment they hold, so any comment there stands for it.
void AddMissingId3v1Items(std::vector<TagItem> v1, std::vector<TagItem>& items);

} // namespace tags
