/*
 * Checks that ID3 genre references, bracketed or bare, are expanded to names in order.
 */
#include "reference_codecs/tags/genre_table.h"

#include <gtest/gtest.h>

TEST(GenreTable, GenreReferencesReadAsNames) {
    // Text after a reference is a further genre unless it repeats the name, as in "(17)Rock". A
    // doubled bracket stands for a literal one, and an unknown number stays as text.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"(17)", {"Rock"}},
        {"17", {"Rock"}},
        {"(17)Rock & More", {"Rock", "Rock & More"}},
        {"(17)Rock", {"Rock"}},
        {"(17)(6)Remix", {"Rock", "Grunge", "Remix"}},
        {"(9)(138)", {"Metal", "Black Metal"}},
        {"((odd)", {"(odd)"}},
        {"(RX)(CR)", {"Remix", "Cover"}},
        {"Synthwave", {"Synthwave"}},
        {"(999)", {"(999)"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(tags::ReadGenres(text), expected) << text;
    }
}
