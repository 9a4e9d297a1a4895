/*
 * Hand-built Lyrics3 blocks of both versions are read through one helper and compared, in order,
 * with the expected element names and UTF-8 values.
 */
#include "reference_codecs/tags/lyrics3.h"
#include "tags/tag_items.h"

using namespace tagtest;
using tags::TagItem;

namespace {

// A refused block is recorded as a failure, but the caller's comparison still runs.
std::vector<TagItem> Items(const Bytes& block) {
    std::vector<TagItem> items;
    EXPECT_TRUE(tags::ReadLyrics3Items(block.data(), block.size(), items));
    return items;
}

} // namespace

TEST(Lyrics3, ReadsTheFieldsOfBothVersions) {
    // Elements come out in field order. IND and the empty second EAR give none, the Latin-1 byte
    // E9 becomes C3 A9, and IMG and XYZ are kept under TXXX:LYRICS3_ plus their id.
    const Bytes v2 = Lyrics3v2({{"IND", "110"},
                                {"LYR", "[00:01]One\r\n[00:02]Two"},
                                {"INF", "Caf\xE9 info"},
                                {"AUT", "Writer"},
                                {"EAL", "An album name longer than the thirty of ID3v1"},
                                {"EAR", "Artist"},
                                {"ETT", "Title"},
                                {"IMG", "cover.jpg||Front||[00:00]"},
                                {"XYZ", "unknown"},
                                {"EAR", ""}});
    ExpectSameItems(Items(v2), {{"USLT:eng:", "[00:01]One\r\n[00:02]Two", {}},
                                {"COMM:eng:", "Caf\xC3\xA9 info", {}},
                                {"TEXT", "Writer", {}},
                                {"ALBUM", "An album name longer than the thirty of ID3v1", {}},
                                {"ARTIST", "Artist", {}},
                                {"TITLE", "Title", {}},
                                {"TXXX:LYRICS3_IMG", "cover.jpg||Front||[00:00]", {}},
                                {"TXXX:LYRICS3_XYZ", "unknown", {}}});
    ExpectSameItems(Items(Lyrics3v1("Line one\r\nLine two")),
                    {{"USLT:eng:", "Line one\r\nLine two", {}}});
    // An empty block is still accepted; it just yields no element.
    EXPECT_TRUE(Items(Lyrics3v1("")).empty());
    // No text frame holds a NUL: text ends at one, as in ID3v1.
    EXPECT_EQ(Describe(Items(Lyrics3v1(std::string("words\0junk", 10)))),
              std::vector<std::string>{"USLT:eng:=words"});
    // The explicit lengths keep the NUL inside each string. EAR begins with its NUL, so nothing is
    // left of it and no element appears.
    EXPECT_EQ(Describe(Items(
                  Lyrics3v2({{"ETT", std::string("T\0x", 3)}, {"EAR", std::string("\0x", 2)}}))),
              std::vector<std::string>{"TITLE=T"});
}
