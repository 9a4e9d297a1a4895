#pragma once

#include "reference_codecs/ogg/core/ogg_page.h"
#include "reference_codecs/tags/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ogg {

enum class StreamKind { vorbis, opus };

// Why a file is not one the codec writes; each leaves the file as it was.
enum class ScanError {
    none,
    notAPage,         // bytes in front of, between or after the pages, or a page cut short
    badChecksum,      // a page whose CRC does not match its bytes
    noFirstPage,      // the first page lacks the BOS flag
    secondStream,     // another serial number: a chained or multiplexed file
    secondFirstPage,  // a BOS flag after the first page
    sequenceBroken,   // a gap or a repeat in the page sequence numbers
    pageAfterLast,    // a page after the EOS page
    packetBroken,     // a page that fails to continue its packet, or continues none
    unknownCodec,     // neither Vorbis nor Opus (Speex, FLAC, Theora, Skeleton, ...)
    headerLayout,     // the identification header not alone on the first page, or audio that
                      // begins on the page where the headers end
    headersIncomplete // the header packets never complete
};

// The audio pages after the header pages, as a scan found them.
struct AudioPages {
    uint64_t size = 0; // bytes, from the end of the header pages to the end of the file
    uint32_t count = 0;
    uint32_t firstSequence = 0;
    uint64_t lastGranule = noGranule; // of the last one on which a packet ends
    bool operator==(const AudioPages& other) const {
        return size == other.size && count == other.count && firstSequence == other.firstSequence &&
               lastGranule == other.lastGranule;
    }
};

// One logical Vorbis or Opus stream, every page whole and checked, from the first byte to the
// last. The first page holds the identification header alone; the comment header (and, for
// Vorbis, the setup header) fill the header pages after it; the audio pages follow.
struct OggStream {
    uint64_t fileSize = 0;
    StreamKind kind = StreamKind::vorbis;
    uint32_t serial = 0;
    uint32_t firstSequence = 0;
    uint32_t pageCount = 0;
    std::vector<uint8_t> firstPage; // as stored
    std::vector<uint8_t> idPacket;
    std::vector<uint8_t> commentPacket;
    std::vector<uint8_t> setupPacket; // Vorbis only
    uint64_t headerStart = 0, headerEnd = 0;
    uint32_t headerPageCount = 0;
    bool headersEndStream = false;    // EOS on the last header page: a stream without audio
    uint64_t lastGranule = noGranule; // of the last page on which a packet ends
    AudioPages audio;
};

// known, when given, holds the audio pages of an earlier scan of the same file, and the caller
// knows that their bytes cannot have changed since. The first page and the header pages are read
// and checked as ever; where they end at known's size from the end of the file and number their
// pages up to known's first one, the audio pages are taken as known instead of being read and
// checked again. Otherwise every page is read.
ScanError ScanOgg(tags::ByteSource& source, OggStream& stream, const AudioPages* known = nullptr);

// The header packets after the identification header: the comment header, then the setup
// header for Vorbis.
std::vector<const std::vector<uint8_t>*> LaterHeaders(const OggStream& stream,
                                                      const std::vector<uint8_t>& comment);

// What pageCount pages holding packets take, or 0 when they cannot hold them (more than 255
// segments a page, or a page left without a segment).
uint64_t HeaderPagesSize(const std::vector<std::size_t>& packetSizes, uint32_t pageCount);
// The fewest pages that hold the packets.
uint32_t FewestPages(const std::vector<std::size_t>& packetSizes);

// The packets laid into pageCount pages that follow the first page: sequence numbers from the
// first page's on, the stream's serial number, granule position 0 on a page where a packet ends
// and -1 on one where none does, and the EOS flag on the last one when the old header pages
// ended the stream. False when the pages cannot hold the packets.
bool LayHeaderPages(const OggStream& stream,
                    const std::vector<const std::vector<uint8_t>*>& packets, uint32_t pageCount,
                    std::vector<uint8_t>& out);

// Rewrites the audio pages as they are copied: each page's sequence number moves from the
// old numbering to the new one and its CRC is computed again. Each page is checked first (whole,
// its CRC, the stream's serial, the sequence number the scan saw), so a page damaged or changed
// since the scan is never given a valid checksum: Feed then fails.
class PageRenumberer {
public:
    PageRenumberer(uint32_t serial, uint32_t oldSequence, uint32_t newSequence)
        : serial_(serial), oldSequence_(oldSequence), newSequence_(newSequence) {}
    // The next bytes, in blocks of any size; out receives the whole pages rewritten so far.
    bool Feed(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out);
    // True when the bytes fed ended with a whole page.
    bool Finished() const { return pending_.empty(); }

private:
    bool TakePage(uint8_t* page, std::size_t size);

    uint32_t serial_, oldSequence_, newSequence_;
    std::vector<uint8_t> pending_; // the start of a page that continues in the next block
};

} // namespace ogg
