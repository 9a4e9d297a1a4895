#include "reference_codecs/tags/id3v1.h"

#include <gtest/gtest.h>

// The genre byte is the table index of the first genre the element names; a v2.3 tag read back
// gives several genres as one value joined with "/".
TEST(Id3v1, GenreByteTakesTheFirstKnownGenre) {
    const std::pair<const char*, int> cases[] = {
        {"Rock", 17},       {"rock", 17},       {"Rock/Grunge/Remix", 17},
        {"Grunge/Rock", 6}, {"Synthwave", 255}, {"Synthwave/Rock", 255},
    };
    for (const auto& [genre, expected] : cases) {
        const std::vector<uint8_t> tag = tags::RenderId3v1({{"GENRE", genre, {}}});
        ASSERT_EQ(tag.size(), 128u) << genre;
        EXPECT_EQ(tag[127], expected) << genre;
    }
}
