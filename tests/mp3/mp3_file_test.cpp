#include "mp3/mp3_bytes.h"
#include "mp3/mp3_scan.h"
#include "reference_codecs/mp3/core/mp3_file.h"
#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/id3v2_writer.h"
#include "tags/read_counting_source.h"
#include "tags/tag_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mp3test;

namespace {

bool HasAudio(const Bytes& file) {
    tags::MemorySource source(file);
    mp3::Mp3Scan scan;
    return mp3::ScanMp3(source, scan);
}

const Bytes sampleAudio = Audio(5);

// The tag job on a file whose body (what lies between its tags) is body: the removal leaves the
// body alone, which reads as a file without tags, and the elements read, written back into it,
// keep the body whole. The file written.
Bytes RemoveAndWriteBack(const Bytes& file, const Bytes& body) {
    const mp3::Mp3Scan scan = Scan(file);
    EXPECT_EQ(scan.trailing.bodyEnd - scan.headEnd, body.size());
    const Bytes removed = Apply(file, mp3::PlanRemoval(scan));
    EXPECT_EQ(removed, body);
    const mp3::Mp3Scan bare = Scan(removed);
    EXPECT_FALSE(bare.trailing.hasId3v1);
    EXPECT_EQ(bare.trailing.bodyEnd, body.size());
    EXPECT_TRUE(bare.items.empty());
    WritePlan plan;
    EXPECT_TRUE(mp3::PlanTagWrite(bare, scan.items, tags::WriteSettings(), plan));
    const Bytes written = Apply(removed, plan);
    EXPECT_EQ(BodyOf(written), body);
    return written;
}

} // namespace

// The search for the trailing tags has the ID3v1 tag's bytes in hand; the scan reads them no
// second time.
TEST(Mp3File, ScanReadsTheId3v1TagOnce) {
    const Bytes v1 = Id3v1("v1 title", "a", "1999", 1, 17);
    const Bytes file =
        Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 50) + sampleAudio + Ape(true) + v1;
    ReadCountingSource source(file, file.size() - v1.size());
    mp3::Mp3Scan scan;
    ASSERT_TRUE(mp3::ScanMp3(source, scan));
    ASSERT_TRUE(scan.trailing.hasId3v1);
    EXPECT_EQ(source.watchedReads, 1);
    const bool hasV1Artist = std::any_of(scan.items.begin(), scan.items.end(), [](const auto& i) {
        return i.name == "ARTIST" && i.value == "a";
    });
    EXPECT_TRUE(hasV1Artist); // the ID3v1 tag was read from those bytes
}

TEST(Mp3File, FindsEveryTrailingTagAndKeepsOnlyAudioOnRemoval) {
    const Bytes v2 = Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 50);
    const Bytes v1 = Id3v1("t", "a", "1999", 1, 17);
    const Bytes appended = Wrap(
        4, 0x10, Frame24("TIT2", Bytes{3, 'z'}) + B("3DI") + Bytes{4, 0, 0x10} + Syncsafe(12), 10);
    const Bytes lyrics2 = Lyrics3v2({{"IND", "10"}, {"LYR", "la la"}});
    const Bytes lyrics1 = Lyrics3v1("la la LYRICSEND");
    const Bytes withHeader = Ape(true);
    // 131 bytes with its header, whose "APETAGEX" puts a "TAG" 128 bytes from the end.
    const Bytes ape131 = ApeTag({{"Album", Bytes(53, 'C')}});
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"nothing", {}},
        {"ID3v1", v1},
        {"APEv2 with header, then ID3v1", Ape(true) + v1},
        {"APEv2 without header, then ID3v1", Ape(false) + v1},
        {"APEv1, then ID3v1", ApeTag({{"Title", B("t")}}, false, 1000) + v1},
        {"APEv2 flagged with a header it lacks",
         Bytes(withHeader.begin() + 32, withHeader.end()) + v1},
        {"ID3v1, then APEv2", v1 + Ape(true)},
        {"APEv2 alone", Ape(false)},
        {"APEv2 of 131 bytes", ape131},
        {"APEv2 of 131 bytes, then ID3v1", ape131 + v1},
        {"APEv2, Lyrics3v2, ID3v1", Ape(true) + lyrics2 + v1},
        {"Lyrics3v2, APEv2, ID3v1", lyrics2 + Ape(false) + v1},
        {"Lyrics3v1, ID3v1", lyrics1 + v1},
        {"APEv2, Lyrics3v1 (with LYRICSEND in the lyrics), ID3v1", Ape(true) + lyrics1 + v1},
        {"Lyrics3v2 alone", lyrics2},
        {"appended ID3v2, APEv2, ID3v1", appended + Ape(true) + v1},
        {"appended ID3v2, Lyrics3v2, APEv2, ID3v1", appended + lyrics2 + Ape(true) + v1},
    };
    for (const auto& c : cases) {
        for (const Bytes& head : {Bytes(), v2, v2 + Tag(4, {Frame24("TPE1", Bytes{3, 'b'})})}) {
            const Bytes file = head + sampleAudio + c.tail;
            const mp3::Mp3Scan scan = Scan(file);
            EXPECT_EQ(scan.headEnd, head.size()) << c.what;
            EXPECT_EQ(scan.trailing.bodyEnd, head.size() + sampleAudio.size()) << c.what;
            EXPECT_EQ(scan.audio.firstFrame, head.size()) << c.what;
            EXPECT_EQ(ValueOf(scan, "ALBUM"), std::string(c.what).find("131") != std::string::npos
                                                  ? std::string(53, 'C')
                                                  : "<none>")
                << c.what;
            const WritePlan plan = mp3::PlanRemoval(scan);
            EXPECT_EQ(plan.inPlace, head.empty()) << c.what;
            EXPECT_EQ(Apply(file, plan), sampleAudio) << c.what;
        }
    }
}

// An APE tag of 131 bytes whose footer is damaged does not measure and stays with the audio; its
// header's "APETAGEX" still puts a "TAG" 128 bytes from the end once the tags behind it are
// removed. Those are no ID3v1 tag: a removal keeps them, and the update that follows too.
TEST(Mp3File, TheTagOfADamagedApeHeaderIsNoId3v1Tag) {
    Bytes damaged = ApeTag({{"Album", Bytes(53, 'C')}});
    damaged[damaged.size() - 32 + 3] = 'g'; // "APEgAGEX"
    const Bytes kept = sampleAudio + damaged;
    const Bytes v1 = Id3v1("t", "a", "1999", 1, 17);
    const struct {
        const char* what;
        Bytes tags;
    } cases[] = {
        {"Lyrics3v2, ID3v1", Lyrics3v2({{"IND", "10"}, {"ETT", "lyrics title"}}) + v1},
        {"ID3v1", v1},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes written = RemoveAndWriteBack(kept + c.tags, kept);
        EXPECT_EQ(Scan(written).trailing.hasId3v1, !c.tags.empty());
    }
}

// A frame whose last 128 bytes start with "TAG": with nothing after it, or once a removal has
// taken the tags after it, that end reads like an ID3v1 tag that leaves no room for the frame
// below it. It is audio: the file stays a file with its audio, and an update keeps it whole.
TEST(Mp3File, AudioEndingLikeAnId3v1TagIsAudioWhereNoFrameLiesBelowIt) {
    Bytes audio = Audio(1);
    std::copy_n("TAG", 3, audio.end() - std::ptrdiff_t(tags::id3v1Size));
    const Bytes v1 = Id3v1("t", "a", "1999", 1, 17);
    const Bytes v2 = Tag(3, {Frame23("TIT2", Latin1Text("x"))}, 10);
    const struct {
        const char* what;
        Bytes head, tail;
    } cases[] = {
        {"no tags", {}, {}},
        {"ID3v1", {}, v1},
        {"APEv2, ID3v1", {}, Ape(true) + v1},
        {"ID3v2 in front", v2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = c.head + audio + c.tail;
        const mp3::Mp3Scan scan = Scan(file);
        EXPECT_EQ(scan.audio.firstFrame, c.head.size());
        EXPECT_EQ(ValueOf(scan, "ARTIST"), c.tail.empty() ? "<none>" : "a");
        const mp3::Mp3Scan again = Scan(RemoveAndWriteBack(file, audio));
        EXPECT_EQ(again.trailing.hasId3v1, !c.tail.empty());
        for (const char* name : {"TITLE", "ARTIST"}) {
            EXPECT_EQ(ValueOf(again, name), ValueOf(scan, name)) << name;
        }
    }
}

TEST(Mp3File, NoMpegAudioIsNoFile) {
    const Bytes text = B("This is a text file named .mp3, it has no frames at all.\n");
    const Bytes oneHeader = Bytes{0xFF, 0xFB, 0x90, 0x00} + Bytes(100, 0); // frame cut short
    EXPECT_FALSE(HasAudio({}));
    EXPECT_FALSE(HasAudio(text));
    EXPECT_FALSE(HasAudio(Tag(3, {Frame23("TIT2", Latin1Text("x"))}) + text));
    EXPECT_FALSE(HasAudio(oneHeader));
    EXPECT_FALSE(HasAudio(TagHeader(3, 0, 5000) + sampleAudio)); // tag claims the audio and more
    EXPECT_TRUE(HasAudio(Audio(1)));                             // one whole frame is enough
    // Junk after the tag is kept as part of the body; the audio starts at the first real frame.
    const Bytes junk = Bytes{0xFF, 0xFB, 0x90} + B("junkjunk");
    const mp3::Mp3Scan scan = Scan(Tag(3, {}, 10) + junk + sampleAudio);
    EXPECT_EQ(scan.headEnd, 20u);
    EXPECT_EQ(scan.audio.firstFrame, 20u + junk.size());
}

TEST(Mp3File, Id3v1FillsOnlyWhatId3v2Lacks) {
    const Bytes file = Tag(3, {Frame23("TIT2", Bytes{1, 0xFF, 0xFE, 0x1F, 0x04, 0x40, 0x04}),
                               Frame23("TPE1", Latin1Text("Bj\xF6rk Gu\xF0mundsd\xF3ttir"))}) +
                       sampleAudio + Id3v1("Pr", "Bjork Gudmundsdottir", "2001", 7, 13);
    const mp3::Mp3Scan scan = Scan(file);
    EXPECT_EQ(ValueOf(scan, "TITLE"), "\xD0\x9F\xD1\x80");
    EXPECT_EQ(ValueOf(scan, "ARTIST"), "Bj\xC3\xB6rk Gu\xC3\xB0mundsd\xC3\xB3ttir");
    EXPECT_EQ(ValueOf(scan, "YEAR"), "2001");
    EXPECT_EQ(ValueOf(scan, "TRACK"), "7");
    EXPECT_EQ(ValueOf(scan, "GENRE"), "Pop");
}

TEST(Mp3File, ReportsFileNumbersFromVbrHeaderOrEstimate) {
    const mp3::Mp3Scan cbr = Scan(Audio(100));
    EXPECT_EQ(cbr.audio.sampleRate, 44100);
    EXPECT_EQ(cbr.audio.bitrateKbps, 128);
    EXPECT_EQ(cbr.audio.channels, 2);
    EXPECT_EQ(cbr.audio.frameCount, 100u);
    EXPECT_EQ(cbr.audio.durationMs, 41700u * 8 / 128); // bytes * 8 / kbit/s
    EXPECT_FALSE(cbr.audio.fromVbrHeader);

    Bytes vbr = Audio(10);
    const Bytes xing = B("Xing") + BigEndian32(3) + BigEndian32(1000) + BigEndian32(1000 * 200);
    std::copy(xing.begin(), xing.end(), vbr.begin() + 36); // after MPEG-1 stereo side info
    const mp3::Mp3Scan scan = Scan(vbr);
    EXPECT_TRUE(scan.audio.fromVbrHeader);
    EXPECT_EQ(scan.audio.frameCount, 1000u);
    EXPECT_EQ(scan.audio.durationMs, 26122u); // 1000 * 1152 / 44.1
    EXPECT_EQ(scan.audio.bitrateKbps, int(200000u * 8 / 26122u));
}

TEST(Mp3File, WritesInPlaceOnlyWhenTheTagFitsAndThePaddingIsSane) {
    const std::vector<tags::TagItem> items = {{"TITLE", "New title", {}}};
    tags::WriteSettings v4;
    const struct {
        const char* what;
        uint32_t oldPadding;
        int64_t configured;
        bool inPlace;
    } cases[] = {
        {"room in the padding", 2000, -1, true},
        {"no room", 0, -1, false},
        {"padding far beyond the rule", 200000, -1, false},
        {"configured padding allows what is left", 2000, 4096, true},
        {"configured padding smaller than what is left", 2000, 100, false},
    };
    for (const auto& c : cases) {
        const Bytes file = Tag(3, {Frame23("TIT2", Latin1Text("Old"))}, c.oldPadding) + sampleAudio;
        v4.padding = c.configured;
        WritePlan plan;
        ASSERT_TRUE(mp3::PlanTagWrite(Scan(file), items, v4, plan));
        EXPECT_EQ(plan.inPlace, c.inPlace) << c.what;
        if (plan.inPlace) {
            EXPECT_EQ(plan.head.size(), plan.keepFrom) << c.what;
        } else if (c.configured >= 0) {
            EXPECT_EQ(plan.head.size(), 10u + 20u + uint64_t(c.configured)) << c.what;
        } else {
            EXPECT_EQ(plan.head.size(), 10u + 20u + 1024u + sampleAudio.size() / 200) << c.what;
        }
        const Bytes written = Apply(file, plan);
        const mp3::Mp3Scan again = Scan(written);
        EXPECT_EQ(ValueOf(again, "TITLE"), "New title") << c.what;
        EXPECT_EQ(Bytes(written.begin() + std::ptrdiff_t(again.headEnd), written.end()),
                  sampleAudio)
            << c.what;
    }
    EXPECT_EQ(tags::ChoosePadding(10, 0, uint64_t(1) << 32, -1).padding, 1u << 20);

    // No elements and no old tag: nothing is rewritten.
    WritePlan plan;
    const mp3::Mp3Scan untagged = Scan(sampleAudio);
    ASSERT_TRUE(mp3::PlanTagWrite(untagged, {{"TITLE", "", {}}}, v4, plan));
    EXPECT_TRUE(mp3::PlanChangesNothing(untagged, plan));
}

TEST(Mp3File, AnUpdateFoldsEveryTrailingTagButId3v1IntoTheNewOne) {
    const Bytes appended = Wrap(4, 0x10,
                                Frame24("TIT2", Bytes{3, 'z'}) + Frame24("TALB", Bytes{3, 'q'}) +
                                    B("3DI") + Bytes{4, 0, 0x10} + Syncsafe(24),
                                10);
    const Bytes ape = ApeTag({{"Album", B("ape album")}, {"REPLAYGAIN_TRACK_GAIN", B("-1 dB")}});
    const Bytes lyrics = Lyrics3v2({{"EAL", "lyrics album"}, {"LYR", "words"}});
    const Bytes file = Tag(3, {Frame23("TIT2", Latin1Text("front"))}, 500) + sampleAudio +
                       appended + ape + lyrics + Id3v1("t", "", "", 0, 0);
    const mp3::Mp3Scan scan = Scan(file);
    EXPECT_EQ(ValueOf(scan, "TITLE"), "front");
    EXPECT_EQ(ValueOf(scan, "ALBUM"), "q");
    WritePlan plan;
    // The album is removed: it must not come back from any of the trailing tags.
    ASSERT_TRUE(
        mp3::PlanTagWrite(scan, tags::MergeItems(scan.items, {{"ALBUM", "", {}}}), {}, plan));
    const Bytes written = Apply(file, plan);
    const mp3::Mp3Scan again = Scan(written);
    EXPECT_EQ(ValueOf(again, "ALBUM"), "<none>");
    EXPECT_EQ(ValueOf(again, "TXXX:REPLAYGAIN_TRACK_GAIN"), "-1 dB");
    EXPECT_EQ(ValueOf(again, "USLT:eng:"), "words");
    EXPECT_FALSE(again.trailing.hasAppendedId3v2);
    EXPECT_FALSE(again.trailing.hasApe);
    EXPECT_FALSE(again.trailing.hasLyrics3);
    ASSERT_TRUE(again.trailing.hasId3v1);
    EXPECT_EQ(again.trailing.id3v1At + 128, written.size());
    EXPECT_EQ(BodyOf(written), sampleAudio);
}

TEST(Mp3File, Id3v1IsWrittenWhenConfiguredAndRefreshedWhenPresent) {
    const std::vector<tags::TagItem> items = {
        {"TITLE", "\xE6\x97\xA5 Caf\xC3\xA9 and a title longer than thirty", {}},
        {"ARTIST", "A", {}},
        {"TRACK", "12/14", {}},
        {"GENRE", "rock", {}},
        {"YEAR", "2004-05-06", {}},
        {"COMM:eng:iTunNORM", " 00000A4D", {}},
        {"COMM:eng:", "c", {}}};
    tags::WriteSettings settings;
    const Bytes withV1 = sampleAudio + Id3v1("old", "old", "1900", 1, 0);
    // The file, "add", "drop", whether it ends with an ID3v1 tag.
    for (const auto& [file, configured, dropped, expectV1] :
         {std::tuple{sampleAudio, false, false, false}, std::tuple{sampleAudio, true, false, true},
          std::tuple{withV1, false, false, true}, std::tuple{withV1, false, true, false}}) {
        settings.writeId3v1 = configured;
        settings.dropId3v1 = dropped;
        WritePlan plan;
        ASSERT_TRUE(mp3::PlanTagWrite(Scan(file), items, settings, plan));
        const Bytes written = Apply(file, plan);
        ASSERT_EQ(plan.tail.size(), expectV1 ? 128u : 0u);
        EXPECT_EQ(Bytes(written.end() - std::ptrdiff_t(plan.tail.size() + sampleAudio.size()),
                        written.end() - std::ptrdiff_t(plan.tail.size())),
                  sampleAudio);
        if (expectV1) {
            const uint8_t* v1 = &written[written.size() - 128];
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(v1 + 3), 30),
                      "? Caf\xE9 and a title longer than");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(v1 + 93), 4), "2004");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(v1 + 97), 2),
                      std::string("c\0", 2));
            EXPECT_EQ(v1[125], 0);
            EXPECT_EQ(v1[126], 12);
            EXPECT_EQ(v1[127], 17);
        }
    }
}

// The tag job reads the elements, removes every tag and writes the elements back: a file whose
// only tags were trailing ones ends up with all their elements in its new ID3v2 tag, and its
// ID3v1 tag, which the removal took, comes back brought up to date without being configured.
TEST(Mp3File, TheTagJobCarriesTrailingTagsIntoId3v2) {
    const Bytes file =
        sampleAudio +
        ApeTag({{"Title", B("ape title")},
                {"REPLAYGAIN_TRACK_GAIN", B("-2 dB")},
                {"Cover Art (Front)", B("c.png") + Bytes{0} + B("\x89PNG\r\n\x1A\n"), 1}}) +
        Lyrics3v2({{"LYR", "words"}, {"EAL", "An album"}}) +
        Id3v1("v1 title", "v1 artist", "1999", 2, 17);
    const mp3::Mp3Scan before = Scan(file);
    EXPECT_EQ(
        Sorted(Describe(before.items)),
        Sorted({"TITLE=ape title", "TXXX:REPLAYGAIN_TRACK_GAIN=-2 dB",
                "APIC:3:c.png=image/png +89504e470d0a1a0a", "USLT:eng:=words", "ALBUM=An album",
                "ARTIST=v1 artist", "YEAR=1999", "TRACK=2", "GENRE=Rock", "ID3v1= +544147"}));
    const Bytes removed = Apply(file, mp3::PlanRemoval(before));
    ASSERT_EQ(removed, sampleAudio);
    for (int version : {3, 4}) {
        tags::WriteSettings settings;
        settings.version = version;
        WritePlan plan;
        ASSERT_TRUE(mp3::PlanTagWrite(Scan(removed), before.items, settings, plan));
        const Bytes written = Apply(removed, plan);
        EXPECT_EQ(Sorted(Describe(Scan(written).items)), Sorted(Describe(before.items)))
            << "v2." << version;
        ASSERT_GT(written.size(), sampleAudio.size() + 128);
        const Bytes v1(written.end() - 128, written.end());
        EXPECT_EQ(v1, tags::RenderId3v1(before.items)) << "v2." << version;
        EXPECT_EQ(std::string(v1.begin() + 3, v1.begin() + 12), "ape title");
        EXPECT_EQ(
            Bytes(written.end() - std::ptrdiff_t(128 + sampleAudio.size()), written.end() - 128),
            sampleAudio);
    }
}
