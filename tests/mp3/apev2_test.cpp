/*
 * Checks how an APEv2 tag behind the audio of an MP3 is read, combined with ID3v2 and ID3v1, and
 * dropped by a removal or an update. The tests build a file from bytes or load a sample, scan it,
 * and compare the items found or the bytes left after a plan is applied. A plan is applied to the
 * same bytes that were scanned. Where several tags contribute, items are turned into text and
 * sorted, so their order does not count.
 */
#include "mp3/mp3_scan.h"
#include "reference_codecs/tags/apev2.h"
#include "reference_codecs/tags/id3v1.h"
#include "tags/tag_items.h"
#include "test_paths.h"

#include <fstream>
#include <iterator>

using namespace mp3test;
using tags::TagItem;

namespace {

const Bytes sampleAudio = Audio(5);
const Bytes pngBytes = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + B("rest of a png");
// The picture constants begin with the real signatures of their formats. The back cover below has
// no file name, so its "image/jpeg" can only come from these first bytes.
const Bytes jpegBytes = Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10} + B("JFIF");

// Binary mode matters on Windows, where text mode would turn CR LF into LF and end at a 0x1A byte.
// A file that does not open fails the test and gives empty bytes.
Bytes ReadSample(const char* name) {
    std::ifstream in(std::string(SWX_SOURCE_DIR "\\tests\\mp3\\samples\\") + name,
                     std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Apev2, AnItemCutShortMakesTheTagUnreadableButRemovable) {
    // One whole item of 16 bytes: value length 2, flags 0, the key, its NUL and the value.
    const Bytes good = LittleEndian32(2) + LittleEndian32(0) + B("Title") + Bytes{0} + B("ok");
    // Appends a 32-byte footer and no header. The size field covers the items and the footer, so
    // the 16 bytes of good give 48; count is passed separately so that it can disagree with the
    // items.
    auto wrap = [](const Bytes& items, uint32_t count) {
        const uint32_t size = uint32_t(items.size() + 32);
        return items + B("APETAGEX") + LittleEndian32(2000) + LittleEndian32(size) +
               LittleEndian32(count) + LittleEndian32(0) + Bytes(8, 0);
    };
    // Each tag starts with the whole item and breaks in the second: a value of 1000 bytes with one
    // present, a key that runs to the end of the items, and 3 bytes of an 8-byte item header.
    const struct {
        const char* what;
        Bytes tag;
    } cases[] = {
        {"value past the items",
         wrap(good + LittleEndian32(1000) + LittleEndian32(0) + B("Artist") + Bytes{0} + B("x"),
              2)},
        {"key without its NUL",
         wrap(good + LittleEndian32(1) + LittleEndian32(0) + B("Artist"), 2)},
        {"half an item header", wrap(good + Bytes{1, 0, 0}, 2)},
    };
    for (const auto& c : cases) {
        std::vector<TagItem> items;
        EXPECT_FALSE(tags::ReadApeItems(c.tag.data(), c.tag.size(), items)) << c.what;
        const Bytes file = sampleAudio + c.tag;
        const mp3::Mp3Scan scan = Scan(file);
        EXPECT_FALSE(scan.tagsReadable) << c.what;
        // The item before the damage is still reported, and removal still cuts exactly the tag,
        // leaving the audio byte for byte.
        EXPECT_EQ(ValueOf(scan, "TITLE"), "ok") << c.what;
        EXPECT_EQ(Apply(file, mp3::PlanRemoval(scan)), sampleAudio) << c.what;
    }
    // A count beyond the items present, or bytes left over after them, is no damage.
    ExpectSameItems(ApeItems(wrap(good, 5)), {{"TITLE", "ok", {}}});
    // The count ends the reading here: the second 16 bytes are ignored and Title comes once.
    ExpectSameItems(ApeItems(wrap(good + good, 1)), {{"TITLE", "ok", {}}});
}

TEST(Apev2, Id3v2WinsApeFillsWhatItLacksId3v1ComesLast) {
    const Bytes id3v2 =
        Tag(4, {Frame24("TIT2", Bytes{3} + B("v2 title")),
                Frame24("TXXX", Bytes{3} + B("replaygain_track_gain") + Bytes{0} + B("-3 dB")),
                Frame24("COMM", Bytes{3} + B("eng") + B("iTunNORM") + Bytes{0} + B("0000")),
                Frame24("APIC", Bytes{3} + B("image/png") + Bytes{0, 3, 0} + pngBytes),
                Frame24("PRIV", ApeObject("kept", B("v2")))});
    // Title, the track gain, the front cover and "Kept" already exist in the ID3v2 tag and are
    // dropped, the gain and "Kept" although their case differs. The comment stays, because the
    // ID3v2 one has the description iTunNORM and so is another element. "Other" stays too: binary
    // objects are matched by their key, not by the shared name PRIV.
    const Bytes ape = ApeTag({{"Title", B("ape title")},
                              {"Artist", B("ape artist")},
                              {"REPLAYGAIN_TRACK_GAIN", B("+1 dB")},
                              {"REPLAYGAIN_TRACK_PEAK", B("0.5")},
                              {"Comment", B("ape comment")},
                              {"Cover Art (Front)", B("f.jpg") + Bytes{0} + jpegBytes, 1},
                              {"Cover Art (Back)", jpegBytes, 1},
                              {"Kept", B("ape"), 1},
                              {"Other", B("ape"), 1}});
    // ID3v1 repeats title and artist, which the tags before it supply, so of its texts only the
    // year gets through.
    const Bytes file = id3v2 + sampleAudio + ape + Id3v1("v1 title", "v1 artist", "1999", 0, 255);
    EXPECT_EQ(Sorted(Describe(Scan(file).items)),
              Sorted(Describe({{"TITLE", "v2 title", {}},
                               {"TXXX:replaygain_track_gain", "-3 dB", {}},
                               {"COMM:eng:iTunNORM", "0000", {}},
                               {"APIC:3:", "image/png", pngBytes},
                               {"PRIV", "", ApeObject("kept", B("v2"))},
                               {"ARTIST", "ape artist", {}},
                               {"TXXX:REPLAYGAIN_TRACK_PEAK", "0.5", {}},
                               {"COMM:eng:", "ape comment", {}},
                               {"APIC:4:", "image/jpeg", jpegBytes},
                               {"PRIV", "", ApeObject("Other", B("ape"))},
                               {"YEAR", "1999", {}},
                               tags::Id3v1Element()})));
}

// Files written by mp3gain and by mutagen's APEv2 writer: every item is read, and an update that
// writes them back (in either version) leaves the same elements, no APEv2 tag and the same audio.
TEST(Apev2, WriterSamplesSurviveAnUpdate) {
    // Elements read name=value, with a payload in hex after " +". They must be listed in byte
    // order, since they are compared with a sorted list: "TXXX:REPLAYGAIN_ALBUM_GAIN" comes before
    // "TXXX:Related", and lower-case names come last.
    const struct {
        const char* file;
        std::vector<std::string> elements;
    } samples[] = {
        {"ape-mp3gain.mp3",
         {"ARTIST=Lame", "GENRE=Rock", "ID3v1= +544147", "TITLE=Tone", "TRACK=3",
          "TXXX:MP3GAIN_MINMAX=134,212", "TXXX:MP3GAIN_UNDO=-002,-002,N",
          "TXXX:REPLAYGAIN_TRACK_GAIN=+0.690000 dB", "TXXX:REPLAYGAIN_TRACK_PEAK=0.168128",
          "YEAR=2001"}},
        {"ape-mutagen.mp3",
         {"ALBUM=\xC3\x81lbum \xE2\x88\x9E",
          "APIC:3:cover.png=image/png +89504e470d0a1a0a0000000d"
          "49484452000000010000000108060000001f15c4890000000d"
          "49444154789c6360000002000154a24f5d0000000049454e44"
          "ae426082",
          "APIC:4:=image/jpeg +ffd8ffe000104a46494600010100000100010000ffd9", "ARTIST=First",
          "ARTIST=Second", "COMM:eng:=ape comment", "GENRE=Jazz", "ID3v1= +544147", "TCOM=Composer",
          "TITLE=ID3 title", "TPOS=1/2", "TRACK=3/12", "TXXX:MP3GAIN_UNDO=-002,-002,N",
          "TXXX:REPLAYGAIN_ALBUM_GAIN=-1.25 dB", "TXXX:Related=http://example.org/related",
          "TXXX:replaygain_track_gain=-3.00 dB", "USLT:eng:=line one\nline two", "YEAR=2004"}},
    };
    for (const auto& sample : samples) {
        const Bytes file = ReadSample(sample.file);
        const mp3::Mp3Scan scan = Scan(file);
        // Both tags must be there at the start, or the checks after the update would prove
        // nothing.
        ASSERT_TRUE(scan.trailing.hasApe) << sample.file;
        ASSERT_TRUE(scan.trailing.hasId3v1) << sample.file;
        std::vector<std::string> read = Sorted(Describe(scan.items));
        // The one binary item that is no picture, bytes 0 to 255 under its key.
        const auto object = std::find_if(read.begin(), read.end(), [](const std::string& e) {
            return e.compare(0, 5, "PRIV=") == 0;
        });
        if (std::string(sample.file) == "ape-mutagen.mp3") {
            // Stops the test before a missing object is dereferenced. The object is compared by
            // itself and then erased, which keeps its 256 bytes out of the table above.
            ASSERT_NE(object, read.end());
            EXPECT_EQ(*object, Describe({{"PRIV", "", ApeObject("Blob", AllByteValues())}})[0]);
            read.erase(object);
        }
        EXPECT_EQ(read, sample.elements) << sample.file;

        // Each version starts from the original file, not from the result of the one before.
        for (int version : {3, 4}) {
            const Bytes updated = Update(file, version);
            const mp3::Mp3Scan again = Scan(updated);
            EXPECT_FALSE(again.trailing.hasApe) << sample.file << " v2." << version;
            EXPECT_TRUE(again.trailing.hasId3v1) << sample.file << " v2." << version;
            EXPECT_EQ(BodyOf(updated), BodyOf(file)) << sample.file << " v2." << version;
            // Taken from the scan rather than from sample.elements, so the binary object erased
            // from read is checked here as well.
            std::vector<std::string> expected = Sorted(Describe(scan.items));
            // Found only in the mutagen sample; the other one has a single artist and is expected
            // unchanged in both versions.
            const auto first = std::find(expected.begin(), expected.end(), "ARTIST=First");
            if (version == 3 && first != expected.end()) {
                // v2.3 has one text per frame: the two artists travel as one.
                *first = "ARTIST=First/Second";
                // Sorting put "ARTIST=Second" behind first, so this erase does not disturb the
                // entry just rewritten.
                expected.erase(std::find(expected.begin(), expected.end(), "ARTIST=Second"));
            }
            EXPECT_EQ(Sorted(Describe(again.items)), Sorted(expected))
                << sample.file << " v2." << version;
        }
    }
}
