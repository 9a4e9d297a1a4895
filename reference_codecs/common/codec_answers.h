#pragma once

#include "reference_codecs/tags/tag_item.h"

#include <array>
#include <cstdint>
#include <vector>

// What the reading entry points hand out, the same for every codec: each out pointer may be
// null, and a file that could not be read answers with empty texts and zeros.

// The five file numbers of GetFileInfoShort1 and GetTrackInfo.
void PutFileNumbers(const std::array<int32_t, 5>& numbers, int32_t* info1, int32_t* info2,
                    int32_t* info3, int32_t* info4, int32_t* info5);

// GetIDTagElement: the name and value of textItems[index] in narrow text, or empty texts.
void PutTextElement(const std::vector<tags::TagItem>& textItems, int32_t index, char* name,
                    char* value);

// GetTrackInfo's texts and numbers after the file numbers, from the first non-empty value of each
// common name ("ARTIST", "TITLE", "ALBUM", "GENRE", "YEAR", "TRACK").
void PutTrackTexts(const std::vector<tags::TagItem>& items, char* artist, char* title, char* album,
                   int32_t* yearAndTrack, int32_t* extra, char* genre);
