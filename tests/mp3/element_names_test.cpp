#include "codecs/mp3/core/element_names.h"
#include "mp3/tag_items.h"

using namespace mp3test;
using mp3::TagItem;

TEST(ElementNames, MergeReplacesNamesAndRemovesEmptyOnes) {
    const std::vector<TagItem> existing = {{"ARTIST", "A", {}},
                                           {"ARTIST", "B", {}},
                                           {"TITLE", "T", {}},
                                           {"PRIV", "", B("owner") + Bytes{0, 0xFF}},
                                           {"TXXX:x", "1", {}}};
    const std::vector<TagItem> updates = {
        {"artist", "C", {}}, {"PRIV", "", {}}, {"ALBUM", "D", {}}};
    ExpectSameItems(
        mp3::MergeItems(existing, updates),
        {{"TITLE", "T", {}}, {"TXXX:x", "1", {}}, {"artist", "C", {}}, {"ALBUM", "D", {}}});
}
