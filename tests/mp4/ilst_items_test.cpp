/*
 * Checks the conversion between the items of an MP4 ilst and the named elements that tags are
 * edited as, in both directions. A table takes single items to their element and back; the other
 * tests start from elements and look at how repeated ones are grouped, where names from other tag
 * formats end up and how edits are merged. The element name has to carry whatever the way back
 * needs: a plain name stands for the usual data type and width, and a suffix such as #21.4 means
 * type 21 in four bytes.
 */
#include "mp4/mp4_bytes.h"

#include <gtest/gtest.h>

using namespace mp4test;
using mp4::DataValue;
using mp4::IlstItem;
using tags::TagItem;

namespace {

// Builds an item with one value and neither mean nor name, so the freeform ---- items are written
// out by hand instead. The field between type and bytes is left at 0, and SameItems does not look
// at it.
IlstItem Item(const std::string& atom, uint32_t type, const Bytes& bytes) {
    return {atom, "", "", {{type, 0, bytes}}};
}

// Order counts, for the items and for the values in them. mean and name are compared too, since
// freeform items share the atom ---- and differ only there.
bool SameItems(const std::vector<IlstItem>& a, const std::vector<IlstItem>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // The sizes are compared before each loop, here and for the values, which keeps the indexes
    // into b in range.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].atom != b[i].atom || a[i].mean != b[i].mean || a[i].name != b[i].name ||
            a[i].values.size() != b[i].values.size()) {
            return false;
        }
        for (std::size_t v = 0; v < a[i].values.size(); ++v) {
            if (a[i].values[v].type != b[i].values[v].type ||
                a[i].values[v].bytes != b[i].values[v].bytes) {
                return false;
            }
        }
    }
    return true;
}

// Each value's element, and the same value again from that element.
TEST(IlstItems, EveryFormHasAnElementThatWritesItBack) {
    // The covr rows use these bytes under types 13 and 14. The same JPEG under type 0 has to
    // become covr#0 and not APIC:3:, or writing it back would change its type to 13.
    const Bytes jpeg = Bytes{0xFF, 0xD8, 0xFF, 0xE0} + B("jpeg");
    const Bytes png = Bytes{0x89, 'P', 'N', 'G'} + B("png");
    const struct {
        IlstItem item;
        // Some atoms are spelled in hex because their letters would be misread: YEAR is already
        // the element of another atom, and the # in a#12 would look like the start of a type, so
        // they become 0x59454152 and 0x61233132. For the same reason the freeform name x#1 gets
        // its type written out, as x#1#1.
        const char* name;
        // Text is UTF-8, so the UTF-16 pair D8 3D DE 00 becomes F0 9F 98 80. Numbers follow their
        // type: FF under type 21 is -1, FF FF under type 22 is 65535.
        const char* value;
        // True where the element has to carry the item's raw bytes: pictures, and values that
        // cannot be given as text, such as an artist with a null inside or a lone C3, which is
        // incomplete UTF-8.
        bool payload;
    } cases[] = {
        {Item("\xA9nam", 1, B("T\xC3\xADtulo")), "TITLE", "T\xC3\xADtulo", false},
        {Item("\xA9nam", 2, Bytes{0, 'H', 0x04, 0x30, 0xD8, 0x3D, 0xDE, 0x00}), "TITLE#2",
         "H\xD0\xB0\xF0\x9F\x98\x80", false},
        {Item("\xA9"
              "ART",
              1, B("a")),
         "ARTIST", "a", false},
        {Item("\xA9"
              "day",
              1, B("2001-02-03")),
         "YEAR", "2001-02-03", false},
        {Item("trkn", 0, Bytes{0, 0, 0, 3, 0, 12, 0, 0}), "TRACK", "3/12", false},
        {Item("trkn", 0, Bytes{0, 0, 0, 3, 0, 0, 0, 0}), "TRACK", "3", false},
        {Item("disk", 0, Bytes{0, 0, 0, 1, 0, 2}), "TPOS", "1/2", false},
        {Item("disk", 0, Bytes{0, 0, 0, 1, 0, 2, 0, 0}), "TPOS#0.8", "1/2", false},
        {Item("trkn", 0, Bytes{0, 0, 0, 3, 0, 12}), "TRACK#0.6", "3/12", false},
        {Item("trkn", 0, Bytes{1, 0, 0, 3, 0, 12, 0, 0}), "TRACK#0", "", true},
        {Item("tmpo", 21, Bytes{0, 120}), "TBPM", "120", false},
        {Item("tmpo", 21, Bytes{0, 0, 0, 120}), "TBPM#21.4", "120", false},
        {Item("tmpo", 22, Bytes{0xFF, 0xFF}), "TBPM#22.2", "65535", false},
        {Item("cpil", 21, Bytes{1}), "TCMP", "1", false},
        {Item("rtng", 21, Bytes{0xFF}), "rtng", "-1", false},
        {Item("stik", 21, Bytes{1}), "stik", "1", false},
        {Item("pgap", 21, Bytes{0}), "pgap", "0", false},
        {Item("plID", 21, Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}), "plID", "-9223372036854775808", false},
        {Item("gnre", 0, Bytes{0, 18}), "gnre", "18", false},
        {Item("\xA9gen", 1, B("Rock")), "GENRE", "Rock", false},
        {Item("\xA9"
              "cmt",
              1, B("c")),
         "COMM:XXX:", "c", false},
        {Item("\xA9lyr", 1, B("l\nl")), "USLT:XXX:", "l\nl", false},
        {Item("soar", 1, B("s")), "TSOP", "s", false},
        {Item("soco", 1, B("s")), "TSOC", "s", false},
        {Item("covr", 13, jpeg), "APIC:3:", "image/jpeg", true},
        {Item("covr", 14, png), "APIC:3:", "image/png", true},
        {Item("covr", 27, B("BMbmp")), "APIC:3:", "image/bmp", true},
        {Item("covr", 0, jpeg), "covr#0", "", true},
        {Item("xid ", 1, B("label:id")), "xid ", "label:id", false},
        {Item("ABCD", 1, B("v")), "0x41424344", "v", false},
        {Item("TPE2", 2, Bytes{0, 'v'}), "0x54504532#2", "v", false},
        {Item("YEAR", 1, B("v")), "0x59454152", "v", false},
        {Item("a#12", 1, B("v")), "0x61233132", "v", false},
        {{"----", "m", "x#1", {{1, 0, B("v")}}}, "----:m:x#1#1", "v", false},
        {Item(std::string("\0\0\0\x01", 4), 1, B("v")), "0x00000001", "v", false},
        {Item("\xA9"
              "ART",
              1, Bytes{'a', 0, 'b'}),
         "ARTIST#1", "", true},
        {Item("\xA9"
              "ART",
              1, Bytes{0xC3}),
         "ARTIST#1", "", true},
        {Item("\xA9"
              "ART",
              24, BigEndian64(0x400921FB54442D18)),
         "ARTIST#24", "", true},
        {{"----", "com.apple.iTunes", "MusicBrainz Track Id", {{1, 0, B("abc")}}},
         "----:com.apple.iTunes:MusicBrainz Track Id",
         "abc",
         false},
        {{"----", "org.example", "blob", {{0, 0, Bytes{0, 1, 2}}}},
         "----:org.example:blob#0",
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TagItem> elements = mp4::ElementsOfItems({c.item});
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].name, c.name);
        EXPECT_EQ(elements[0].value, c.value);
        EXPECT_EQ(elements[0].payload, c.payload ? c.item.values[0].bytes : Bytes());
        // The way back has to restore type and width along with the bytes, so a suffix missing
        // from a name would show up here.
        EXPECT_TRUE(SameItems(mp4::ItemsOfElements(elements), {c.item}));
    }
}

TEST(IlstItems, RepeatedValuesKeepTheirItemAndOrder) {
    const std::vector<TagItem> elements = {{"ARTIST", "a1", {}},
                                           {"TITLE", "t", {}},
                                           {"ARTIST#2", "a2", {}},
                                           {"artist", "a3", {}},
                                           {"APIC:3:", "image/png", B("\x89PNG1")},
                                           {"APIC:4:back", "image/jpeg", B("\xFF\xD8")}};
    // Six elements make three items, each at the place of its first element. ARTIST, ARTIST#2 and
    // artist meet in one item, as neither case nor suffix decides where a value belongs. Both
    // pictures go into covr, whatever their picture type and description.
    const std::vector<IlstItem> items = mp4::ItemsOfElements(elements);
    ASSERT_EQ(items.size(), 3u);
    // The literal is split because a hex escape takes in all hex digits that follow, and A is one.
    // In \xA9nam the n ends the escape by itself.
    EXPECT_EQ(items[0].atom, "\xA9"
                             "ART");
    ASSERT_EQ(items[0].values.size(), 3u);
    // The suffix still decides the type of its own value, so one item may mix UTF-8 and UTF-16.
    EXPECT_EQ(items[0].values[1].type, 2u);
    EXPECT_EQ(items[0].values[2].bytes, B("a3"));
    EXPECT_EQ(items[1].atom, "\xA9nam");
    EXPECT_EQ(items[2].atom, "covr");
    ASSERT_EQ(items[2].values.size(), 2u);
    EXPECT_EQ(items[2].values[0].type, 14u);
    EXPECT_EQ(items[2].values[1].type, 13u);
    // Rendered and parsed, the items are the same.
    std::vector<uint8_t> ilst;
    // This goes through real bytes, so it also covers an item that holds several values, which the
    // table above does not have.
    ASSERT_TRUE(mp4::RenderIlst(items, ilst));
    std::vector<IlstItem> back;
    ASSERT_TRUE(mp4::ParseIlst(ilst.data(), ilst.size(), back));
    EXPECT_TRUE(SameItems(back, items));
}

// What other codecs name goes where it means the same, and what has no item of its own, or a
// text that does not make its number, into a freeform item under its name.
TEST(IlstItems, OtherCodecsElementsFindTheirItems) {
    // Language and description of COMM and USLT are dropped on the way into their items. A number
    // item takes a text only if it makes the number: 1 becomes a single byte in cpil, while 120.5
    // and A1 are kept as text in freeform items. The GIF goes into covr with type 0.
    const struct {
        TagItem element;
        const char* atom;
        const char* name; // of a freeform item
        uint32_t type;
        Bytes bytes;
    } cases[] = {
        {{"COMM:eng:notes", "c", {}},
         "\xA9"
         "cmt",
         "",
         1,
         B("c")},
        {{"USLT:deu:", "l", {}}, "\xA9lyr", "", 1, B("l")},
        {{"TXXX:REPLAYGAIN_TRACK_GAIN", "-1 dB", {}},
         "----",
         "REPLAYGAIN_TRACK_GAIN",
         1,
         B("-1 dB")},
        {{"MUSICBRAINZ_TRACKID", "x", {}}, "----", "MUSICBRAINZ_TRACKID", 1, B("x")},
        {{"TPE3", "conductor", {}}, "----", "TPE3", 1, B("conductor")},
        {{"PRIV", "", B("owner\0data")}, "----", "PRIV", 0, B("owner\0data")},
        {{"TBPM", "120.5", {}}, "----", "TBPM", 1, B("120.5")},
        {{"TRACK", "A1", {}}, "----", "TRACK", 1, B("A1")},
        {{"TCMP", "1", {}}, "cpil", "", 21, Bytes{1}},
        {{"year", "1999", {}},
         "\xA9"
         "day",
         "",
         1,
         B("1999")},
        {{"APIC:0:", "image/gif", B("GIF89a")}, "covr", "", 0, B("GIF89a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element.name);
        const std::vector<IlstItem> items = mp4::ItemsOfElements({c.element});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].atom, c.atom);
        EXPECT_EQ(items[0].name, c.name);
        // A name in the table marks a freeform row, and those share one mean. Ordinary atoms have
        // neither.
        EXPECT_EQ(items[0].mean, *c.name ? "com.apple.iTunes" : "");
        ASSERT_EQ(items[0].values.size(), 1u);
        EXPECT_EQ(items[0].values[0].type, c.type);
        EXPECT_EQ(items[0].values[0].bytes, c.bytes);
    }
    // A picture without image bytes has nothing to put into covr.
    EXPECT_TRUE(mp4::ItemsOfElements({{"APIC:3:", "image/png", {}}}).empty());
}

TEST(IlstItems, MergeMatchesNamesThatMakeOneItem) {
    const std::vector<TagItem> existing = {
        {"ARTIST#2", "wide", {}}, {"TITLE", "t", {}}, {"APIC:3:", "image/png", B("\x89PNG")}};
    // Artist replaces ARTIST#2 because both make the same item, despite case and suffix. The old
    // element is taken out and the new one is added at the end, so TITLE moves to the front.
    const std::vector<TagItem> merged =
        mp4::MergeItems(existing, {{"Artist", "new", {}}, {"APIC:3:", "image/png", {}}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].name, "TITLE");
    EXPECT_EQ(merged[1].name, "APIC:3:"); // a text cannot make a picture: the old one stays
    EXPECT_EQ(merged[2].value, "new");
    // Names whose values are raw bytes refuse text. A type and width in the suffix are no obstacle
    // when the type is a number that text can make.
    EXPECT_FALSE(mp4::WritableFromText("APIC:3:"));
    EXPECT_FALSE(mp4::WritableFromText("covr#0"));
    EXPECT_TRUE(mp4::WritableFromText("TBPM#21.4"));
}

} // namespace
