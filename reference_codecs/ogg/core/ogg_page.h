#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ogg {

// A page: "OggS", version 0, flags, granule position, serial number, sequence number, CRC,
// segment count, the segment table (the lacing values), then the body.
constexpr std::size_t pageHeaderSize = 27;
constexpr std::size_t maxSegments = 255;
constexpr std::size_t maxPageSize = pageHeaderSize + maxSegments + maxSegments * 255;
constexpr std::size_t crcOffset = 22;

enum PageFlag : uint8_t {
    continuedPacket = 0x01, // the page's first segment continues the packet of the page before
    firstPage = 0x02,       // BOS
    lastPage = 0x04,        // EOS
};
// The granule position of a page on which no packet ends (-1).
constexpr uint64_t noGranule = UINT64_MAX;

struct PageHeader {
    uint8_t flags = 0;
    uint64_t granule = 0;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> lacing;
};

// Ogg's CRC-32: polynomial 0x04C11DB7 fed most significant bit first, no inversions.
uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, std::size_t size);

enum class PageHeaderCheck {
    ok,
    notAPage,  // no "OggS", another version, or a flag Ogg does not define
    incomplete // fewer bytes than the header and its segment table
};
// The header at p with available bytes after it; headerSize and bodySize give the page's extent.
PageHeaderCheck ParsePageHeader(const uint8_t* p, std::size_t available, PageHeader& header,
                                std::size_t& headerSize, std::size_t& bodySize);

// The CRC of a whole page, taken with its own CRC field as zeros.
uint32_t PageCrc(const uint8_t* page, std::size_t size);

// A page's header and segment table at the end of out, the CRC field zero: its body follows,
// and then SealPage gives the page its CRC. header.crc is not read.
void AppendPageHeader(const PageHeader& header, std::vector<uint8_t>& out);
void SealPage(uint8_t* page, std::size_t size);

// A page with its CRC; header.crc is not read.
void RenderPage(const PageHeader& header, const uint8_t* body, std::size_t bodySize,
                std::vector<uint8_t>& out);

// Gives a whole page in memory another sequence number and the CRC that goes with it.
void Renumber(uint8_t* page, std::size_t size, uint32_t sequence);

} // namespace ogg
