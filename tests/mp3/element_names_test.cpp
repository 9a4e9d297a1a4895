#include "mp3/tag_items.h"
#include "reference_codecs/tags/element_names.h"

using namespace mp3test;
using tags::TagItem;

TEST(ElementNames, MergeReplacesNamesAndRemovesEmptyOnes) {
    const std::vector<TagItem> existing = {{"ARTIST", "A", {}},
                                           {"ARTIST", "B", {}},
                                           {"TITLE", "T", {}},
                                           {"PRIV", "", B("owner") + Bytes{0, 0xFF}},
                                           {"TXXX:x", "1", {}}};
    const std::vector<TagItem> updates = {
        {"artist", "C", {}}, {"PRIV", "", {}}, {"ALBUM", "D", {}}};
    ExpectSameItems(
        tags::MergeItems(existing, updates),
        {{"TITLE", "T", {}}, {"TXXX:x", "1", {}}, {"artist", "C", {}}, {"ALBUM", "D", {}}});
}

TEST(ElementNames, APictureWithoutImageBytesIsKept) {
    // A placeholder some writers leave: a type and a description, no image data; and one
    // without even a MIME type.
    const Bytes placeholder = Latin1Text("image/jpeg") + Bytes{0, 3} + B("front") + Bytes{0};
    const Bytes untyped = Latin1Text("") + Bytes{0, 4, 0};
    const std::vector<TagItem> items =
        ReadItems(Tag(3, {Frame23("APIC", placeholder), Frame23("APIC", untyped)}));
    ExpectSameItems(items, {{"APIC:3:front", "image/jpeg", {}}, {"APIC:4:", "image/", {}}});
    // As the tag job writes them back: the whole list as updates to an emptied file.
    const std::vector<TagItem> merged = tags::MergeItems({}, items);
    ExpectSameItems(merged, items);
    EXPECT_EQ(FramesOf(Render(merged, 3)),
              (std::map<std::string, std::vector<Bytes>>{
                  {"APIC", {placeholder, Latin1Text("image/") + Bytes{0, 4, 0}}}}));
    // Text alone still changes no other frame of bytes.
    const std::vector<TagItem> kept = {{"PRIV", "", B("o") + Bytes{0, 1}}};
    ExpectSameItems(tags::MergeItems(kept, {{"PRIV", "text", {}}}), kept);
}
