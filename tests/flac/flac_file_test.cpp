#include "flac/flac_bytes.h"
#include "reference_codecs/flac/core/flac_file.h"
#include "reference_codecs/tags/comment_naming.h"
#include "tags/read_counting_source.h"
#include "tags/tag_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace flactest;
using tags::TagItem;

namespace {

// A real PNG header, so that a picture re-added after a removal gets its numbers back.
const Bytes pngBytes = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + BigEndian32(13) +
                       B("IHDR") + BigEndian32(64) + BigEndian32(32) + Bytes{8, 2, 0, 0, 0} +
                       Bytes(40, 0x5A);
// The bodies of this block and the next three are filler: the tests want them back unchanged and
// do not look inside.
const Bytes seekTable = Bytes(18, 0x11);
const Bytes applicationBlock = B("abcd") + Bytes{0, 1, 2, 0xFF};
const Bytes cueSheet = Bytes(396, 0x22);
// Goes in as block type 9, which the FLAC format reserves. Such a block has to be carried along,
// not dropped.
const Bytes unknownBlock = B("reserved type nine");
// 4000 bytes that begin with 0xFF 0xF8, so the scan finds a frame start right after the metadata.
const Bytes sampleAudio = Audio();

// The stated 64 by 32 pixels match the IHDR chunk in pngBytes. Change one without the other and a
// picture rebuilt from its image data no longer equals the block it came from.
Bytes PictureOf(uint32_t type, const std::string& desc) {
    return PictureBody(type, "image/png", desc, pngBytes, 64, 32);
}

// Every kind of block, the tags among the others.
Bytes Library(std::size_t padding = 200) {
    // The pictures are kept apart by another block, and tags and other blocks alternate, so a plan
    // that loses or reorders a block shows up. With padding 0 the padding block is still there, as
    // a header with an empty body.
    return Metadata({{0, StreamInfo()},
                     {3, seekTable},
                     {4, Comments("reference libFLAC 1.4.2",
                                  {"TITLE=Песня", "ARTIST=a1", "ARTIST=a2", "TRACKNUMBER=3",
                                   "TRACKTOTAL=9", "DATE=2001", "CUSTOM=c"})},
                     {2, applicationBlock},
                     {6, PictureOf(3, "front")},
                     {5, cueSheet},
                     {6, PictureOf(4, "back")},
                     {9, unknownBlock},
                     {1, Bytes(padding, 0)}}) +
           sampleAudio;
}

// Joins the items in their order, so a comparison also checks the order. A payload shows only as
// "+bytes", as in "APIC:3:front=image/png+bytes;": different image data gives the same text, and
// tests that care compare the pictures themselves.
std::string Describe(const std::vector<TagItem>& items) {
    std::string text;
    for (const TagItem& item : items) {
        text += item.name + "=" + item.value + (item.payload.empty() ? "" : "+bytes") + ";";
    }
    return text;
}

// Leaves what a tag write must not touch. Padding needs no filter, because the scan does not list
// it among its blocks: Library has a padding block, yet five blocks remain, STREAMINFO included.
std::vector<flac::MetadataBlock> OtherBlocks(const flac::FlacScan& scan) {
    std::vector<flac::MetadataBlock> blocks;
    for (const flac::MetadataBlock& b : scan.blocks) {
        if (b.type != flac::VorbisComment && b.type != flac::Picture) {
            blocks.push_back(b);
        }
    }
    return blocks;
}

// Compares type and body pair by pair, so the order counts. Where a block lies in the file is not
// compared, since a write may move it.
bool SameBlocks(const std::vector<flac::MetadataBlock>& a,
                const std::vector<flac::MetadataBlock>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].body != b[i].body) {
            return false;
        }
    }
    return true;
}

// The removal as DeleteAllTags plans it, from the scan that reads no picture: it must be the plan
// of a full scan, byte for byte.
void ExpectTheRemovalScanPlansTheSame(const Bytes& file, const WritePlan& full, const char* what) {
    // Scans the bytes afresh at the shallower depth and compares all five parts of the plan with
    // the one given. A failed ASSERT in here leaves only this helper; the calling test goes on.
    tags::MemorySource source(file);
    flac::FlacScan scan;
    ASSERT_TRUE(flac::ScanFlac(source, scan, flac::ScanDepth::removal)) << what;
    WritePlan plan;
    ASSERT_TRUE(flac::PlanRemoval(scan, -1, plan)) << what;
    EXPECT_EQ(plan.inPlace, full.inPlace) << what;
    EXPECT_EQ(plan.head, full.head) << what;
    EXPECT_EQ(plan.keepFrom, full.keepFrom) << what;
    EXPECT_EQ(plan.keepTo, full.keepTo) << what;
    EXPECT_EQ(plan.tail, full.tail) << what;
}

// Takes the bytes from audioStart up to but not including audioEnd, which leaves out tags at the
// end of the file. The scan must be of these same bytes, or the range is wrong.
Bytes AudioOf(const Bytes& file, const flac::FlacScan& scan) {
    return Bytes(file.begin() + std::ptrdiff_t(scan.audioStart),
                 file.begin() + std::ptrdiff_t(scan.audioEnd));
}

} // namespace

TEST(FlacFile, ReadsNumbersCommentsPicturesAndEveryOtherBlock) {
    const Bytes file = Library();
    flac::FlacScan scan;
    ASSERT_TRUE(Scan(file, scan));
    EXPECT_EQ(scan.audioStart, file.size() - sampleAudio.size());
    EXPECT_EQ(scan.audioEnd, file.size());
    EXPECT_EQ(scan.vendor, "reference libFLAC 1.4.2");
    EXPECT_TRUE(scan.tagsReadable);
    // Comments come first in file order, then the pictures as APIC:type:description with the MIME
    // type as value. TRACKNUMBER=3 and TRACKTOTAL=9 are joined to TRACK=3/9, while TRACKTOTAL also
    // stays an item of its own; DATE is read as YEAR.
    EXPECT_EQ(Describe(scan.items),
              "TITLE=Песня;ARTIST=a1;ARTIST=a2;TRACK=3/9;TRACKTOTAL=9;YEAR=2001;"
              "CUSTOM=c;APIC:3:front=image/png+bytes;"
              "APIC:4:back=image/png+bytes;");
    ASSERT_EQ(scan.pictures.size(), 2u);
    EXPECT_EQ(scan.pictures[1].width, 64u);
    EXPECT_EQ(scan.pictures[1].data, pngBytes);
    // 441000 samples at 44.1 kHz: 10 s; 4000 audio bytes over 10 s: 3 kbit/s.
    const flac::FileNumbers n = flac::NumbersOf(scan);
    EXPECT_EQ(n.sampleRate, 44100);
    EXPECT_EQ(n.bitrateKbps, 3);
    EXPECT_EQ(n.channels, 2);
    EXPECT_EQ(n.durationMs, 10000);
    EXPECT_EQ(n.bitsPerSample, 16);

    const std::vector<flac::MetadataBlock> others = OtherBlocks(scan);
    // STREAMINFO, seek table, application block, cue sheet and type 9; index 0 is STREAMINFO, so
    // the checks below start at 1.
    ASSERT_EQ(others.size(), 5u);
    EXPECT_EQ(others[1].body, seekTable);
    EXPECT_EQ(others[2].body, applicationBlock);
    EXPECT_EQ(others[3].body, cueSheet);
    EXPECT_EQ(others[4].type, 9);
    EXPECT_EQ(others[4].body, unknownBlock);
}

TEST(FlacFile, RefusesWhatIsNotFlac) {
    const Bytes info = StreamInfo();
    Bytes pastFile = Metadata({{0, info}, {4, Comments("v", {})}});
    // A block header is one byte of flag and type, then three bytes of length. Three bytes before
    // the body is therefore the length's highest byte, and 0x7F there claims more than 8 million
    // bytes.
    pastFile[pastFile.size() - Comments("v", {}).size() - 3] = 0x7F; // length far past the end
    // Each file breaks one rule and is otherwise well formed, so a refusal can be traced to that
    // rule. In the case where audio is read as blocks, the first audio byte 0xFF reads as a header
    // with the last flag set and type 127, the invalid type.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"another format", B("OggS") + Bytes(100, 0)},
        {"ID3v2 and no marker",
         tagtest::Tag(3, {tagtest::Frame23("TIT2", Bytes{0, 'x'})}) + B("RIFF") + sampleAudio},
        {"ID3v2 past the file",
         tagtest::TagHeader(3, 0, 5000) + Metadata({{0, info}}) + sampleAudio},
        {"sample rate 0", Metadata({{0, StreamInfo(0)}}) + sampleAudio},
        {"STREAMINFO too short",
         Metadata({{0, Bytes(info.begin(), info.end() - 1)}}) + sampleAudio},
        {"first block no STREAMINFO", Metadata({{4, Comments("v", {})}, {0, info}}) + sampleAudio},
        {"second STREAMINFO", Metadata({{0, info}, {0, info}}) + sampleAudio},
        {"block length past the file", pastFile + sampleAudio},
        {"last block never flagged, file ends", Metadata({{0, info}, {1, Bytes(8, 0)}}, false)},
        {"last block never flagged, audio read as blocks",
         Metadata({{0, info}, {1, Bytes(8, 0)}}, false) + sampleAudio},
        {"invalid block type", Metadata({{0, info}, {127, Bytes(4, 0)}}) + sampleAudio},
        {"no frame after the metadata", Metadata({{0, info}}) + B("junk") + sampleAudio},
        {"only the marker", B("fLaC")},
    };
    for (const auto& c : cases) {
        flac::FlacScan scan;
        EXPECT_FALSE(Scan(c.file, scan)) << c.what;
    }
    flac::FlacScan scan;
    // The metadata ends exactly at the end of the file, as in the refused case above that has no
    // audio; here the last block carries its flag, and that makes the difference.
    EXPECT_TRUE(Scan(Metadata({{0, info}}), scan)) << "no audio frames at all is still FLAC";
}

TEST(FlacFile, Id3TagsFillOnlyNamesTheCommentsLack) {
    const Bytes id3v2 = tagtest::Tag(3,
                                     {tagtest::Frame23("TIT2", tagtest::Latin1Text("v2 title")),
                                      tagtest::Frame23("TPE1", tagtest::Latin1Text("v2 artist"))},
                                     20);
    const Bytes file = id3v2 + Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=mine"})}}) +
                       sampleAudio + tagtest::Id3v1("v1 title", "v1 artist", "1999", 4, 17);
    flac::FlacScan scan;
    ASSERT_TRUE(Scan(file, scan));
    // The metadata begins behind the whole ID3v2 tag, including the tag's 20 bytes of padding.
    EXPECT_EQ(scan.metadataStart, id3v2.size());
    EXPECT_EQ(scan.audioEnd, file.size() - 128);
    // The sources rank comments, ID3v2, ID3v1. TITLE is in the comments, so both ID3 titles are
    // dropped; the artist comes from ID3v2, which hides the ID3v1 artist; year, track and genre
    // are left to ID3v1, where genre 17 is Rock.
    EXPECT_EQ(Describe(scan.items), "TITLE=mine;ARTIST=v2 artist;YEAR=1999;TRACK=4;GENRE=Rock;");
}

TEST(FlacFile, UnreadableTagsAreMarkedAndStillRemovable) {
    // The block announces 1000 comments, but a single one of three bytes follows.
    const Bytes lyingCount =
        LittleEndian32(1) + B("v") + LittleEndian32(1000) + LittleEndian32(3) + B("A=1");
    // The MIME length is 0xFFFFFFFF with nine bytes behind it. Added to the offset 8 in 32 bits it
    // wraps to 7, so a bounds check on such a sum would let it pass.
    const Bytes badPicture = BigEndian32(3) + BigEndian32(0xFFFFFFFF) + B("image/png");
    // The extended header claims more bytes than the tag has.
    const Bytes badId3 = tagtest::Wrap(3, 0x40,
                                       BigEndian32(5000) + Bytes(6, 0) +
                                           tagtest::Frame23("TIT2", Bytes{0, 'k', 'e', 'p', 't'}));
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"comment count that lies", Metadata({{0, StreamInfo()}, {4, lyingCount}}) + sampleAudio},
        {"picture length that overflows",
         Metadata({{0, StreamInfo()}, {6, badPicture}}) + sampleAudio},
        {"ID3v2 extended header past its tag",
         badId3 + Metadata({{0, StreamInfo()}}) + sampleAudio},
    };
    for (const auto& c : cases) {
        flac::FlacScan scan;
        ASSERT_TRUE(Scan(c.file, scan)) << c.what;
        // Broken tags do not make the scan fail: the file is still FLAC with a known audio range.
        // Only the flag tells that the item list cannot be relied on to be complete.
        EXPECT_FALSE(scan.tagsReadable) << c.what;
        WritePlan plan;
        ASSERT_TRUE(flac::PlanRemoval(scan, -1, plan)) << c.what;
        EXPECT_TRUE(plan.inPlace) << c.what;
        ExpectTheRemovalScanPlansTheSame(c.file, plan, c.what);
        flac::FlacScan after;
        ASSERT_TRUE(Scan(Apply(c.file, plan), after)) << c.what;
        // The removal replaces the damaged tag with padding, so the flag is true again and the
        // file can take new tags.
        EXPECT_TRUE(after.tagsReadable) << c.what;
        EXPECT_TRUE(after.items.empty()) << c.what;
        EXPECT_EQ(AudioOf(Apply(c.file, plan), after), sampleAudio) << c.what;
    }
}

TEST(FlacFile, RemovalTurnsTagSpaceIntoPaddingInPlace) {
    const Bytes id3v2 = tagtest::Tag(4, {tagtest::Frame24("TIT2", Bytes{3, 'x'})}, 100);
    const Bytes v1 = tagtest::Id3v1("t", "a", "1999", 1, 17);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"comments and pictures", Library()},  {"no padding at all", Library(0)},
        {"ID3v2 in front", id3v2 + Library()}, {"ID3v1 at the end", Library() + v1},
        {"both", id3v2 + Library(0) + v1},
    };
    // Every case must work in place, also without spare padding: a removal only frees space, and
    // the freed bytes become padding.
    for (const auto& c : cases) {
        flac::FlacScan before;
        ASSERT_TRUE(Scan(c.file, before)) << c.what;
        WritePlan plan;
        ASSERT_TRUE(flac::PlanRemoval(before, -1, plan)) << c.what;
        EXPECT_TRUE(plan.inPlace) << c.what;
        // The new head is as long as everything that was in front of the audio, an ID3v2 tag
        // included. One byte more or less would overwrite audio or leave a gap before it.
        EXPECT_EQ(plan.head.size(), before.audioStart) << c.what;
        ExpectTheRemovalScanPlansTheSame(c.file, plan, c.what);
        const Bytes after = Apply(c.file, plan);
        // Nothing follows the audio any more, so an ID3v1 tag at the end has been cut off.
        EXPECT_EQ(after.size(), before.audioStart + sampleAudio.size()) << c.what;
        flac::FlacScan scan;
        ASSERT_TRUE(Scan(after, scan)) << c.what;
        // The space of an ID3v2 tag in front is now part of the metadata, with the "fLaC" marker
        // moved to the first byte.
        EXPECT_EQ(scan.metadataStart, 0u) << c.what;
        EXPECT_TRUE(scan.items.empty()) << c.what;
        // The vendor string is no tag; it has to outlive the comments that stood beside it.
        EXPECT_EQ(scan.vendor, "reference libFLAC 1.4.2") << c.what;
        EXPECT_TRUE(SameBlocks(OtherBlocks(scan), OtherBlocks(before))) << c.what;
        EXPECT_EQ(AudioOf(after, scan), sampleAudio) << c.what;
    }
}

TEST(FlacFile, TagJobRoundTripIsLosslessAndStaysInPlace) {
    // The tag job removes first and writes second. The freed tag space and the 2000 bytes of
    // padding leave ample room for the same tags, so neither step should need a new file.
    const Bytes file = Library(2000);
    flac::FlacScan original;
    ASSERT_TRUE(Scan(file, original));
    WritePlan remove, write;
    ASSERT_TRUE(flac::PlanRemoval(original, -1, remove));
    const Bytes cleared = Apply(file, remove);
    flac::FlacScan empty;
    ASSERT_TRUE(Scan(cleared, empty));
    ASSERT_TRUE(
        flac::PlanTagWrite(empty, tags::MergeCommentItems(empty.items, original.items), -1, write));
    EXPECT_TRUE(remove.inPlace && write.inPlace);
    const Bytes written = Apply(cleared, write);
    // Tags and padding only traded places, so the size is what it was.
    EXPECT_EQ(written.size(), file.size());

    flac::FlacScan back;
    ASSERT_TRUE(Scan(written, back));
    EXPECT_EQ(Describe(back.items), Describe(original.items));
    EXPECT_EQ(back.vendor, original.vendor);
    // The pictures come back with every field: their numbers from the PNG's own header.
    ASSERT_EQ(back.pictures.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tags::RenderPicture(back.pictures[i]), tags::RenderPicture(original.pictures[i]));
    }
    EXPECT_TRUE(SameBlocks(OtherBlocks(back), OtherBlocks(original)));
    EXPECT_EQ(AudioOf(written, back), sampleAudio);
}

// Every field of a picture block is what the file states, also numbers no image header gives,
// both for a write over the file and for the tag job's write after DeleteAllTags.
TEST(FlacFile, PicturesKeepEveryFieldTheFileStates) {
    // The stated numbers are ones the codec could not work out from the data: the second case says
    // 1 by 2 pixels over a PNG header of 64 by 32, and the largest type fills its 32-bit field.
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"an image the codec cannot measure",
         PictureBody(3, "image/webp", "d", B("RIFF....WEBP"), 11, 22)},
        {"a PNG whose header says otherwise", PictureBody(3, "image/png", "", pngBytes, 1, 2)},
        {"a link", PictureBody(3, "-->", "", B("http://example.org/c.png"), 1, 1)},
        {"no image data", PictureBody(4, "image/jpeg", "back", {})},
        {"the largest type", PictureBody(4294967295u, "image/png", "", pngBytes, 64, 32)},
    };
    for (const auto& c : cases) {
        const Bytes file =
            Metadata({{0, StreamInfo()}, {6, c.body}, {1, Bytes(100, 0)}}) + sampleAudio;
        flac::FlacScan scan, removed, back;
        ASSERT_TRUE(Scan(file, scan)) << c.what;
        WritePlan plan;
        ASSERT_TRUE(flac::PlanRemoval(scan, -1, plan));
        const Bytes cleared = Apply(file, plan);
        ASSERT_TRUE(Scan(cleared, removed));
        std::vector<TagItem> items = scan.items;
        // With a new title in front, the write has something to change beside the picture, and the
        // expected order is title, then picture.
        items.insert(items.begin(), {"TITLE", "new", {}});
        // The first pass writes over the file that still has the picture, the second over the
        // cleared one. The plan object is reused, so PlanTagWrite has to replace all that an
        // earlier plan left in it.
        for (const auto& [before, old] : {std::pair{&file, &scan}, std::pair{&cleared, &removed}}) {
            ASSERT_TRUE(
                flac::PlanTagWrite(*old, tags::MergeCommentItems(old->items, items), -1, plan));
            ASSERT_TRUE(Scan(Apply(*before, plan), back));
            ASSERT_EQ(back.pictures.size(), 1u) << c.what;
            // The rendered block is compared whole, so one wrong number, text or data byte fails
            // the case.
            EXPECT_EQ(tags::RenderPicture(back.pictures[0]), c.body) << c.what;
            EXPECT_EQ(Describe(back.items), Describe(items)) << c.what;
        }
    }
}

TEST(FlacFile, WritesInPlaceWhenThePaddingFitsOtherwiseRewrites) {
    const Bytes audio = Audio(40000);
    auto fileWith = [&](std::size_t padding) {
        return Metadata(
                   {{0, StreamInfo()}, {4, Comments("v", {"TITLE=t"})}, {1, Bytes(padding, 0)}}) +
               audio;
    };
    // The block with its 4-byte header, as it is before the new field goes in.
    const std::size_t commentBlock = 4 + Comments("v", {"TITLE=t"}).size();
    // The same TITLE plus an extra field of this many bytes ("X=" + value).
    const std::size_t keepLimit = 65536 + audio.size() / 40, fresh = 1024 + audio.size() / 200;
    // The room is the padding body plus its 4-byte header, 504 bytes for a padding of 500. Growth
    // of 504 uses it up; 502 leaves 2 bytes, too few for a header, so the file is rewritten. With
    // 40000 audio bytes, at most 65536 + 1000 = 66536 bytes of padding are kept, and a rewrite
    // adds 1024 + 200 = 1224. A configured value replaces both numbers: growth of 100 would leave
    // 400, more than 300, so a rewrite leaves 300.
    const struct {
        const char* what;
        std::size_t padding;
        std::size_t extra; // bytes the new comment block grows by
        int64_t configured;
        bool inPlace;
        std::size_t paddingAfter; // padding body after the write
    } cases[] = {
        {"fits the padding", 500, 100, -1, true, 500 - 100},
        {"fits exactly, no padding left", 500, 504, -1, true, 0},
        {"leaves a gap a header cannot fill", 500, 502, -1, false, fresh},
        {"larger than the padding", 500, 600, -1, false, fresh},
        {"leaves more padding than the rule keeps", keepLimit + 500, 8, -1, false, fresh},
        {"leaves exactly what the rule keeps", keepLimit + 8, 8, -1, true, keepLimit},
        {"a configured padding is the most kept", 500, 100, 300, false, 300},
        {"and what a rewrite gets", 500, 600, 0, false, 0},
    };
    for (const auto& c : cases) {
        const Bytes file = fileWith(c.padding);
        flac::FlacScan scan;
        ASSERT_TRUE(Scan(file, scan)) << c.what;
        std::vector<TagItem> items = scan.items;
        // A comment costs a 4-byte length, the two bytes "X=" and its value, so the value gets
        // extra - 6 bytes: 94 for a growth of 100. An extra below 6 would wrap around as an
        // unsigned number.
        items.push_back({"X", std::string(c.extra - 4 - 2, 'v'), {}});
        WritePlan plan;
        ASSERT_TRUE(flac::PlanTagWrite(scan, items, c.configured, plan)) << c.what;
        EXPECT_EQ(plan.inPlace, c.inPlace) << c.what;
        const Bytes written = Apply(file, plan);
        // The marker, the STREAMINFO header and body, and the grown comment block: 4 + 4 + 34 +
        // commentBlock + extra.
        const std::size_t metadata = 4 + 4 + 34 + commentBlock + c.extra;
        // A padding of 0 means no padding block at all, so its 4-byte header is not counted
        // either.
        EXPECT_EQ(written.size(),
                  metadata + (c.paddingAfter ? 4 + c.paddingAfter : 0) + audio.size())
            << c.what;
        flac::FlacScan back;
        ASSERT_TRUE(Scan(written, back)) << c.what;
        EXPECT_EQ(back.items.back().name, "X") << c.what;
        EXPECT_EQ(AudioOf(written, back), audio) << c.what;
    }
}

TEST(FlacFile, LargePaddingIsSplitIntoBlocksItsLengthFieldCanHold) {
    // An ID3v2 tag of 20 MiB in front turns into more padding than one block can say.
    const Bytes huge = tagtest::TagHeader(4, 0, 20u << 20) + Bytes(20u << 20, 0);
    const Bytes file = huge + Metadata({{0, StreamInfo()}}) + sampleAudio;
    flac::FlacScan scan;
    ASSERT_TRUE(Scan(file, scan));
    WritePlan plan;
    ASSERT_TRUE(flac::PlanRemoval(scan, -1, plan));
    EXPECT_TRUE(plan.inPlace);
    // The headers of the extra padding blocks must come out of the freed space; otherwise the
    // audio would move.
    EXPECT_EQ(plan.head.size(), scan.audioStart);
    flac::FlacScan back;
    ASSERT_TRUE(Scan(Apply(file, plan), back));
    EXPECT_EQ(back.audioStart, scan.audioStart);
    EXPECT_EQ(AudioOf(Apply(file, plan), back), sampleAudio);
}

// The tag job on a file with foreign tags at its end: the appended ID3v2, APEv2 and ID3v1 tags
// fill names the comments lack, and their elements come back as comments once the tags are gone.
TEST(FlacFile, TagsAtTheEndAreReadAndCarriedIntoTheComments) {
    // Flag 0x10 announces a footer, the "3DI" part, by which a tag can be found from the end of
    // the file. Its size of 26 is the frame alone: 10 bytes of header, 1 of encoding and 15 of
    // text.
    const Bytes appended = tagtest::Wrap(4, 0x10,
                                         tagtest::Frame24("TPE1", Bytes{3} + B("appended artist")) +
                                             B("3DI") + Bytes{4, 0, 0x10} + tagtest::Syncsafe(26),
                                         10);
    const Bytes ape =
        tagtest::ApeTag({{"Title", B("ape title")}, {"REPLAYGAIN_TRACK_GAIN", B("-1 dB")}});
    // Track 0 and genre 255 mean that neither is set, so this tag can add only its year.
    const Bytes v1 = tagtest::Id3v1("v1 title", "v1 artist", "1999", 0, 255);
    const Bytes file =
        Metadata({{0, StreamInfo()}, {4, Comments("v", {"ALBUM=a"})}, {1, Bytes(300, 0)}}) +
        sampleAudio + appended + ape + v1;
    flac::FlacScan scan;
    ASSERT_TRUE(Scan(file, scan));
    // All three tags lie outside the audio. If one were missed, a removal would leave it behind as
    // if it were sound.
    EXPECT_EQ(scan.audioEnd, file.size() - appended.size() - ape.size() - v1.size());
    // The order shows the rank: comments, ID3v2, APEv2, ID3v1. The ID3v1 title and artist are
    // hidden by the tags ranked before it.
    const char* const elements = "ALBUM=a;ARTIST=appended artist;TITLE=ape title;"
                                 "REPLAYGAIN_TRACK_GAIN=-1 dB;YEAR=1999;";
    EXPECT_EQ(Describe(scan.items), elements);

    WritePlan plan;
    ASSERT_TRUE(flac::PlanRemoval(scan, -1, plan));
    const Bytes removed = Apply(file, plan);
    flac::FlacScan back;
    ASSERT_TRUE(Scan(removed, back));
    EXPECT_EQ(removed.size(), back.audioStart + sampleAudio.size());
    EXPECT_TRUE(back.items.empty());

    // Once over the file with its foreign tags, once over the file after the removal; both must
    // end with the same comments and no tag behind the audio. The added comments take some 90
    // bytes, so the 300 bytes of padding hold them.
    for (const Bytes* before : {&file, &removed}) {
        flac::FlacScan old;
        ASSERT_TRUE(Scan(*before, old));
        ASSERT_TRUE(flac::PlanTagWrite(old, scan.items, -1, plan));
        EXPECT_TRUE(plan.inPlace);
        const Bytes written = Apply(*before, plan);
        ASSERT_TRUE(Scan(written, back));
        EXPECT_EQ(Describe(back.items), elements);
        EXPECT_EQ(written.size(), back.audioStart + sampleAudio.size());
        EXPECT_EQ(AudioOf(written, back), sampleAudio);
    }
}

// The search for the trailing tags has the ID3v1 tag's bytes in hand; the scan reads them no
// second time.
TEST(FlacFile, ScanReadsTheId3v1TagOnce) {
    const Bytes v1 = tagtest::Id3v1("v1 title", "v1 artist", "1999", 0, 17);
    const Bytes file = Library() + v1;
    tagtest::ReadCountingSource source(file, file.size() - v1.size());
    flac::FlacScan scan;
    ASSERT_TRUE(flac::ScanFlac(source, scan));
    // A count of 0 would mean that the tag was never looked at, 2 that the scan went back for it.
    EXPECT_EQ(source.watchedReads, 1);
    // The comments have no genre: the ID3v1 tag's comes from those bytes.
    const bool hasV1Genre = std::any_of(scan.items.begin(), scan.items.end(), [](const auto& i) {
        return i.name == "GENRE" && i.value == "Rock";
    });
    EXPECT_TRUE(hasV1Genre);
}

TEST(FlacFile, AudioEndingInTagIsNoId3v1Tag) {
    // The last 128 bytes start with "TAG" but hold binary data, not text fields.
    Bytes audio = Audio();
    // 3 + 4 + 121 = 128 bytes, the size of an ID3v1 tag, laid over the last audio bytes so that
    // the file's length does not change.
    const Bytes fake = B("TAG") + Bytes{0x01, 0x9C, 0x00, 0x41} + Bytes(121, 0x7F);
    std::copy(fake.begin(), fake.end(), audio.end() - 128);
    const Bytes file =
        Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=t"})}, {1, Bytes(100, 0)}}) + audio;
    flac::FlacScan scan;
    ASSERT_TRUE(Scan(file, scan));
    EXPECT_EQ(scan.audioEnd, file.size());
    EXPECT_EQ(Describe(scan.items), "TITLE=t;");
    WritePlan plan;
    ASSERT_TRUE(flac::PlanRemoval(scan, -1, plan));
    const Bytes removed = Apply(file, plan);
    // The removal must not cut these bytes off: the file still ends with the full audio, the "TAG"
    // bytes included.
    EXPECT_EQ(Bytes(removed.end() - std::ptrdiff_t(audio.size()), removed.end()), audio);
    // An ID3v1 tag padded with spaces is one.
    Bytes spaced = tagtest::Id3v1("title", "artist", "1999", 0, 255);
    // The title field covers bytes 3 to 32 and "title" ends at byte 7, so the spaces replace the
    // zero bytes in the rest of the field.
    std::fill(spaced.begin() + 8, spaced.begin() + 33, ' ');
    ASSERT_TRUE(Scan(file + spaced, scan));
    // Only the appended tag is split off. The lookalike now directly before it still counts as
    // audio.
    EXPECT_EQ(scan.audioEnd, file.size());
}
