#include "ogg/ogg_bytes.h"

#include <gtest/gtest.h>

using namespace oggtest;
using ogg::ScanError;

namespace {

Bytes Slice(const Bytes& file, uint64_t from, uint64_t to) {
    return Bytes(file.begin() + std::ptrdiff_t(from), file.begin() + std::ptrdiff_t(to));
}

Bytes Resized(Bytes packet, std::size_t size, uint8_t fill = 0x41) {
    packet.resize(size, fill);
    return packet;
}

// What the new file holds: every page valid, the audio pages' bodies, granule positions and
// flags as before, and the comment header given.
void ExpectWritten(const Bytes& before, const Bytes& after, const Bytes& comment) {
    ogg::OggStream old, now;
    ASSERT_EQ(Scan(before, old), ScanError::none);
    ASSERT_EQ(Scan(after, now), ScanError::none);
    EXPECT_EQ(now.commentPacket, comment);
    EXPECT_EQ(now.firstPage, old.firstPage);
    EXPECT_EQ(now.setupPacket, old.setupPacket);
    EXPECT_EQ(now.serial, old.serial);
    const std::vector<Bytes> oldAudio = SplitPages(Slice(before, old.headerEnd, before.size()));
    const std::vector<Bytes> newAudio = SplitPages(Slice(after, now.headerEnd, after.size()));
    ASSERT_EQ(newAudio.size(), oldAudio.size());
    for (std::size_t i = 0; i < newAudio.size(); ++i) {
        EXPECT_EQ(Slice(newAudio[i], 0, 18), Slice(oldAudio[i], 0, 18));
        EXPECT_EQ(Slice(newAudio[i], 26, newAudio[i].size()),
                  Slice(oldAudio[i], 26, oldAudio[i].size()));
    }
}

const ogg::CommentLayout padded = {true, 4096, 100};

} // namespace

// A comment header that shrinks or grows within what the old pages hold is padded to fill them
// exactly and written in place; one that outgrows them, or would leave more padding than is
// kept, makes a new file whose audio pages are renumbered when the header pages are more or
// fewer.
TEST(OggWritePlan, FillsTheOldHeaderPagesOrLaysThemOutAnew) {
    const struct {
        const char* sample;
        int change; // bytes added to the comment header
        ogg::CommentLayout layout;
        bool inPlace;
        int pagesAdded;
    } cases[] = {
        {"opus_opusenc.opus", -300, padded, true, 0},
        {"opus_opusenc.opus", 0, padded, true, 0},
        {"vorbis_oggenc.ogg", -40, padded, true, 0},
        {"vorbis_oggenc.ogg", 70000, padded, false, 1},
        {"opus_ffmpeg.opus", 70000, padded, false, 1},
        {"opus_ffmpeg.opus", 200, padded, false, 0},
        {"vorbis_spanning_comment.ogg", -60000, padded, false, -1},
        {"vorbis_spanning_comment.ogg", -60000, {true, UINT64_MAX, 100}, true, 0},
        {"vorbis_spanning_comment.ogg", -3000, padded, true, 0},
        // Without padding, only a comment header of the old length fits in place.
        {"opus_opusenc.opus", 0, {false, 65536, 100}, true, 0},
        {"opus_opusenc.opus", -300, {false, 65536, 100}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << " " << c.change);
        const Bytes file = ReadSample(c.sample);
        ogg::OggStream stream;
        ASSERT_EQ(Scan(file, stream), ScanError::none);
        const Bytes comment =
            Resized(stream.commentPacket, std::size_t(int(stream.commentPacket.size()) + c.change));
        WritePlan plan;
        ASSERT_TRUE(ogg::PlanHeaderPages(stream, comment, c.layout, plan));
        EXPECT_EQ(plan.inPlace, c.inPlace);
        EXPECT_EQ(plan.keepFrom, stream.headerEnd);
        EXPECT_EQ(plan.keepTo, file.size());
        EXPECT_EQ(bool(plan.rewriteKept), c.pagesAdded != 0);
        const Bytes after = Apply(file, plan);
        EXPECT_EQ(int(SplitPages(after).size()) - int(SplitPages(file).size()), c.pagesAdded);
        if (c.inPlace) {
            EXPECT_EQ(plan.head.size(), stream.headerEnd);
        }
        // Padding is zeros after the comment header, in place as much as fills the pages, in a
        // new file what the layout gives.
        ogg::OggStream written;
        ASSERT_EQ(Scan(after, written), ScanError::none);
        ASSERT_GE(written.commentPacket.size(), comment.size());
        const std::size_t padding = written.commentPacket.size() - comment.size();
        if (!c.inPlace) {
            EXPECT_EQ(padding, c.layout.canPad ? c.layout.freshPadding : 0);
        }
        ExpectWritten(file, after, Resized(comment, comment.size() + padding, 0));
    }
}

// Lengths the old header pages cannot take with any padding: a comment header of 254 bytes takes
// 255 bytes with its lacing value, one of 255 takes 257.
TEST(OggWritePlan, FindsThePaddingThatFillsTheOldPagesExactly) {
    ogg::OggStream stream;
    stream.kind = ogg::StreamKind::opus;
    stream.headerPageCount = 1;
    const struct {
        uint64_t pageBytes;
        bool fills;
        uint64_t length;
    } cases[] = {
        {28, true, 0},
        {282, true, 254},
        {283, false, 0},
        {284, true, 255},
        {27 + 255 + 255 * 254, true, 255 * 254}, // a full page
        {27 + 256 + 255 * 255, false, 0},        // 256 segments
        {20, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageBytes);
        stream.headerStart = 100;
        stream.headerEnd = 100 + c.pageBytes;
        uint64_t padding = 0;
        ASSERT_EQ(ogg::PaddingToFill(stream, 0, padding), c.fills);
        if (c.fills) {
            EXPECT_EQ(padding, c.length);
            EXPECT_FALSE(ogg::PaddingToFill(stream, std::size_t(c.length) + 1, padding));
        }
    }
}

// A stream without audio keeps its EOS flag on the last header page, however many there are.
TEST(OggWritePlan, HeaderPagesThatEndTheStreamKeepTheirEosFlag) {
    std::vector<Bytes> pages = SplitPages(ReadSample("opus_ffmpeg.opus"));
    pages[1][5] |= ogg::lastPage;
    const Bytes file = Join({pages[0], Resealed(pages[1])});
    ogg::OggStream stream;
    ASSERT_EQ(Scan(file, stream), ScanError::none);
    ASSERT_TRUE(stream.headersEndStream);
    WritePlan plan;
    ASSERT_TRUE(ogg::PlanHeaderPages(stream, Resized(stream.commentPacket, 70000), padded, plan));
    const std::vector<Bytes> written = SplitPages(Apply(file, plan));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1][5], 0);
    EXPECT_EQ(written[2][5], ogg::continuedPacket | ogg::lastPage);
    ogg::OggStream again;
    EXPECT_EQ(Scan(Join(written), again), ScanError::none);
}
