/*
 * Puts Lyrics3 blocks between the audio and an ID3v1 tag, scans the file and checks which elements
 * win and where the body ends. A block whose extent cannot be measured counts as audio, while one
 * that measures but has malformed fields is still a tag. Removal is applied to the bytes in both
 * cases, so a wrong boundary shows.
 */
#include "mp3/mp3_scan.h"
#include "tags/tag_bytes.h"

using namespace mp3test;

namespace {

const Bytes sampleAudio = Audio(5);

} // namespace

TEST(Lyrics3, RanksBelowApeAndAboveId3v1) {
    const Bytes file = Tag(3, {Frame23("TIT2", Latin1Text("v2 title"))}) + sampleAudio +
                       ApeTag({{"Artist", B("ape artist")}}) +
                       Lyrics3v2({{"ETT", "lyrics title"},
                                  {"EAR", "lyrics artist"},
                                  {"EAL", "lyrics album"},
                                  {"INF", "lyrics comment"}}) +
                       Id3v1("v1 title", "v1 artist", "1999", 0, 255);
    // TITLE stands in three tags and comes from ID3v2, ARTIST comes from APE, and YEAR is left to
    // ID3v1. 544147 is "TAG" in hex.
    EXPECT_EQ(Sorted(Describe(Scan(file).items)),
              Sorted({"TITLE=v2 title", "ARTIST=ape artist", "ALBUM=lyrics album",
                      "COMM:eng:=lyrics comment", "YEAR=1999", "ID3v1= +544147"}));
}

TEST(Lyrics3, OnlyWhatMeasuresExactlyIsTaken) {
    const Bytes v1 = Id3v1("t", "", "", 0, 0);
    const Bytes good = Lyrics3v2({{"LYR", "words"}});
    // The block ends in six size digits and the nine characters LYRICS200, so the digits lie 15 to
    // 10 bytes from the end. Flipping the low bit keeps a digit a digit.
    Bytes wrongSize = good;
    wrongSize[wrongSize.size() - 10] ^= 1; // the last size digit, off by one
    Bytes badDigit = good;
    badDigit[badDigit.size() - 12] = 'x';
    // What is not a block stays with the audio, byte for byte.
    const struct {
        const char* what;
        // The last case holds 5101 bytes of lyrics, one more than version 1 allows.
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
        // Removal needs only the block's measured extent, not its fields.
        EXPECT_EQ(Apply(file, mp3::PlanRemoval(scan)), sampleAudio) << c.what;
    }
}
