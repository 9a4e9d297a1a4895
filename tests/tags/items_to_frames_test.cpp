#include "tags/tag_items.h"

using namespace tagtest;
using tags::TagItem;

namespace {

const Bytes pngBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0xFF, 0x00, 0x01};
const Bytes priv = B("owner") + Bytes{0} + Bytes{0xFF, 0x00, 0x10};

// Everything survives a v2.4 trip exactly, names, values and payloads.
std::vector<TagItem> RichItems() {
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
        {"APIC:3:front", "image/png", pngBytes},
        {"PRIV", "", priv},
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
    ExpectSameItems(ReadItems(Render(RichItems(), 3)), expected);
}

TEST(ItemsToFrames, V23WritesItsOwnFramesAndEncodings) {
    const std::map<std::string, std::vector<Bytes>> frames = FramesOf(Render(RichItems(), 3));
    const Bytes utf16Artist = Bytes{1, 0xFF, 0xFE, 'B', 0, 'j',  0,    0xF6, 0,   'r',
                                    0, 'k',  0,    '/', 0, 0x42, 0x57, 0x2C, 0x67};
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
        ASSERT_EQ(frames.count(id), 1u) << id;
        EXPECT_EQ(frames.at(id), body) << id;
    }
    for (const char* v24Only : {"TDRC", "TDOR", "TIPL", "TMOO"}) {
        EXPECT_EQ(frames.count(v24Only), 0u) << v24Only;
    }
}

TEST(ItemsToFrames, TextFramesOutsideTheTablesTravelAsTxxx) {
    const std::vector<TagItem> items = {{"Composer", "Bach", {}},
                                        {"artist", "Low", {}},
                                        {"PRIV", "text without bytes", {}},
                                        {"TITLE", "", {}}};
    ExpectSameItems(ReadItems(Render(items, 4)), {{"TXXX:Composer", "Bach", {}},
                                                  {"ARTIST", "Low", {}},
                                                  {"TXXX:PRIV", "text without bytes", {}}});
}

TEST(ItemsToFrames, UserTextsKeepEveryValueUnlessTheyStandForAOneValueFrame) {
    // A description spelt like a frame of one value is still a user text; only a TXXX that
    // carries a frame the version lacks (TDAT in v2.4) keeps that frame's single value.
    const struct {
        std::vector<TagItem> items, expected;
    } cases[] = {
        {{{"TXXX:TORY", "one", {}}, {"TXXX:TORY", "t\bwo", {}}},
         {{"TXXX:TORY", "one", {}}, {"TXXX:TORY", "t\bwo", {}}}},
        {{{"TXXX:TRCK", "1", {}},
          {"TXXX:TRCK", "2", {}},
          {"TXXX:TBPM", "90", {}},
          {"TXXX:TBPM", "91", {}}},
         {{"TXXX:TRCK", "1", {}},
          {"TXXX:TRCK", "2", {}},
          {"TXXX:TBPM", "90", {}},
          {"TXXX:TBPM", "91", {}}}},
        {{{"TDAT", "0102", {}}, {"TDAT", "0304", {}}}, {{"TDAT", "0102", {}}}},
        // Described like the TXXX that carries TIME in v2.4, but with more than its one value.
        {{{"TXXX:TIME", "1200", {}}, {"TXXX:TIME", "1300", {}}},
         {{"TXXX:TIME", "1200", {}}, {"TXXX:TIME", "1300", {}}}},
        // A frame of several values that v2.4 lacks comes back with them all.
        {{{"TRDA", "May 1st", {}}, {"TRDA", "June 2nd", {}}},
         {{"TRDA", "May 1st", {}}, {"TRDA", "June 2nd", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.front().name);
        const std::vector<TagItem> read = ReadItems(Render(c.items, 4));
        ExpectSameItems(read, c.expected);
        // What was read is what the next write keeps.
        ExpectSameItems(ReadItems(Render(read, 4)), read);
    }
}

TEST(ItemsToFrames, RepeatsCollapseOneValueFramesKeepOneAndTextsStaySeparate) {
    // As some writers leave them: a date twice over, seven identical lyrics, repeated tracks.
    std::vector<Bytes> frames = {
        Frame24("TDRC", Bytes{3} + B("2007")),
        Frame24("TYER", Bytes{3} + B("2007")),
        Frame24("TPE1", Bytes{3} + B("A") + Bytes{0} + B("A")),
        Frame24("TPE1", Bytes{3} + B("B")),
        Frame24("TIPL", Bytes{3} + B(std::string("bass\0Ann\0guitar\0Ann", 19))),
        Frame24("COMM", Bytes{3} + B("eng") + Bytes{0} + B("one")),
        Frame24("COMM", Bytes{3} + B("eng") + Bytes{0} + B("two")),
        Frame24("WOAR", B("http://a")),
        Frame24("WOAR", B("http://b")),
        Frame24("WOAR", B("http://a"))};
    for (int i = 0; i < 7; ++i) {
        frames.push_back(Frame24("USLT", Bytes{3} + B("eng") + Bytes{0} + B("la la")));
        frames.push_back(Frame24("TRCK", Bytes{3} + B(i < 6 ? "3" : "4/9")));
        frames.push_back(Frame24("TBPM", Bytes{3} + B(i ? "120" : "121")));
    }
    const std::vector<TagItem> items = ReadItems(Tag(4, frames));
    const Bytes people = B(std::string("bass\0Ann\0guitar\0Ann", 19));
    const std::map<std::string, std::vector<Bytes>> v24 = {
        {"TDRC", {Bytes{3} + B("2007")}},
        {"TPE1", {Bytes{3} + B("A") + Bytes{0} + B("B")}},
        {"TIPL", {Bytes{3} + people}},
        {"COMM",
         {Bytes{3} + B("eng") + Bytes{0} + B("one"), Bytes{3} + B("eng") + Bytes{0} + B("two")}},
        {"USLT", {Bytes{3} + B("eng") + Bytes{0} + B("la la")}},
        {"TRCK", {Bytes{3} + B("3")}},
        {"TBPM", {Bytes{3} + B("121")}},
        {"WOAR", {B("http://a"), B("http://b")}},
    };
    EXPECT_EQ(FramesOf(Render(items, 4)), v24);
    const std::map<std::string, std::vector<Bytes>> v23 = {
        {"TYER", {Latin1Text("2007")}},
        {"TPE1", {Latin1Text("A/B")}},
        {"IPLS", {Latin1Text("") + people}},
        {"COMM",
         {Latin1Text("eng") + Bytes{0} + B("one"), Latin1Text("eng") + Bytes{0} + B("two")}},
        {"USLT", {Latin1Text("eng") + Bytes{0} + B("la la")}},
        {"TRCK", {Latin1Text("3")}},
        {"TBPM", {Latin1Text("121")}},
        {"WOAR", {B("http://a"), B("http://b")}},
    };
    EXPECT_EQ(FramesOf(Render(items, 3)), v23);
}

TEST(ItemsToFrames, FramesAVersionLacksTravelInPrivAndComeBack) {
    const Bytes rvad = Bytes{0x03, 0x10, 0x01, 0x00, 0x02, 0x00};
    const Bytes rva2 = B("track") + Bytes{0, 1, 0xFE, 0x00, 0x10, 0x7F, 0xFF};
    const Bytes equ2 = Bytes{0, 'x', 0, 0x01, 0x00, 0x00, 0x10};
    const Bytes encrypted = Bytes{0x01, 0xAB, 0xCD};
    const struct {
        std::string name;
        Bytes body;
        int lackingVersion;
    } cases[] = {
        {"RVAD", rvad, 4},
        {"EQUA", Bytes{16, 0x80, 0x40, 0x00, 0x10}, 4},
        {"RVA2", rva2, 3},
        {"EQU2", equ2, 3},
        {"ASPI", Bytes{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 8, 0}, 3},
        {"RVA2#404", encrypted, 3},
        {"RVAD#380", Bytes{0, 0, 0, 9, 0x78, 0x9C, 1}, 4}, // compressed, and it does not inflate
        {"TDRC", Bytes{9, '2', '0'}, 3}, // a bogus encoding keeps a text frame as bytes
    };
    for (const auto& c : cases) {
        const Bytes carried = Render({{c.name, "", c.body}}, c.lackingVersion);
        const std::map<std::string, std::vector<Bytes>> frames = FramesOf(carried);
        const Bytes owner = B("ID3v2 frame " + c.name) + Bytes{0};
        EXPECT_EQ(frames, (std::map<std::string, std::vector<Bytes>>{{"PRIV", {owner + c.body}}}))
            << c.name;
        ExpectSameItems(ReadItems(carried), {{c.name, "", c.body}});
        // Back in the version that has the frame, it is the frame again, byte for byte.
        const Bytes restored = Render(ReadItems(carried), 7 - c.lackingVersion);
        tags::Id3v2Tag parsed;
        ASSERT_TRUE(tags::ParseId3v2(restored.data(), restored.size(), parsed)) << c.name;
        ASSERT_EQ(parsed.frames.size(), 1u) << c.name;
        EXPECT_EQ(parsed.frames[0].id, c.name.substr(0, 4)) << c.name;
        EXPECT_EQ(parsed.frames[0].body, c.body) << c.name;
    }
}

// A frame kept as stored (here encrypted: a method byte, then its data) is written so that it
// reads back with the same bytes, whatever its flags claimed.
TEST(ItemsToFrames, FramesKeptAsStoredReadBackWithTheirBytes) {
    const Bytes data = Bytes{0x01, 0xFF, 0x00, 0x02};
    const struct {
        const char* what;
        std::vector<TagItem> items;
        int version;
        std::vector<TagItem> expected;
    } cases[] = {
        // Its bytes are held with any unsynchronisation undone: no reader may undo it again.
        {"flagged unsynchronised", {{"TIT2#406", "", data}}, 4, {{"TIT2#404", "", data}}},
        // v2.3 has no field for the data length of a frame that is not compressed.
        {"with data lengths v2.3 cannot hold",
         {{"TIT2#405", "", Bytes{1} + Syncsafe(3) + data},
          {"TIT2#405", "", Bytes{1} + Syncsafe(4) + data}},
         3,
         {{"TIT2#405", "", Bytes{1} + Syncsafe(3) + data},
          {"TIT2#405", "", Bytes{1} + Syncsafe(4) + data}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TagItem> once = ReadItems(Render(c.items, c.version));
        ExpectSameItems(once, c.expected);
        EXPECT_EQ(Render(once, c.version), Render(c.items, c.version));
    }
}

TEST(ItemsToFrames, OnlyFramesAVersionLacksAreTakenOutOfPriv) {
    // Another owner's PRIV, and one naming a frame both versions have, stay PRIV frames.
    const std::vector<TagItem> privs = {
        {"PRIV", "", B("ID3v2 frame TIT2") + Bytes{0, 'x'}},
        {"PRIV", "", B("ID3v2 frame RVAD") + Bytes{0}},
        {"PRIV", "", B("ID3v2 frame TDRC") + Bytes{0, 0, '2'}}, // would read back as text
        {"PRIV", "", B("owner@example.org") + Bytes{0, 1, 2}},
    };
    ExpectSameItems(ReadItems(Render(privs, 4)), privs);
}

TEST(ItemsToFrames, V22VolumeAdjustmentIsNotWrittenAsV23FrameIntoV24) {
    const Bytes rva = Bytes{0x03, 0x10, 0x01, 0x00, 0x02, 0x00};
    const std::vector<TagItem> items = ReadItems(Tag(2, {Frame22("RVA", rva)}));
    ExpectSameItems(items, {{"RVAD", "", rva}});
    EXPECT_EQ(FramesOf(Render(items, 4)), (std::map<std::string, std::vector<Bytes>>{
                                              {"PRIV", {B("ID3v2 frame RVAD") + Bytes{0} + rva}}}));
    EXPECT_EQ(FramesOf(Render(items, 3)),
              (std::map<std::string, std::vector<Bytes>>{{"RVAD", {rva}}}));
}

TEST(ItemsToFrames, TextsEndAtTheirFirstNul) {
    // Other kinds of tag can hold a NUL in a field; an ID3 text cannot, so it ends there.
    const std::vector<TagItem> items = {{"USLT:eng:", std::string("la la\0junk", 10), {}},
                                        {std::string("TXXX:key\0x", 10), "v", {}}};
    for (int version : {3, 4}) {
        ExpectSameItems(ReadItems(Render(items, version)),
                        {{"USLT:eng:", "la la", {}}, {"TXXX:key", "v", {}}});
    }
}
