/*
 * Writes lists of tag elements as ID3v2.4 or ID3v2.3 tags and checks what survives. The round-trip
 * tests read the tag back and compare element by element, in order; the v2.3 one first edits its
 * copy of the shared list to what that version can hold. Another test compares the frame bodies
 * themselves, since a reader that undoes the writer's conversions would hide them.
 */
#include "mp3/tag_items.h"

using namespace mp3test;
using mp3::TagItem;

namespace {

const Bytes kPng{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0xFF, 0x00, 0x01};
const Bytes kPriv = B("owner") + Bytes{0} + Bytes{0xFF, 0x00, 0x10};

// Everything survives a v2.4 trip exactly, names, values and payloads.
std::vector<TagItem> RichItems() {
    // The v2.3 round trip edits this list by position: the two ARTIST values have to stay first
    // and the compressed frame last.
    return {
        {"ARTIST", "Bj\xC3\xB6rk", {}},
        {"ARTIST", "\xE5\x9D\x82\xE6\x9C\xAC", {}},
        {"TITLE", "Song", {}},
        {"ALBUM", "Disc", {}},
        {"YEAR", "2004-05-06T12:30", {}},
        {"TRACK", "3/12", {}},
        {"GENRE", "Rock", {}},
        {"TPE2", "Band", {}},
        {"TSOP", "Bjork", {}},
        {"TDOR", "1999", {}},
        {"TIPL", "mix", {}},
        {"TIPL", "Bob", {}},
        {"TMOO", "calm", {}},
        {"TXXX:Label:x", "Indie", {}},
        {"COMM:eng:", "Nice \xE2\x82\xAC", {}},
        {"COMM:deu:note", "Gut", {}},
        {"USLT:eng:", "la la", {}},
        {"WOAR", "http://example.org/a", {}},
        {"WXXX:home", "http://example.org/", {}},
        {"APIC:3:front", "image/png", kPng},
        {"PRIV", "", kPriv},
        {"POPM", "", B("a@b") + Bytes{0, 196, 0, 0, 0, 7}},
        {"TIT2#409", "", Syncsafe(9) + Bytes{0x78, 0x9C, 1}},
    };
}

} // namespace

TEST(ItemsToFrames, V24RoundTripLosesNothing) {
    ExpectSameItems(ReadItems(Render(RichItems(), 4)), RichItems());
}

TEST(ItemsToFrames, V23RoundTripKeepsEveryValue) {
    std::vector<TagItem> expected = RichItems();
    // v2.3 has one string per text frame: several values come back joined with "/" (IPLS
    // excepted, whose pairs are a list in v2.3 too).
    expected.erase(expected.begin() + 1);
    expected[0].value = "Bj\xC3\xB6rk/\xE5\x9D\x82\xE6\x9C\xAC";
    // A compressed frame's data length becomes v2.3's decompressed size, its flags v2.3's.
    expected.back().name = "TIT2#380";
    // The compressed payload needs no edit: 9 is below 128, so its syncsafe form and a plain
    // 32-bit size are the same four bytes.
    ExpectSameItems(ReadItems(Render(RichItems(), 3)), expected);
}

TEST(ItemsToFrames, V23WritesItsOwnFramesAndEncodings) {
    const std::map<std::string, std::vector<Bytes>> frames = FramesOf(Render(RichItems(), 3));
    // The Japanese name is outside Latin-1, so the whole joined string is UTF-16, little-endian
    // after its byte order mark: U+5742 is 0x42 0x57.
    const Bytes utf16Artist = Bytes{1, 0xFF, 0xFE, 'B', 0, 'j',  0,    0xF6, 0,   'r',
                                    0, 'k',  0,    '/', 0, 0x42, 0x57, 0x2C, 0x67};
    // YEAR splits into 2004, day and month as 0605, and 1230. Encoding is chosen per frame: the
    // euro sign puts one COMM in UTF-16, where even the empty description has a byte order mark,
    // while the other stays Latin-1.
    const std::map<std::string, std::vector<Bytes>> expected = {
        {"TPE1", {utf16Artist}},
        {"TYER", {Latin1Text("2004")}},
        {"TDAT", {Latin1Text("0605")}},
        {"TIME", {Latin1Text("1230")}},
        {"TORY", {Latin1Text("1999")}},
        {"IPLS", {Latin1Text("mix") + Bytes{0} + B("Bob")}},
        {"TSOP", {Latin1Text("Bjork")}},
        {"TXXX",
         {Latin1Text("TMOO") + Bytes{0} + B("calm"),
          Latin1Text("Label:x") + Bytes{0} + B("Indie")}},
        {"COMM",
         {Bytes{1} + B("eng") +
              Bytes{0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'N', 0, 'i', 0, 'c', 0, 'e', 0, ' ', 0, 0xAC,
                    0x20},
          Latin1Text("deu") + B("note") + Bytes{0} + B("Gut")}},
    };
    for (const auto& [id, body] : expected) {
        // Ends the test here, because at() would throw on an absent id.
        ASSERT_EQ(frames.count(id), 1u) << id;
        EXPECT_EQ(frames.at(id), body) << id;
    }
    for (const char* v24Only : {"TDRC", "TDOR", "TIPL", "TMOO"}) {
        EXPECT_EQ(frames.count(v24Only), 0u) << v24Only;
    }
}

TEST(ItemsToFrames, TextFramesOutsideTheTablesTravelAsTxxx) {
    // The lower-case artist still finds its frame, PRIV without a payload falls back to TXXX, and
    // the empty TITLE writes nothing: four elements in, three out.
    const std::vector<TagItem> items = {{"Composer", "Bach", {}},
                                        {"artist", "Low", {}},
                                        {"PRIV", "text without bytes", {}},
                                        {"TITLE", "", {}}};
    ExpectSameItems(ReadItems(Render(items, 4)), {{"TXXX:Composer", "Bach", {}},
                                                  {"ARTIST", "Low", {}},
                                                  {"TXXX:PRIV", "text without bytes", {}}});
}
