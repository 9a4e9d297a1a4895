#include "reference_codecs/ogg/core/ogg_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ogg {

namespace {

// Reads the file in large blocks and hands out one whole page at a time.
class PageWalker {
public:
    // The first block is firstBlock bytes (where the header pages are known to end, so that they
    // are read whole in one read), or as large as the others when 0.
    PageWalker(tags::ByteSource& source, uint64_t firstBlock)
        : source_(source), size_(source.Size()), block_(firstBlock ? firstBlock : readBlock) {}
    bool AtEnd() const { return at_ == size_; }
    uint64_t Position() const { return at_; }
    // The page at the current position, its bytes valid until the next call; then past it.
    ScanError Next(PageHeader& header, const uint8_t*& page, std::size_t& pageSize) {
        // The fixed header, then its segment table, then the body: no byte past the page is
        // asked for.
        std::size_t need = std::size_t(std::min<uint64_t>(pageHeaderSize, size_ - at_));
        std::size_t headerSize = 0, bodySize = 0;
        for (;;) {
            if (!Fill(need)) {
                return ScanError::notAPage;
            }
            const PageHeaderCheck check =
                ParsePageHeader(Here(), need, header, headerSize, bodySize);
            if (check == PageHeaderCheck::notAPage ||
                (check == PageHeaderCheck::incomplete && need == size_ - at_)) {
                return ScanError::notAPage;
            }
            if (check == PageHeaderCheck::ok) {
                break;
            }
            need = std::size_t(std::min<uint64_t>(pageHeaderSize + Here()[26], size_ - at_));
        }
        pageSize = headerSize + bodySize;
        if (pageSize > size_ - at_ || !Fill(pageSize)) {
            return ScanError::notAPage;
        }
        page = Here();
        if (PageCrc(page, pageSize) != header.crc) {
            return ScanError::badChecksum;
        }
        at_ += pageSize;
        return ScanError::none;
    }

private:
    const uint8_t* Here() const { return buffer_.get() + std::size_t(at_ - bufferAt_); }

    // At least count bytes from the current position in the buffer, count no more than are left.
    bool Fill(std::size_t count) {
        if (at_ >= bufferAt_ && at_ + count <= bufferAt_ + filled_) {
            return true;
        }
        const std::size_t block =
            std::size_t(std::min<uint64_t>(std::max<uint64_t>(count, block_), size_ - at_));
        block_ = readBlock;
        if (block > capacity_) {
            buffer_.reset(new uint8_t[block]); // not cleared: every byte is read into
            capacity_ = block;
        }
        bufferAt_ = at_;
        filled_ = 0;
        if (block != 0 && !source_.Read(at_, buffer_.get(), block)) {
            return false;
        }
        filled_ = block;
        return true;
    }

    static constexpr std::size_t readBlock = 1 << 20;
    tags::ByteSource& source_;
    uint64_t size_;
    uint64_t block_; // the size of the next block read
    uint64_t at_ = 0;
    uint64_t bufferAt_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t capacity_ = 0, filled_ = 0;
};

bool StartsWith(const std::vector<uint8_t>& packet, const char* magic, std::size_t length) {
    return packet.size() >= length && std::memcmp(packet.data(), magic, length) == 0;
}

ScanError KindOf(const std::vector<uint8_t>& id, StreamKind& kind) {
    // A Vorbis identification header is 30 bytes; OpusHead at least 19.
    if (id.size() == 30 && StartsWith(id, "\x01vorbis", 7)) {
        kind = StreamKind::vorbis;
    } else if (id.size() >= 19 && StartsWith(id, "OpusHead", 8)) {
        kind = StreamKind::opus;
    } else {
        return ScanError::unknownCodec;
    }
    return ScanError::none;
}

bool HeaderIsOfKind(StreamKind kind, std::size_t index, const std::vector<uint8_t>& packet) {
    if (kind == StreamKind::opus) {
        return StartsWith(packet, "OpusTags", 8);
    }
    return StartsWith(packet, index == 1 ? "\x03vorbis" : "\x05vorbis", 7);
}

// How many bytes the page that starts with these needs before its extent is known, or once it
// is, its size.
std::size_t PageBytesNeeded(const std::vector<uint8_t>& start) {
    if (start.size() < pageHeaderSize) {
        return pageHeaderSize;
    }
    const std::size_t headerSize = pageHeaderSize + start[26];
    if (start.size() < headerSize) {
        return headerSize;
    }
    std::size_t size = headerSize;
    for (std::size_t s = pageHeaderSize; s < headerSize; ++s) {
        size += start[s];
    }
    return size;
}

std::size_t Segments(std::size_t packetSize) {
    return packetSize / 255 + 1;
}

} // namespace

ScanError ScanOgg(tags::ByteSource& source, OggStream& stream, const AudioPages* known) {
    stream = OggStream();
    stream.fileSize = source.Size();
    // Where the header pages end when the audio pages are known; 0 when they are not, or when
    // the header pages are too large to be read in one block.
    constexpr uint64_t largestFirstBlock = 64u << 20;
    const uint64_t knownHeaderEnd =
        known && known->size < stream.fileSize && stream.fileSize - known->size <= largestFirstBlock
            ? stream.fileSize - known->size
            : 0;
    PageWalker walker(source, knownHeaderEnd);
    std::size_t headerCount = 1; // known once the identification header is read
    std::vector<std::vector<uint8_t>> headers(1);
    bool packetOpen = false, ended = false;
    while (!walker.AtEnd()) {
        PageHeader header;
        const uint8_t* page = nullptr;
        std::size_t pageSize = 0;
        const ScanError error = walker.Next(header, page, pageSize);
        if (error != ScanError::none) {
            return error;
        }
        const uint32_t index = stream.pageCount++;
        if (index == 0) {
            if (!(header.flags & firstPage)) {
                return ScanError::noFirstPage;
            }
            stream.serial = header.serial;
            stream.firstSequence = header.sequence;
            stream.firstPage.assign(page, page + pageSize);
        } else if (header.serial != stream.serial) {
            return ScanError::secondStream;
        } else if (header.flags & firstPage) {
            return ScanError::secondFirstPage;
        } else if (header.sequence != uint32_t(stream.firstSequence + index)) {
            return ScanError::sequenceBroken;
        }
        if (ended) {
            return ScanError::pageAfterLast;
        }
        ended = (header.flags & lastPage) != 0;
        if (((header.flags & continuedPacket) != 0) != packetOpen) {
            return ScanError::packetBroken;
        }
        if (!header.lacing.empty()) {
            packetOpen = header.lacing.back() == 255;
        }
        bool packetEnds = false;
        const uint8_t* body = page + pageHeaderSize + header.lacing.size();
        // Where the bytes of the packet that the segments continue begin on this page: each
        // header packet takes its bytes of a page in one piece.
        const uint8_t* run = body;
        for (std::size_t s = 0; s < header.lacing.size(); ++s) {
            const uint8_t value = header.lacing[s];
            const bool lastSegment = s + 1 == header.lacing.size();
            packetEnds = packetEnds || value < 255;
            body += value;
            if (headers.size() <= headerCount && (value < 255 || lastSegment)) {
                std::vector<uint8_t>& packet = headers.back();
                packet.insert(packet.end(), run, body);
                if (value < 255) {
                    if (headers.size() == 1) {
                        // The identification header names the codec and sits alone on page 0.
                        if (index != 0 || !lastSegment) {
                            return ScanError::headerLayout;
                        }
                        const ScanError kind = KindOf(packet, stream.kind);
                        if (kind != ScanError::none) {
                            return kind;
                        }
                        headerCount = stream.kind == StreamKind::vorbis ? 3 : 2;
                        stream.headerStart = walker.Position();
                    } else if (!HeaderIsOfKind(stream.kind, headers.size() - 1, packet)) {
                        return ScanError::unknownCodec;
                    }
                    if (headers.size() == headerCount) {
                        // The audio must begin on a page of its own.
                        if (!lastSegment) {
                            return ScanError::headerLayout;
                        }
                        stream.headerEnd = walker.Position();
                        stream.headerPageCount = index;
                        stream.headersEndStream = ended;
                    }
                    headers.emplace_back();
                    if (headers.size() == 2 && knownHeaderEnd > stream.headerStart) {
                        // The comment header fills the header pages at most.
                        headers.back().reserve(std::size_t(knownHeaderEnd - stream.headerStart));
                    }
                }
            }
            if (value < 255) {
                run = body;
            }
        }
        if (index == 0 && headers.size() == 1) {
            return ScanError::headerLayout; // the identification header runs on past page 0
        }
        if (packetEnds) {
            stream.lastGranule = header.granule;
            if (stream.headerEnd != 0 && index > stream.headerPageCount) {
                stream.audio.lastGranule = header.granule;
            }
        }
        if (known && stream.headerEnd != 0 && index == stream.headerPageCount && !ended &&
            known->size == stream.fileSize - stream.headerEnd &&
            known->firstSequence == uint32_t(stream.firstSequence + index + 1)) {
            stream.pageCount += known->count;
            stream.audio.lastGranule = known->lastGranule;
            if (known->lastGranule != noGranule) {
                stream.lastGranule = known->lastGranule;
            }
            break;
        }
    }
    if (stream.pageCount == 0) {
        return ScanError::notAPage;
    }
    if (headers.size() <= headerCount) {
        return ScanError::headersIncomplete;
    }
    stream.audio.size = stream.fileSize - stream.headerEnd;
    stream.audio.count = stream.pageCount - 1 - stream.headerPageCount;
    stream.audio.firstSequence = stream.firstSequence + 1 + stream.headerPageCount;
    stream.idPacket = std::move(headers[0]);
    stream.commentPacket = std::move(headers[1]);
    if (stream.kind == StreamKind::vorbis) {
        stream.setupPacket = std::move(headers[2]);
    }
    return ScanError::none;
}

std::vector<const std::vector<uint8_t>*> LaterHeaders(const OggStream& stream,
                                                      const std::vector<uint8_t>& comment) {
    std::vector<const std::vector<uint8_t>*> packets = {&comment};
    if (stream.kind == StreamKind::vorbis) {
        packets.push_back(&stream.setupPacket);
    }
    return packets;
}

uint64_t HeaderPagesSize(const std::vector<std::size_t>& packetSizes, uint32_t pageCount) {
    uint64_t segments = 0, bytes = 0;
    for (std::size_t size : packetSizes) {
        segments += Segments(size);
        bytes += size;
    }
    if (pageCount == 0 || segments > uint64_t(pageCount) * maxSegments || segments < pageCount) {
        return 0;
    }
    return uint64_t(pageCount) * pageHeaderSize + segments + bytes;
}

uint32_t FewestPages(const std::vector<std::size_t>& packetSizes) {
    uint64_t segments = 0;
    for (std::size_t size : packetSizes) {
        segments += Segments(size);
    }
    return uint32_t((segments + maxSegments - 1) / maxSegments);
}

bool LayHeaderPages(const OggStream& stream,
                    const std::vector<const std::vector<uint8_t>*>& packets, uint32_t pageCount,
                    std::vector<uint8_t>& out) {
    std::vector<std::size_t> sizes;
    for (const std::vector<uint8_t>* packet : packets) {
        sizes.push_back(packet->size());
    }
    const uint64_t size = HeaderPagesSize(sizes, pageCount);
    if (size == 0) {
        return false;
    }
    out.reserve(out.size() + std::size_t(size));
    // The lacing values of all packets in a row, with where each one's bytes lie.
    struct Segment {
        uint8_t value;
        const uint8_t* bytes;
    };
    std::vector<Segment> segments;
    for (const std::vector<uint8_t>* packet : packets) {
        const std::size_t count = Segments(packet->size());
        for (std::size_t s = 0; s < count; ++s) {
            const std::size_t left = packet->size() - s * 255;
            segments.push_back({uint8_t(left >= 255 ? 255 : left), packet->data() + s * 255});
        }
    }
    // Full pages first; each later page keeps at least one segment.
    std::size_t next = 0;
    bool continued = false;
    for (uint32_t p = 0; p < pageCount; ++p) {
        const std::size_t pagesAfter = pageCount - p - 1;
        const std::size_t take = std::min(maxSegments, segments.size() - next - pagesAfter);
        PageHeader header;
        header.serial = stream.serial;
        header.sequence = stream.firstSequence + 1 + p;
        header.flags = uint8_t((continued ? continuedPacket : 0) |
                               (p + 1 == pageCount && stream.headersEndStream ? lastPage : 0));
        bool packetEnds = false;
        for (std::size_t s = next; s < next + take; ++s) {
            header.lacing.push_back(segments[s].value);
            packetEnds = packetEnds || segments[s].value < 255;
        }
        header.granule = packetEnds ? 0 : noGranule;
        continued = header.lacing.back() == 255;
        const std::size_t start = out.size();
        AppendPageHeader(header, out);
        // The body: the segments of one packet lie in a row, and go in one piece.
        for (std::size_t s = next; s < next + take;) {
            const uint8_t* from = segments[s].bytes;
            const uint8_t* to = from + segments[s].value;
            for (++s; s < next + take && segments[s].bytes == to; ++s) {
                to += segments[s].value;
            }
            out.insert(out.end(), from, to);
        }
        next += take;
        SealPage(out.data() + start, out.size() - start);
    }
    return true;
}

bool PageRenumberer::TakePage(uint8_t* page, std::size_t size) {
    PageHeader header;
    std::size_t headerSize = 0, bodySize = 0;
    if (ParsePageHeader(page, size, header, headerSize, bodySize) != PageHeaderCheck::ok ||
        headerSize + bodySize != size || PageCrc(page, size) != header.crc ||
        header.serial != serial_ || header.sequence != oldSequence_) {
        return false;
    }
    Renumber(page, size, newSequence_);
    ++oldSequence_;
    ++newSequence_;
    return true;
}

bool PageRenumberer::Feed(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    while (size > 0) {
        const std::size_t need = PageBytesNeeded(pending_);
        const std::size_t take = std::min(size, need - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() == PageBytesNeeded(pending_)) {
            if (!TakePage(pending_.data(), pending_.size())) {
                return false;
            }
            out.insert(out.end(), pending_.begin(), pending_.end());
            pending_.clear();
        }
    }
    return true;
}

} // namespace ogg
