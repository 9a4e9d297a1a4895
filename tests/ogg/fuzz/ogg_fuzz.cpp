// libFuzzer target over the Ogg codec core: scan any bytes as a stream, then check that every
// write plan gives a stream that scans again, every page valid, with the comment header it was
// given and the audio pages' bodies, granule positions and flags as they were; and that a tag
// write keeps every element that was read (but those with an empty value, which remove their
// name), the vendor string and Opus extra data, and a removal leaves no element.
#include "reference_codecs/ogg/core/base64.h"
#include "reference_codecs/ogg/core/ogg_file.h"
#include "reference_codecs/ogg/core/ogg_stream.h"
#include "reference_codecs/ogg/core/ogg_write_plan.h"
#include "tests/support/fuzz_checks.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace fuzzcheck;

// The audio pages as they were but for their sequence numbers and CRCs.
bool SameAudio(const uint8_t* before, std::size_t beforeSize, const uint8_t* after,
               std::size_t afterSize) {
    if (beforeSize != afterSize) {
        return false;
    }
    for (std::size_t at = 0; at < beforeSize;) {
        const std::size_t header = ogg::pageHeaderSize + before[at + 26];
        std::size_t size = header;
        for (std::size_t s = at + ogg::pageHeaderSize; s < at + header; ++s) {
            size += before[s];
        }
        if (std::memcmp(before + at, after + at, 18) != 0 ||
            std::memcmp(before + at + 26, after + at + 26, size - 26) != 0) {
            return false;
        }
        at += size;
    }
    return true;
}

void CheckPlan(const uint8_t* data, const ogg::OggStream& stream,
               const std::vector<uint8_t>& comment, const ogg::CommentLayout& layout) {
    WritePlan plan;
    Check(ogg::PlanHeaderPages(stream, comment, layout, plan), "header pages laid out");
    Check(plan.keepFrom == stream.headerEnd && plan.keepTo == stream.fileSize, "audio kept whole");
    Check(!plan.inPlace || plan.head.size() == plan.keepFrom, "in place fills the old pages");
    const std::vector<uint8_t> out = Apply(data, plan);
    ogg::OggStream again;
    tags::MemorySource written(out);
    Check(ogg::ScanOgg(written, again) == ogg::ScanError::none, "written file scans");
    Check(again.commentPacket.size() >= comment.size() &&
              std::equal(comment.begin(), comment.end(), again.commentPacket.begin()) &&
              std::all_of(again.commentPacket.begin() + std::ptrdiff_t(comment.size()),
                          again.commentPacket.end(), [](uint8_t b) { return b == 0; }),
          "the comment header and zeros after it");
    Check(again.firstPage == stream.firstPage && again.setupPacket == stream.setupPacket &&
              again.serial == stream.serial && again.headersEndStream == stream.headersEndStream,
          "first page, setup header, serial and EOS kept");
    // A write in place leaves the audio pages as the scan before it found them.
    Check(!plan.inPlace || again.audio == stream.audio, "audio pages kept in place");
    Check(SameAudio(data + stream.headerEnd, std::size_t(stream.fileSize - stream.headerEnd),
                    out.data() + again.headerEnd, out.size() - std::size_t(again.headerEnd)),
          "audio pages kept");
}

// The bytes with every whole page's CRC made to match, so that mutations reach past the checksum.
std::vector<uint8_t> Resealed(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (std::size_t at = 0; at + ogg::pageHeaderSize <= size;) {
        std::size_t page = ogg::pageHeaderSize + bytes[at + 26];
        for (std::size_t s = at + ogg::pageHeaderSize; s < at + page && s < size; ++s) {
            page += bytes[s];
        }
        if (page > size - at) {
            break;
        }
        const uint32_t crc = ogg::PageCrc(bytes.data() + at, page);
        for (int i = 0; i < 4; ++i) {
            bytes[at + ogg::crcOffset + std::size_t(i)] = uint8_t(crc >> (8 * i));
        }
        at += page;
    }
    return bytes;
}

std::vector<tags::TagItem> Carried(const std::vector<tags::TagItem>& items) {
    std::vector<tags::TagItem> carried;
    for (const tags::TagItem& item : items) {
        if (!item.value.empty() || !item.payload.empty()) {
            carried.push_back(item);
        }
    }
    return carried;
}

// The file a tag plan makes, scanned.
ogg::OggScan Written(const uint8_t* data, const ogg::OggScan& scan, const WritePlan& plan) {
    const std::vector<uint8_t> out = Apply(data, plan);
    tags::MemorySource written(out);
    ogg::OggScan again;
    Check(ogg::ScanOggFile(written, again) == ogg::ScanError::none, "written file scans");
    Check(again.tagsReadable, "written comment header reads");
    Check(again.vendor == scan.vendor, "vendor kept");
    Check(!scan.tagsReadable || again.header.keptData == scan.header.keptData,
          "Opus extra data kept");
    return again;
}

void CheckTags(const uint8_t* data, std::size_t size) {
    tags::MemorySource source(data, size);
    ogg::OggScan scan;
    if (ogg::ScanOggFile(source, scan) != ogg::ScanError::none) {
        return;
    }
    ogg::NumbersOf(scan);
    WritePlan plan;
    Check(ogg::PlanRemoval(scan, -1, plan), "removal planned");
    // DeleteAllTags plans from a scan that copies no field: the same plan.
    ogg::OggScan light;
    WritePlan lightPlan;
    Check(ogg::ScanOggFile(source, light, nullptr, ogg::ScanDepth::removal) ==
                  ogg::ScanError::none &&
              ogg::PlanRemoval(light, -1, lightPlan) && lightPlan.inPlace == plan.inPlace &&
              lightPlan.head == plan.head && lightPlan.keepFrom == plan.keepFrom &&
              lightPlan.keepTo == plan.keepTo &&
              bool(lightPlan.rewriteKept) == bool(plan.rewriteKept),
          "the removal scan plans the removal of a full scan");
    Check(Written(data, scan, plan).items.empty(), "removal leaves no element");
    if (!scan.tagsReadable) {
        return;
    }
    for (int64_t padding : {int64_t(-1), int64_t(0)}) {
        Check(ogg::PlanTagWrite(scan, scan.items, padding, plan), "tag write planned");
        Check(SameItems(Written(data, scan, plan).items, Carried(scan.items)),
              "a write keeps what was read");
    }
}

void CheckStream(const uint8_t* data, std::size_t size) {
    CheckTags(data, size);
    tags::MemorySource source(data, size);
    ogg::OggStream stream;
    if (ogg::ScanOgg(source, stream) != ogg::ScanError::none) {
        return;
    }
    Check(stream.headerStart == stream.firstPage.size() && stream.headerStart < stream.headerEnd &&
              stream.headerEnd <= size && stream.headerPageCount >= 1,
          "layout order");
    // Its audio pages taken as known give the stream that reading them gave.
    tags::MemorySource again(data, size);
    ogg::OggStream known;
    Check(ogg::ScanOgg(again, known, &stream.audio) == ogg::ScanError::none &&
              known.pageCount == stream.pageCount && known.lastGranule == stream.lastGranule &&
              known.audio == stream.audio && known.headerEnd == stream.headerEnd &&
              known.commentPacket == stream.commentPacket,
          "known audio pages scan as read ones");
    const std::vector<uint8_t>& comment = stream.commentPacket;
    // Shortened, but never into its magic, which names the header.
    const std::size_t half = std::max(comment.size() / 2, std::min<std::size_t>(comment.size(), 8));
    for (const ogg::CommentLayout& layout :
         {ogg::CommentLayout{true, UINT64_MAX, 0}, ogg::CommentLayout{true, 16, 300},
          ogg::CommentLayout{false, 0, 0}}) {
        CheckPlan(data, stream, comment, layout);
        CheckPlan(data, stream, std::vector<uint8_t>(comment.begin(), comment.begin() + half),
                  layout);
        std::vector<uint8_t> grown = comment;
        grown.resize(comment.size() + 70000, 0x55);
        CheckPlan(data, stream, grown, layout);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes;
    if (ogg::DecodeBase64(reinterpret_cast<const char*>(data), size, bytes)) {
        std::string text;
        ogg::AppendBase64(bytes.data(), bytes.size(), text);
        Check(text.size() == size, "base64 length round trip");
    }
    CheckStream(data, size);
    const std::vector<uint8_t> resealed = Resealed(data, size);
    CheckStream(resealed.data(), resealed.size());
    return 0;
}
