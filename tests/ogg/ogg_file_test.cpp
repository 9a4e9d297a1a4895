#include "ogg/ogg_bytes.h"
#include "reference_codecs/ogg/core/base64.h"
#include "reference_codecs/ogg/core/ogg_file.h"
#include "reference_codecs/tags/comment_naming.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace oggtest;
using ogg::ScanError;
using tags::TagItem;

namespace {

std::string Base64(const std::vector<uint8_t>& bytes) {
    std::string text;
    ogg::AppendBase64(bytes.data(), bytes.size(), text);
    return text;
}

ogg::OggScan ScanFile(const Bytes& file) {
    tags::MemorySource source(file);
    ogg::OggScan scan;
    EXPECT_EQ(ogg::ScanOggFile(source, scan), ScanError::none);
    return scan;
}

std::string Describe(const std::vector<TagItem>& items) {
    std::string text;
    for (const TagItem& item : items) {
        text += item.name + "=" + item.value +
                (item.payload.empty() ? "" : "+" + std::to_string(item.payload.size())) + ";";
    }
    return text;
}

Bytes HeaderPages(const Bytes& file) {
    ogg::OggStream stream;
    EXPECT_EQ(Scan(file, stream), ScanError::none);
    return Bytes(file.begin() + std::ptrdiff_t(stream.headerStart),
                 file.begin() + std::ptrdiff_t(stream.headerEnd));
}

bool Contains(const Bytes& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

const Bytes png = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + Bytes{0, 0, 0, 13} +
                  B("IHDR") + Bytes{0, 0, 0, 40, 0, 0, 0, 30, 8, 2, 0, 0, 0} + Bytes(40, 0x5A);

std::string PictureField(uint32_t type, const std::string& desc, const Bytes& image) {
    tags::PictureBlock picture;
    picture.pictureType = type;
    picture.mime = "image/png";
    picture.description = desc;
    picture.width = 7; // numbers of the writer's own, which a write keeps
    picture.height = 9;
    picture.depth = 24;
    picture.data = image;
    return "METADATA_BLOCK_PICTURE=" + Base64(tags::RenderPicture(picture));
}

} // namespace

// Every field, repeats and letter case as they are, the pictures after them; a writer's own
// files too.
TEST(OggFile, ReadsEveryFieldAndPictureOfBothKinds) {
    const std::vector<std::string> fields = {"TITLE=Песня",
                                             "artist=a1",
                                             "Artist=a2",
                                             "MusicBrainz_TrackId=m",
                                             PictureField(4, "back", png),
                                             "COMMENT=c",
                                             "TRACKNUMBER=3",
                                             "TRACKTOTAL=9"};
    // The picture states numbers its image does not have: they follow it as an element of their
    // own.
    const char* expected = "TITLE=Песня;ARTIST=a1;ARTIST=a2;MusicBrainz_TrackId=m;COMM:XXX:=c;"
                           "TRACK=3/9;TRACKTOTAL=9;APIC:4:back=image/png+69;PICTURE:4:back=+16;";
    for (const auto& made :
         {WithCommentHeader("vorbis_ffmpeg.ogg", VorbisHeader(Comments("Xiph", fields))),
          WithCommentHeader("opus_ffmpeg.opus", OpusHeader(Comments("Xiph", fields)))}) {
        const ogg::OggScan scan = ScanFile(made);
        EXPECT_TRUE(scan.tagsReadable);
        EXPECT_EQ(scan.vendor, "Xiph");
        EXPECT_EQ(Describe(scan.items), expected);
        ASSERT_EQ(scan.pictures.size(), 1u);
        EXPECT_EQ(scan.pictures[0].width, 7u);
    }

    EXPECT_EQ(Describe(ScanFile(ReadSample("vorbis_oggenc.ogg")).items),
              "COMM:XXX:=x;TITLE=Title;ARTIST=Artist one;");
    const ogg::OggScan spanning = ScanFile(ReadSample("vorbis_spanning_comment.ogg"));
    EXPECT_EQ(Describe(spanning.items),
              "TITLE=Big;APIC:3:front=image/png+51000;PICTURE:3:front=+16;");
    EXPECT_EQ(spanning.vendor.compare(0, 6, "Xiph.O"), 0);
}

// The old COVERART fields are front covers (their COVERARTMIME the type); one that does not decode
// keeps both kinds of field as they were, as does a picture field that is no picture.
TEST(OggFile, ReadsOldCoverArtAndKeepsPictureFieldsThatDoNotDecode) {
    const std::string jpeg = Base64(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    const struct {
        std::vector<std::string> fields;
        const char* items;
    } cases[] = {
        {{"COVERART=" + Base64(png), "COVERARTMIME=image/x-png"}, "APIC:3:=image/x-png+69;"},
        {{"COVERART=" + jpeg}, "APIC:3:=image/jpeg+4;"},
        {{"COVERART=" + jpeg, "COVERART=%%%%", "COVERARTMIME=image/jpeg"},
         "COVERART="
         "/9j/2Q==;COVERART=%%%%;COVERARTMIME=image/jpeg;"},
        {{"METADATA_BLOCK_PICTURE=" + Base64(B("short"))}, "METADATA_BLOCK_PICTURE=c2hvcnQ=;"},
        {{"METADATA_BLOCK_PICTURE=not base64"}, "METADATA_BLOCK_PICTURE=not base64;"},
    };
    for (const auto& c : cases) {
        const ogg::OggScan scan =
            ScanFile(WithCommentHeader("opus_ffmpeg.opus", OpusHeader(Comments("v", c.fields))));
        EXPECT_EQ(Describe(scan.items), c.items);
    }
    const ogg::OggScan scan = ScanFile(WithCommentHeader(
        "opus_ffmpeg.opus", OpusHeader(Comments("v", {"COVERART=" + Base64(png)}))));
    ASSERT_EQ(scan.pictures.size(), 1u);
    EXPECT_EQ(scan.pictures[0].width, 40u); // from the image itself
}

// A write of what was read gives the same elements, the same vendor string, Opus extra data byte
// for byte and pictures with their numbers; a new picture takes its image's.
TEST(OggFile, WritesBackWhatItReads) {
    const Bytes extra = Bytes{0x01} + B("binary extra data");
    const std::vector<std::string> fields = {"TITLE=t", "ARTIST=a", "ARTIST=b",
                                             PictureField(3, "front", png)};
    for (const auto& made :
         {WithCommentHeader("vorbis_ffmpeg.ogg", VorbisHeader(Comments("Xiph", fields))),
          WithCommentHeader("opus_ffmpeg.opus", OpusHeader(Comments("Xiph", fields), extra)),
          ReadSample("vorbis_spanning_comment.ogg"), ReadSample("opus_opusenc.opus")}) {
        const ogg::OggScan scan = ScanFile(made);
        std::vector<TagItem> items = scan.items;
        items.push_back({"APIC:0:new", "image/png", png});
        WritePlan plan;
        ASSERT_TRUE(ogg::PlanTagWrite(scan, items, -1, plan));
        const ogg::OggScan again = ScanFile(Apply(made, plan));
        EXPECT_EQ(Describe(again.items), Describe(items));
        EXPECT_EQ(again.vendor, scan.vendor);
        EXPECT_EQ(again.header.keptData, scan.header.keptData);
        ASSERT_EQ(again.pictures.size(), scan.pictures.size() + 1);
        for (std::size_t i = 0; i < scan.pictures.size(); ++i) {
            EXPECT_EQ(again.pictures[i].width, scan.pictures[i].width);
            EXPECT_EQ(again.pictures[i].depth, scan.pictures[i].depth);
        }
        EXPECT_EQ(again.pictures.back().width, 40u);
    }
    const ogg::OggScan withExtra = ScanFile(
        WithCommentHeader("opus_ffmpeg.opus", OpusHeader(Comments("Xiph", fields), extra)));
    EXPECT_EQ(withExtra.header.keptData, extra);
    // Padding, whose first byte has its lowest bit clear, is not kept.
    EXPECT_TRUE(ScanFile(ReadSample("opus_opusenc.opus")).header.keptData.empty());
}

// A removal leaves an empty comment header with the vendor string, and no byte of the old tags:
// in place, their space is zeros.
TEST(OggFile, RemovalLeavesAnEmptyHeaderAndNoByteOfTheOldTags) {
    for (const char* sample : {"vorbis_oggenc.ogg", "vorbis_spanning_comment.ogg",
                               "opus_opusenc.opus", "opus_ffmpeg.opus"}) {
        SCOPED_TRACE(sample);
        const Bytes file = ReadSample(sample);
        const ogg::OggScan scan = ScanFile(file);
        WritePlan plan;
        ASSERT_TRUE(ogg::PlanRemoval(scan, -1, plan));
        EXPECT_TRUE(plan.inPlace);
        const Bytes removed = Apply(file, plan);
        const ogg::OggScan after = ScanFile(removed);
        EXPECT_TRUE(after.items.empty());
        EXPECT_EQ(after.vendor, scan.vendor);
        EXPECT_EQ(removed.size(), file.size());
        const Bytes pages = HeaderPages(removed);
        for (const char* old : {"Title", "Artist", "Big", "TITLE"}) {
            EXPECT_FALSE(Contains(pages, old)) << old;
        }
        // Only the magic, the vendor, the count, the framing bit and the setup header are not zero.
        const Bytes& packet = after.stream.commentPacket;
        const std::size_t used = (after.stream.kind == ogg::StreamKind::vorbis ? 7 : 8) + 8 +
                                 after.vendor.size() +
                                 (after.stream.kind == ogg::StreamKind::vorbis ? 1 : 0);
        EXPECT_TRUE(std::all_of(packet.begin() + std::ptrdiff_t(used), packet.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

// DeleteAllTags plans from the scan that copies no field and decodes no picture: the plan of a
// full scan, byte for byte, Opus extra data and lying lengths included.
TEST(OggFile, TheRemovalScanPlansTheRemovalOfAFullScan) {
    const std::vector<std::string> fields = {"TITLE=t", PictureField(3, "front", png)};
    const Bytes extra = Bytes{0x01} + B("binary extra data");
    for (const Bytes& file :
         {ReadSample("vorbis_spanning_comment.ogg"), ReadSample("opus_opusenc.opus"),
          WithCommentHeader("opus_ffmpeg.opus", OpusHeader(Comments("Xiph", fields), extra)),
          WithCommentHeader("opus_ffmpeg.opus", B("OpusTags") + Bytes(4, 0xFF) + B("vendor")),
          WithCommentHeader("vorbis_ffmpeg.ogg", B("\x03vorbis") + Comments("ok", {"A=b"}))}) {
        WritePlan full, light;
        ASSERT_TRUE(ogg::PlanRemoval(ScanFile(file), -1, full));
        tags::MemorySource source(file);
        ogg::OggScan scan;
        ASSERT_EQ(ogg::ScanOggFile(source, scan, nullptr, ogg::ScanDepth::removal),
                  ScanError::none);
        ASSERT_TRUE(ogg::PlanRemoval(scan, -1, light));
        EXPECT_EQ(light.inPlace, full.inPlace);
        EXPECT_EQ(light.head, full.head);
        EXPECT_EQ(light.keepFrom, full.keepFrom);
        EXPECT_EQ(light.keepTo, full.keepTo);
        EXPECT_EQ(bool(light.rewriteKept), bool(full.rewriteKept));
    }
}

// Lengths that lie refuse the update (the elements cannot be read) but not the removal, which
// keeps the vendor string where its own length holds; a Vorbis header without its framing bit is
// refused the same way.
TEST(OggFile, CommentHeadersWhoseLengthsLieCanOnlyBeRemoved) {
    const struct {
        const char* what;
        const char* sample;
        Bytes packet;
        const char* vendorAfter;
    } cases[] = {
        {"vendor length", "opus_ffmpeg.opus", B("OpusTags") + Bytes(4, 0xFF) + B("vendor"),
         "swxtag"},
        {"field count", "opus_ffmpeg.opus",
         B("OpusTags") + LittleEndian32(2) + B("ok") + LittleEndian32(1000) + LittleEndian32(3) +
             B("A=b"),
         "ok"},
        {"field length", "vorbis_ffmpeg.ogg",
         B("\x03vorbis") + LittleEndian32(2) + B("ok") + LittleEndian32(1) + LittleEndian32(99) +
             B("A=b") + Bytes{1},
         "ok"},
        {"no framing bit", "vorbis_ffmpeg.ogg", B("\x03vorbis") + Comments("ok", {"A=b"}), "ok"},
        {"a framing byte of 0", "vorbis_ffmpeg.ogg",
         B("\x03vorbis") + Comments("ok", {"A=b"}) + Bytes{0}, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = WithCommentHeader(c.sample, c.packet);
        const ogg::OggScan scan = ScanFile(file);
        EXPECT_FALSE(scan.tagsReadable);
        EXPECT_TRUE(scan.items.empty());
        WritePlan plan;
        ASSERT_TRUE(ogg::PlanRemoval(scan, -1, plan));
        const ogg::OggScan after = ScanFile(Apply(file, plan));
        EXPECT_TRUE(after.tagsReadable);
        EXPECT_EQ(after.vendor, c.vendorAfter);
        EXPECT_TRUE(after.header.comments.fields.empty());
    }
}

TEST(OggFile, ReportsTheStreamsNumbers) {
    const struct {
        const char* sample;
        int32_t rate, channels;
    } cases[] = {{"vorbis_oggenc.ogg", 44100, 2}, {"opus_opusenc.opus", 48000, 2}};
    for (const auto& c : cases) {
        const Bytes file = ReadSample(c.sample);
        const ogg::OggScan scan = ScanFile(file);
        const ogg::FileNumbers n = ogg::NumbersOf(scan);
        EXPECT_EQ(n.sampleRate, c.rate);
        EXPECT_EQ(n.channels, c.channels);
        EXPECT_EQ(n.durationMs, 1500);
        EXPECT_EQ(n.bitrateKbps, int32_t((file.size() - scan.stream.headerEnd) * 8 / 1500));
    }
    EXPECT_EQ(ogg::NumbersOf(ogg::OggScan()).durationMs, 0);
}
