/*
 * Checks how named tag items become ID3v2 frames and how frames become items again, for v2.3 and
 * v2.4. Render turns items into the bytes of a tag; ReadItems takes such bytes back to items, and
 * FramesOf stops at the raw frame bodies, so a test can look at either the round trip or the exact
 * encoding. RichItems feeds the round trips in both versions, and the v2.3 test edits its list by
 * position. Genre parsing and merging are tested directly, without a tag in between.
 */
#include "codecs/mp3/core/frame_naming.h"
#include "codecs/mp3/core/id3v2_tag.h"
#include "codecs/mp3/core/id3v2_writer.h"
#include "mp3/mp3_bytes.h"

#include <gtest/gtest.h>

#include <map>

using namespace mp3test;
using mp3::TagItem;

namespace {

// The version goes into each step: it decides which frames the items become, how their text is
// encoded and which tag header is written.
Bytes Render(const std::vector<TagItem>& items, int version) {
    Bytes frames, tag;
    EXPECT_TRUE(mp3::RenderFrames(mp3::ItemsToFrames(items, version), version, frames));
    EXPECT_TRUE(mp3::RenderTag(frames, version, 0, tag));
    return tag;
}

std::vector<TagItem> ReadItems(const Bytes& tag) {
    mp3::Id3v2Tag parsed;
    EXPECT_TRUE(mp3::ParseId3v2(tag.data(), tag.size(), parsed));
    return mp3::FramesToItems(parsed);
}

// Frame id -> bodies of the frames with that id, in tag order.
std::map<std::string, std::vector<Bytes>> FramesOf(const Bytes& tag) {
    mp3::Id3v2Tag parsed;
    EXPECT_TRUE(mp3::ParseId3v2(tag.data(), tag.size(), parsed));
    std::map<std::string, std::vector<Bytes>> frames;
    for (const mp3::Id3Frame& f : parsed.frames) {
        // The first frame with an id creates its list and later ones are appended, so repeated
        // frames such as TXXX are all kept.
        frames[f.id].push_back(f.body);
    }
    return frames;
}

void ExpectSameItems(const std::vector<TagItem>& actual, const std::vector<TagItem>& expected) {
    // Leaves only this function when the sizes differ, which keeps the indexing below in range;
    // the calling test goes on. Items are compared by position, so their order counts.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(actual[i].payload, expected[i].payload) << expected[i].name;
    }
}

// The NUL and 0xFF bytes inside both payloads show whether they are carried by length and not
// handled as text.
const Bytes kPng{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0xFF, 0x00, 0x01};
const Bytes kPriv = B("owner") + Bytes{0} + Bytes{0xFF, 0x00, 0x10};

// Everything survives a v2.4 trip exactly, names, values and payloads.
std::vector<TagItem> RichItems() {
    // Keep the order in step with V23RoundTripKeepsEveryValue, which addresses entries by index
    // and expects the "#" entry last. That entry is a frame kept as stored: its name carries the
    // id, then the version 4 and the flags 09, and its payload starts with the four-byte data
    // length 9.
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

TEST(FrameNaming, V24RoundTripLosesNothing) {
    ExpectSameItems(ReadItems(Render(RichItems(), 4)), RichItems());
}

TEST(FrameNaming, V23RoundTripKeepsEveryValue) {
    std::vector<TagItem> expected = RichItems();
    // v2.3 has one string per text frame: several values come back joined with "/".
    expected.erase(expected.begin() + 1);
    // Index 0 is the first artist; the second one was erased above and lives on behind the slash.
    expected[0].value = "Bj\xC3\xB6rk/\xE5\x9D\x82\xE6\x9C\xAC";
    expected.erase(expected.begin() + 10);
    expected[9].value = "mix";
    // With one artist gone, the TIPL pair stands at 9 and 10, and it ends up there as "mix" and
    // "Bob". It is not joined with "/", because v2.3 stores it in IPLS, which holds a list of
    // strings.
    expected.insert(expected.begin() + 10, {"TIPL", "Bob", {}});
    // A compressed frame's data length becomes v2.3's decompressed size, its flags v2.3's.
    expected.back().name = "TIT2#380";
    // The payload of the last item needs no edit: 9 is below 128, so its syncsafe form and the
    // plain number are the same four bytes.
    ExpectSameItems(ReadItems(Render(RichItems(), 3)), expected);
}

TEST(FrameNaming, V23WritesItsOwnFramesAndEncodings) {
    const std::map<std::string, std::vector<Bytes>> frames = FramesOf(Render(RichItems(), 3));
    // Encoding 1, a byte order mark, then little-endian UTF-16. The second artist does not fit
    // Latin-1, so the whole joined text is written this way, including the letters that would fit.
    const Bytes utf16Artist = Bytes{1, 0xFF, 0xFE, 'B', 0, 'j',  0,    0xF6, 0,   'r',
                                    0, 'k',  0,    '/', 0, 0x42, 0x57, 0x2C, 0x67};
    // The one YEAR value is split into three frames, with TDAT as day and month: 2004-05-06T12:30
    // gives 2004, 0605 and 1230. TMOO becomes a TXXX described by its id, ahead of Label:x as in
    // the items. The euro sign forces UTF-16 on its comment, where the empty description also gets
    // a byte order mark, while the German comment stays Latin-1.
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
        // Stops before at() would throw on a missing id. Frames not listed in expected, such as
        // APIC, are not compared here.
        ASSERT_EQ(frames.count(id), 1u) << id;
        EXPECT_EQ(frames.at(id), body) << id;
    }
    for (const char* v24Only : {"TDRC", "TDOR", "TIPL", "TMOO"}) {
        EXPECT_EQ(frames.count(v24Only), 0u) << v24Only;
    }
}

TEST(FrameNaming, V23TagConvertsToV24Frames) {
    // TYER, TDAT 3112 and TIME 2359 must come together as 1987-12-31T23:59. The NUL that ends IPLS
    // must not add an empty third string, and "Heavy" replaces the reference (9) right before it,
    // leaving Rock and Heavy. The TXXX named TMOO becomes a real TMOO frame, while TRDA moves into
    // a TXXX under its id.
    const Bytes v23 =
        Tag(3, {Frame23("TYER", Latin1Text("1987")), Frame23("TDAT", Latin1Text("3112")),
                Frame23("TIME", Latin1Text("2359")), Frame23("TORY", Latin1Text("1970")),
                Frame23("IPLS", Latin1Text("guitar") + Bytes{0} + B("Ann") + Bytes{0}),
                Frame23("TCON", Latin1Text("(17)(9)Heavy")),
                Frame23("TXXX", Latin1Text("TMOO") + Bytes{0} + B("dark")),
                Frame23("TRDA", Latin1Text("May 1st"))});
    const std::map<std::string, std::vector<Bytes>> frames = FramesOf(Render(ReadItems(v23), 4));
    const std::map<std::string, std::vector<Bytes>> expected = {
        {"TDRC", {Bytes{3} + B("1987-12-31T23:59")}},
        {"TDOR", {Bytes{3} + B("1970")}},
        {"TIPL", {Bytes{3} + B("guitar") + Bytes{0} + B("Ann")}},
        {"TCON", {Bytes{3} + B("Rock") + Bytes{0} + B("Heavy")}},
        {"TMOO", {Bytes{3} + B("dark")}},
        {"TXXX", {Bytes{3} + B("TRDA") + Bytes{0} + B("May 1st")}},
    };
    // The whole map is compared, so a v2.3 frame left over would fail the test too.
    EXPECT_EQ(frames, expected);
}

TEST(FrameNaming, TextFramesOutsideTheTablesTravelAsTxxx) {
    // An unknown name becomes the description of a TXXX, and so does PRIV when it has text but no
    // payload. "artist" is matched without regard to case and reads back as ARTIST; the empty
    // title writes no frame.
    const std::vector<TagItem> items = {{"Composer", "Bach", {}},
                                        {"artist", "Low", {}},
                                        {"PRIV", "text without bytes", {}},
                                        {"TITLE", "", {}}};
    ExpectSameItems(ReadItems(Render(items, 4)), {{"TXXX:Composer", "Bach", {}},
                                                  {"ARTIST", "Low", {}},
                                                  {"TXXX:PRIV", "text without bytes", {}}});
}

TEST(FrameNaming, GenreReferencesReadAsNames) {
    // Text after a reference replaces it, "((" stands for one literal parenthesis, and a number
    // outside the genre list stays as written.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"(17)", {"Rock"}},
        {"17", {"Rock"}},
        {"(17)Rock & More", {"Rock & More"}},
        {"(9)(138)", {"Metal", "Black Metal"}},
        {"((odd)", {"(odd)"}},
        {"(RX)(CR)", {"Remix", "Cover"}},
        {"Synthwave", {"Synthwave"}},
        {"(999)", {"(999)"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(mp3::ReadGenres(text), expected) << text;
    }
}

TEST(FrameNaming, MergeReplacesNamesAndRemovesEmptyOnes) {
    const std::vector<TagItem> existing = {{"ARTIST", "A", {}},
                                           {"ARTIST", "B", {}},
                                           {"TITLE", "T", {}},
                                           {"PRIV", "", kPriv},
                                           {"TXXX:x", "1", {}}};
    // Names match without regard to case, so "artist" replaces both artists and keeps its own
    // spelling. PRIV has neither value nor payload, which removes the old item and adds none.
    // Untouched items come first in their old order, then the updates.
    const std::vector<TagItem> updates = {
        {"artist", "C", {}}, {"PRIV", "", {}}, {"ALBUM", "D", {}}};
    ExpectSameItems(
        mp3::MergeItems(existing, updates),
        {{"TITLE", "T", {}}, {"TXXX:x", "1", {}}, {"artist", "C", {}}, {"ALBUM", "D", {}}});
}
