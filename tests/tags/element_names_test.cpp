#include "reference_codecs/tags/element_names.h"
#include "tags/tag_items.h"

using namespace tagtest;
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

// One parse for every name with parts, and the format that gives the name back.
TEST(ElementNames, KeyedNamesParseIntoPartsAndFormatBack) {
    const struct {
        const char* name;
        const char* id;
        const char* language;
        uint32_t pictureType;
        const char* description;
    } keyed[] = {
        {"TXXX:replaygain_track_gain", "TXXX", "", 0, "replaygain_track_gain"},
        {"TXXX:", "TXXX", "", 0, ""},
        {"WXXX:a:b", "WXXX", "", 0, "a:b"},
        {"COMM:eng:", "COMM", "eng", 0, ""},
        {"USLT:XXX:verse: one", "USLT", "XXX", 0, "verse: one"},
        {"APIC:3:front", "APIC", "", 3, "front"},
        {"APIC:0:", "APIC", "", 0, ""},
        // FLAC stores a picture type in 32 bits, up to ten digits.
        {"APIC:123456789:x:y", "APIC", "", 123456789, "x:y"},
        {"APIC:4294967295:", "APIC", "", 4294967295u, ""},
    };
    for (const auto& c : keyed) {
        tags::KeyedName parts;
        ASSERT_TRUE(tags::ParseKeyedName(c.name, parts)) << c.name;
        EXPECT_EQ(parts.id, c.id) << c.name;
        EXPECT_EQ(parts.language, c.language) << c.name;
        EXPECT_EQ(parts.pictureType, c.pictureType) << c.name;
        EXPECT_EQ(parts.description, c.description) << c.name;
        EXPECT_EQ(tags::FormatKeyedName(parts), c.name);
    }
    for (const char* other : {"TXXX", "txxx:x", "COMM:en", "COMM:engl", "APIC:3", "APIC::x",
                              "APIC:x:front", "APIC:4294967296:x", "APIC:12345678901:x",
                              "APIC:-1:x", "TIT2", "PRIV", "ARTIST", "TPE1:x"}) {
        tags::KeyedName parts;
        EXPECT_FALSE(tags::ParseKeyedName(other, parts)) << other;
    }
}
