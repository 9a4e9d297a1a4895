#include "mp3/mp3_scan.h"
#include "mp3/tag_items.h"
#include "mp3/trailing_tag_bytes.h"
#include "reference_codecs/tags/lyrics3.h"

using namespace mp3test;
using tags::TagItem;

namespace {

const Bytes sampleAudio = Audio(5);

std::vector<TagItem> Items(const Bytes& block) {
    std::vector<TagItem> items;
    EXPECT_TRUE(tags::ReadLyrics3Items(block.data(), block.size(), items));
    return items;
}

} // namespace

TEST(Lyrics3, ReadsTheFieldsOfBothVersions) {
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
    EXPECT_TRUE(Items(Lyrics3v1("")).empty());
    // No text frame holds a NUL: text ends at one, as in ID3v1.
    EXPECT_EQ(Describe(Items(Lyrics3v1(std::string("words\0junk", 10)))),
              std::vector<std::string>{"USLT:eng:=words"});
    EXPECT_EQ(Describe(Items(
                  Lyrics3v2({{"ETT", std::string("T\0x", 3)}, {"EAR", std::string("\0x", 2)}}))),
              std::vector<std::string>{"TITLE=T"});
}

TEST(Lyrics3, RanksBelowApeAndAboveId3v1) {
    const Bytes file = Tag(3, {Frame23("TIT2", Latin1Text("v2 title"))}) + sampleAudio +
                       ApeTag({{"Artist", B("ape artist")}}) +
                       Lyrics3v2({{"ETT", "lyrics title"},
                                  {"EAR", "lyrics artist"},
                                  {"EAL", "lyrics album"},
                                  {"INF", "lyrics comment"}}) +
                       Id3v1("v1 title", "v1 artist", "1999", 0, 255);
    EXPECT_EQ(Sorted(Describe(Scan(file).items)),
              Sorted({"TITLE=v2 title", "ARTIST=ape artist", "ALBUM=lyrics album",
                      "COMM:eng:=lyrics comment", "YEAR=1999", "ID3v1= +544147"}));
}

TEST(Lyrics3, OnlyWhatMeasuresExactlyIsTaken) {
    const Bytes v1 = Id3v1("t", "", "", 0, 0);
    const Bytes good = Lyrics3v2({{"LYR", "words"}});
    Bytes wrongSize = good;
    wrongSize[wrongSize.size() - 10] ^= 1; // the last size digit, off by one
    Bytes badDigit = good;
    badDigit[badDigit.size() - 12] = 'x';
    // What is not a block stays with the audio, byte for byte.
    const struct {
        const char* what;
        Bytes block;
    } notLyrics[] = {
        {"size one off", wrongSize},
        {"size not digits", badDigit},
        {"size past the file", B("LYRICSBEGIN") + B("LYR00001x") + B("999999LYRICS200")},
        {"version 1 beginning out of reach", B("LYRICSBEGIN") + Bytes(5101, 'a') + B("LYRICSEND")},
    };
    for (const auto& c : notLyrics) {
        const Bytes file = sampleAudio + c.block + v1;
        const mp3::Mp3Scan scan = Scan(file);
        EXPECT_FALSE(scan.trailing.hasLyrics3) << c.what;
        EXPECT_EQ(Apply(file, mp3::PlanRemoval(scan)), sampleAudio + c.block) << c.what;
    }
    // A block that measures but whose fields do not fit it is refused for writing, not guessed
    // at, and still removed whole.
    const struct {
        const char* what;
        Bytes fields;
    } unreadable[] = {
        {"field past the block", B("LYR00099words")},
        {"field size not digits", B("LYR0x005words")},
        {"field id not capitals", B("lyr00005words")},
        {"field header cut", B("LYR00")},
    };
    for (const auto& c : unreadable) {
        const Bytes file = sampleAudio + Lyrics3v2Block(c.fields) + v1;
        const mp3::Mp3Scan scan = Scan(file);
        EXPECT_TRUE(scan.trailing.hasLyrics3) << c.what;
        EXPECT_FALSE(scan.tagsReadable) << c.what;
        EXPECT_EQ(Apply(file, mp3::PlanRemoval(scan)), sampleAudio) << c.what;
    }
}
