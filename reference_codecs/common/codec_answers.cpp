/*
 * Turns a scan's numbers and tag items into the caller's integers and narrow text buffers. File
 * numbers and track answers skip null outputs one by one. Track texts and numbers are looked up
 * through FirstValue, whose empty result for a missing tag becomes empty text or zero.
 */
#include "reference_codecs/common/codec_answers.h"

#include "codec/tag_element.h"
#include "codec/track_info.h"
#include "reference_codecs/common/tag_list_bridge.h"
#include "reference_codecs/tags/element_names.h"

#include <cstdlib>
#include <string>

namespace {

// Only the item's name is canonicalised, so name must already be in canonical form. An empty
// duplicate does not hide a later filled one.
std::string FirstValue(const std::vector<tags::TagItem>& items, const char* name) {
    for (const tags::TagItem& item : items) {
        if (tags::CanonicalName(item.name) == name && !item.value.empty()) {
            return item.value;
        }
    }
    return std::string();
}

} // namespace

void PutFileNumbers(const std::array<int32_t, 5>& numbers, int32_t* info1, int32_t* info2,
                    int32_t* info3, int32_t* info4, int32_t* info5) {
    int32_t* out[5] = {info1, info2, info3, info4, info5};
    for (int i = 0; i < 5; ++i) {
        if (out[i]) {
            *out[i] = numbers[i];
        }
    }
}

void PutTextElement(const std::vector<tags::TagItem>& textItems, int32_t index, char* name,
                    char* value) {
    // An index out of range leaves both buffers untouched, so the caller empties them first.
    if (index >= 0 && std::size_t(index) < textItems.size()) {
        CopyAsNarrow(textItems[std::size_t(index)].name, name, tagNameBufferSize);
        CopyAsNarrow(textItems[std::size_t(index)].value, value, tagValueBufferSize);
    }
}

void PutTrackTexts(const std::vector<tags::TagItem>& items, char* artist, char* title, char* album,
                   int32_t* yearAndTrack, int32_t* extra, char* genre) {
    const struct {
        char* out;
        const char* name;
        int size;
    } texts[] = {{artist, "ARTIST", int(sizeof(TrackInfo::artist))},
                 {title, "TITLE", int(sizeof(TrackInfo::title))},
                 {album, "ALBUM", int(sizeof(TrackInfo::album))},
                 {genre, "GENRE", trackGenreSize}};
    for (const auto& text : texts) {
        if (text.out) {
            CopyAsNarrow(FirstValue(items, text.name), text.out, std::size_t(text.size));
        }
    }
    if (yearAndTrack) {
        // strtol stops at the first non-digit, so "7/12" gives track 7. Year 2004 with track 7
        // packs to 2004 + 458752 = 460756; the 15-bit track mask keeps the sum within int32_t.
        const long year = std::strtol(FirstValue(items, "YEAR").c_str(), nullptr, 10);
        const long track = std::strtol(FirstValue(items, "TRACK").c_str(), nullptr, 10);
        *yearAndTrack = int32_t((year & 0xFFFF) + 65536 * (track & 0x7FFF));
    }
    if (extra) {
        *extra = 0;
    }
}
