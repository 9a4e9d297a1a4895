/*
 * Checks how an Ogg file is scanned, how header packets are laid back into pages, and how audio
 * pages are renumbered, on samples from several writers. A test scans a file into an OggStream
 * first, since the layout and renumbering calls take serial, sequence numbers and packets from
 * that result. SplitPages cuts the same bytes independently, so tests can compare page by page or
 * join pages into streams that break one rule. Resealed recomputes a page's checksum, which lets
 * an altered page get past the CRC check or proves that a produced one carries the right value.
 */
#include "ogg/ogg_bytes.h"

#include <gtest/gtest.h>

using namespace oggtest;
using ogg::ScanError;

namespace {

struct Sample {
    const char* name;
    ogg::StreamKind kind;
};
const Sample samples[] = {
    {"vorbis_oggenc.ogg", ogg::StreamKind::vorbis},
    {"vorbis_ffmpeg.ogg", ogg::StreamKind::vorbis},
    {"vorbis_spanning_comment.ogg", ogg::StreamKind::vorbis},
    {"opus_opusenc.opus", ogg::StreamKind::opus},
    {"opus_ffmpeg.opus", ogg::StreamKind::opus},
};

// The range is half open, so to minus from bytes come back. Nothing is clamped: both offsets must
// lie within the file and from must not exceed to.
Bytes Slice(const Bytes& file, uint64_t from, uint64_t to) {
    return Bytes(file.begin() + std::ptrdiff_t(from), file.begin() + std::ptrdiff_t(to));
}

} // namespace

// The writers' header pages come out of the packets again byte for byte: CRC, flags, granule
// positions (0 where a packet ends, -1 where none does) and the page split.
TEST(OggStream, WritersHeaderPagesAreLaidOutAgainByteForByte) {
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const Bytes file = ReadSample(sample.name);
        ogg::OggStream stream;
        ASSERT_EQ(Scan(file, stream), ScanError::none);
        EXPECT_EQ(stream.kind, sample.kind);
        EXPECT_EQ(stream.fileSize, file.size());
        EXPECT_EQ(stream.pageCount, SplitPages(file).size());
        EXPECT_EQ(stream.firstPage, SplitPages(file).front());
        EXPECT_EQ(stream.headerStart, stream.firstPage.size());
        // The page header is 27 fixed bytes plus one lacing value per segment. The identification
        // packet fits one segment, so its body starts at byte 28.
        EXPECT_EQ(stream.idPacket, Slice(stream.firstPage, 28, stream.firstPage.size()));
        EXPECT_FALSE(stream.headersEndStream);

        std::vector<uint8_t> pages;
        // The packets are unchanged and the page count is the one scanned, so any difference comes
        // from the layout itself.
        ASSERT_TRUE(ogg::LayHeaderPages(stream, ogg::LaterHeaders(stream, stream.commentPacket),
                                        stream.headerPageCount, pages));
        EXPECT_EQ(pages, Slice(file, stream.headerStart, stream.headerEnd));
        // These writers fill each header page before starting another, so the smallest possible
        // count is also the count found in the file.
        EXPECT_EQ(ogg::FewestPages({stream.commentPacket.size(), stream.setupPacket.size()}),
                  stream.headerPageCount);
    }
}

TEST(OggStream, ReadsTheHeaderPacketsOfEachKind) {
    // Both scans below share this object, so the empty setup packet expected for Opus also shows
    // that nothing of the Vorbis scan stays behind.
    ogg::OggStream stream;
    ASSERT_EQ(Scan(ReadSample("vorbis_spanning_comment.ogg"), stream), ScanError::none);
    EXPECT_EQ(stream.headerPageCount, 2u);
    // A page has at most 255 segments of 255 bytes, which is 65025. A longer comment packet cannot
    // fit on one page, hence the two header pages above.
    EXPECT_GT(stream.commentPacket.size(), 65025u);
    EXPECT_EQ(Slice(stream.commentPacket, 0, 7), B("\x03vorbis"));
    EXPECT_EQ(Slice(stream.setupPacket, 0, 7), B("\x05vorbis"));
    EXPECT_EQ(stream.lastGranule, 66150u); // 1.5 s at 44.1 kHz

    ASSERT_EQ(Scan(ReadSample("opus_opusenc.opus"), stream), ScanError::none);
    EXPECT_EQ(Slice(stream.commentPacket, 0, 8), B("OpusTags"));
    EXPECT_TRUE(stream.setupPacket.empty());
    EXPECT_EQ(stream.headerPageCount, 1u);
}

// Everything but whole, checked pages of one Vorbis or Opus stream, from the first byte to the
// last, is refused with the reason.
TEST(OggStream, RefusesWhatIsNotOneWholeStream) {
    const Bytes file = ReadSample("vorbis_ffmpeg.ogg");
    const Bytes spanning = ReadSample("vorbis_spanning_comment.ogg");
    const std::vector<Bytes> p = SplitPages(file);
    const std::vector<Bytes> s = SplitPages(spanning);
    // The cases below pick pages by index, so the page counts must hold before anything is built
    // from them.
    ASSERT_EQ(p.size(), 4u);
    ASSERT_EQ(s.size(), 4u);
    // The page is taken by value, leaving the original intact for other cases. Sealing it again
    // matters: with a stale CRC the scan could answer badChecksum instead of the error under test.
    // Offset 4 is the version and offset 5 the flags.
    auto with = [](Bytes page, std::size_t at, uint8_t value) {
        page[at] = value;
        return Resealed(page);
    };
    std::vector<Bytes> second = SplitPages(ReadSample("opus_ffmpeg.opus"));
    Bytes flipped = p[3];
    flipped[flipped.size() / 2] ^= 0x10; // audio bytes of the last page, CRC left as it was
    const Bytes id3v1 = B("TAG") + Bytes(125, ' ');
    const Bytes id3v2 = B("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0};
    const Bytes speexId = B("Speex   ") + Bytes(72, 1);
    ogg::PageHeader speexHeader;
    speexHeader.flags = ogg::firstPage;
    // One lacing value suffices because the packet is 8 + 72 = 80 bytes, and a value below 255
    // also ends the packet. The page is therefore well formed and only its codec is unknown.
    speexHeader.lacing = {uint8_t(speexId.size())};
    std::vector<uint8_t> speexPage;
    ogg::RenderPage(speexHeader, speexId.data(), speexId.size(), speexPage);
    // The comment header's last page with one audio segment after the setup header.
    ogg::OggStream stream;
    ASSERT_EQ(Scan(file, stream), ScanError::none);
    std::vector<uint8_t> sharedBody = stream.commentPacket;
    sharedBody.insert(sharedBody.end(), stream.setupPacket.begin(), stream.setupPacket.end());
    sharedBody.push_back(0x5A);
    ogg::PageHeader shared;
    shared.serial = stream.serial;
    shared.sequence = 1;
    // Each packet is written as a 255 for every full segment and then the remainder, so 600 bytes
    // give 255, 255, 90. The remainder is written even when it is 0, as otherwise the packet would
    // run on into the next one.
    for (const std::size_t size : {stream.commentPacket.size(), stream.setupPacket.size()}) {
        shared.lacing.insert(shared.lacing.end(), size / 255, 255);
        shared.lacing.push_back(uint8_t(size % 255));
    }
    // A third packet of one byte, the 0x5A above, shares the page with the end of the headers.
    shared.lacing.push_back(1);
    std::vector<uint8_t> sharedPage;
    ogg::RenderPage(shared, sharedBody.data(), sharedBody.size(), sharedPage);

    // In calls to with, the second argument is the offset and the third the value, so 5, 5 sets
    // the flags to continued (1) plus last page (4). A file joined to itself keeps its serial and
    // fails on the repeated first page, while a different serial is reported as a second stream.
    const struct {
        const char* what;
        Bytes bytes;
        ScanError error;
    } cases[] = {
        {"empty file", {}, ScanError::notAPage},
        {"a byte in front", Bytes{0} + file, ScanError::notAPage},
        {"an ID3v2 tag in front", id3v2 + file, ScanError::notAPage},
        {"bytes between pages", Join({p[0], p[1], B("junk"), p[2], p[3]}), ScanError::notAPage},
        {"an ID3v1 tag at the end", file + id3v1, ScanError::notAPage},
        {"one byte at the end", file + Bytes{0}, ScanError::notAPage},
        {"the last page cut short", Bytes(file.begin(), file.end() - 1), ScanError::notAPage},
        {"a page of version 1", Join({p[0], with(p[1], 4, 1), p[2], p[3]}), ScanError::notAPage},
        {"an audio page with a bad CRC", Join({p[0], p[1], p[2], flipped}), ScanError::badChecksum},
        {"a header page with a bad CRC",
         Join({p[0], Bytes(p[1].begin(), p[1].end() - 1) + Bytes{uint8_t(p[1].back() ^ 1)}, p[2],
               p[3]}),
         ScanError::badChecksum},
        {"no BOS flag", Join({with(p[0], 5, 0), p[1], p[2], p[3]}), ScanError::noFirstPage},
        {"a second BOS flag", Join({p[0], p[1], with(p[2], 5, ogg::firstPage), p[3]}),
         ScanError::secondFirstPage},
        {"chained after another stream", file + ReadSample("opus_ffmpeg.opus"),
         ScanError::secondStream},
        {"multiplexed with another stream", Join({p[0], second[0], p[1], p[2], p[3]}),
         ScanError::secondStream},
        {"chained with its own serial", file + file, ScanError::secondFirstPage},
        {"a gap in the sequence", Join({p[0], p[1], p[3]}), ScanError::sequenceBroken},
        {"a page repeated", Join({p[0], p[1], p[2], p[2], p[3]}), ScanError::sequenceBroken},
        {"a page after EOS", Join({p[0], p[1], with(p[2], 5, ogg::lastPage), p[3]}),
         ScanError::pageAfterLast},
        {"a page that fails to continue its packet", Join({s[0], s[1], with(s[2], 5, 0), s[3]}),
         ScanError::packetBroken},
        {"a page that continues no packet", Join({p[0], p[1], p[2], with(p[3], 5, 5)}),
         ScanError::packetBroken},
        {"header packets that never complete", Join({s[0], s[1]}), ScanError::headersIncomplete},
        {"only the identification page", p[0], ScanError::headersIncomplete},
        {"Speex", speexPage, ScanError::unknownCodec},
        {"audio on the page where the headers end", Join({p[0], sharedPage}),
         ScanError::headerLayout},
    };
    for (const auto& c : cases) {
        // A fresh object for each case keeps one refused scan from influencing the next.
        ogg::OggStream refused;
        EXPECT_EQ(Scan(c.bytes, refused), c.error) << c.what;
    }
}

// Audio pages an earlier scan found are taken as known, unread, only where the header pages lead
// into them: the same length to the end of the file and the sequence numbers that reach them.
TEST(OggStream, TakesKnownAudioPagesOnlyWhereTheHeaderPagesLeadIntoThem) {
    const Bytes file = ReadSample("opus_ffmpeg.opus");
    ogg::OggStream full;
    ASSERT_EQ(Scan(file, full), ScanError::none);
    EXPECT_EQ(full.audio.size, file.size() - full.headerEnd);
    EXPECT_EQ(full.audio.count, full.pageCount - 1 - full.headerPageCount);
    EXPECT_EQ(full.audio.firstSequence, full.firstSequence + 1 + full.headerPageCount);
    EXPECT_EQ(full.audio.lastGranule, full.lastGranule);
    Bytes damaged = file;
    // The damage acts as a probe: a scan that reads the audio pages meets the bad checksum, and
    // one that takes them as known does not.
    damaged[damaged.size() - 10] ^= 1;
    // Each copy is wrong in one field by one, so each condition for accepting known pages is
    // tested alone.
    ogg::AudioPages longer = full.audio, later = full.audio;
    ++longer.size;
    ++later.firstSequence;
    const struct {
        const char* what;
        const Bytes& bytes;
        const ogg::AudioPages& known;
        ScanError error;
    } cases[] = {
        {"the same file", file, full.audio, ScanError::none},
        {"a damaged audio page is not read again", damaged, full.audio, ScanError::none},
        {"known pages of another length", damaged, longer, ScanError::badChecksum},
        {"known pages numbered from another one", damaged, later, ScanError::badChecksum},
    };
    for (const auto& c : cases) {
        tags::MemorySource source(c.bytes);
        ogg::OggStream stream;
        // Known pages are passed as the optional third argument.
        ASSERT_EQ(ogg::ScanOgg(source, stream, &c.known), c.error) << c.what;
        if (c.error == ScanError::none) {
            // These values must match the full scan even though the audio pages were not read, so
            // they have to come from the known pages.
            EXPECT_EQ(stream.pageCount, full.pageCount) << c.what;
            EXPECT_EQ(stream.lastGranule, full.lastGranule) << c.what;
            EXPECT_TRUE(stream.audio == full.audio) << c.what;
            EXPECT_EQ(stream.commentPacket, full.commentPacket) << c.what;
            EXPECT_EQ(stream.headerEnd, full.headerEnd) << c.what;
        }
    }
}

// Each audio page renumbered and sealed anew, in whatever blocks the bytes come; a page that
// changed since the scan stops the copy rather than being given a valid checksum.
TEST(OggStream, RenumbersAudioPagesAsTheyStreamPast) {
    const Bytes file = ReadSample("opus_ffmpeg.opus");
    ogg::OggStream stream;
    ASSERT_EQ(Scan(file, stream), ScanError::none);
    const Bytes audio = Slice(file, stream.headerEnd, file.size());
    const uint32_t firstAudio = stream.firstSequence + 1 + stream.headerPageCount;
    // Blocks of 1 and 7 bytes split every 27-byte page header across calls, and the last size
    // passes all pages in a single call.
    for (const std::size_t block :
         {std::size_t(1), std::size_t(7), std::size_t(4096), audio.size()}) {
        SCOPED_TRACE(block);
        // The arguments are the serial, the sequence number expected on the first page fed in, and
        // the number it gets instead.
        ogg::PageRenumberer renumber(stream.serial, firstAudio, firstAudio + 3);
        std::vector<uint8_t> out;
        for (std::size_t at = 0; at < audio.size(); at += block) {
            ASSERT_TRUE(renumber.Feed(audio.data() + at, std::min(block, audio.size() - at), out));
        }
        EXPECT_TRUE(renumber.Finished());
        const std::vector<Bytes> before = SplitPages(audio), after = SplitPages(out);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(SequenceOf(after[i]), SequenceOf(before[i]) + 3);
            // Bytes 18 to 21 hold the sequence number and 22 to 25 the CRC. Everything before and
            // after them has to stay the same.
            EXPECT_EQ(Slice(after[i], 0, 18), Slice(before[i], 0, 18));
            EXPECT_EQ(Slice(after[i], 26, after[i].size()), Slice(before[i], 26, before[i].size()));
            EXPECT_EQ(Resealed(after[i]), after[i]);
        }
    }

    const auto refuses = [&](const Bytes& bytes, uint32_t serial, uint32_t sequence) {
        ogg::PageRenumberer renumber(serial, sequence, sequence + 1);
        std::vector<uint8_t> out;
        // A cut or unfinished page may look like one still arriving, so a refusal can show either
        // in Feed or only in Finished.
        return !renumber.Feed(bytes.data(), bytes.size(), out) || !renumber.Finished();
    };
    Bytes damaged = audio;
    damaged[damaged.size() - 10] ^= 1;
    // The intact pages are the control: without them, a renumberer that refused everything would
    // pass the checks below.
    EXPECT_FALSE(refuses(audio, stream.serial, firstAudio));
    EXPECT_TRUE(refuses(damaged, stream.serial, firstAudio));
    EXPECT_TRUE(refuses(audio, stream.serial + 1, firstAudio));
    EXPECT_TRUE(refuses(audio, stream.serial, firstAudio + 1));
    EXPECT_TRUE(refuses(Slice(audio, 0, audio.size() - 1), stream.serial, firstAudio));
    EXPECT_TRUE(refuses(audio + B("OggS"), stream.serial, firstAudio));
}

// Packets of lengths around the segment size, laid into as many pages as asked for, or refused
// when the pages cannot hold them.
TEST(OggStream, LaysPacketsIntoTheNumberOfPagesAskedFor) {
    ogg::OggStream stream;
    ASSERT_EQ(Scan(ReadSample("opus_ffmpeg.opus"), stream), ScanError::none);
    // A packet takes size / 255 + 1 segments, and each page needs at least one and holds at most
    // 255. So 254 bytes make one segment and cannot fill two pages, while 255 bytes make two and
    // can. 255 * 254 bytes make exactly 255 segments, a full page; 255 * 255 make 256 and need a
    // second.
    const struct {
        std::size_t size;
        uint32_t pages;
        bool fits;
    } cases[] = {
        {0, 1, true},          {254, 1, true},       {255, 1, true}, // 255 needs a 0 after it
        {255, 2, true},        {254, 2, false},      {255 * 254, 1, true},
        {255 * 255, 1, false}, {255 * 255, 2, true}, {255 * 255 - 1, 1, true},
        {255 * 300, 2, true},  {255 * 300, 3, true}, {10, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes in " << c.pages << " pages");
        Bytes packet(c.size);
        for (std::size_t i = 0; i < packet.size(); ++i) {
            // The pattern repeats every 256 bytes, not every 255, so neighbouring segments differ
            // and a swap between them would show.
            packet[i] = uint8_t(i * 7);
        }
        std::vector<uint8_t> out;
        ASSERT_EQ(ogg::LayHeaderPages(stream, {&packet}, c.pages, out), c.fits);
        // The computed size must agree with the pages really laid out, and is 0 where the layout
        // is refused.
        EXPECT_EQ(ogg::HeaderPagesSize({c.size}, c.pages), c.fits ? out.size() : 0u);
        if (!c.fits) {
            continue;
        }
        // The pages read back as one packet ending on the last page, and only there.
        Bytes joined;
        const std::vector<Bytes> pages = SplitPages(out);
        ASSERT_EQ(pages.size(), c.pages);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Bytes& page = pages[i];
            EXPECT_EQ(Resealed(page), page);
            EXPECT_EQ(page[5], i == 0 ? 0 : ogg::continuedPacket);
            EXPECT_EQ(SequenceOf(page), stream.firstSequence + 1 + i);
            // Bytes 6 to 13 are the granule position: all ones, meaning -1, on a page where no
            // packet ends, and 0 on the one where the packet does.
            EXPECT_EQ(Slice(page, 6, 14), i + 1 == pages.size() ? Bytes(8, 0) : Bytes(8, 0xFF));
            // Byte 26 counts the lacing values that follow it, so the body begins at 27 plus that
            // count.
            joined = joined + Slice(page, 27 + page[26], page.size());
        }
        EXPECT_EQ(joined, packet);
        // The last lacing value sits at 26 plus the count. It must be below 255 to end the packet:
        // 255 bytes on one page give the values 255 and 0, and byte 28 is the 0.
        EXPECT_LT(pages.back()[26 + pages.back()[26]], 255);
    }
}
