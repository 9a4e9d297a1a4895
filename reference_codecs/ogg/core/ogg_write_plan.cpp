/*
 * Plans how a changed comment header is written back into an Ogg stream. PlanHeaderPages first
 * asks PaddingToFill whether the new comment, zero-padded, can take exactly the bytes and page
 * count of the old header pages. If not, it lays the headers into the fewest pages, and the kept
 * audio pages are renumbered when that count differs. It relies on the offsets and counts that
 * ScanOgg stored in the stream.
 */
#include "reference_codecs/ogg/core/ogg_write_plan.h"

namespace ogg {

namespace {

std::vector<std::size_t> PacketSizes(const OggStream& stream, std::size_t commentSize) {
    std::vector<std::size_t> sizes = {commentSize};
    if (stream.kind == StreamKind::vorbis) {
        sizes.push_back(stream.setupPacket.size());
    }
    return sizes;
}

} // namespace

bool PaddingToFill(const OggStream& stream, std::size_t commentSize, uint64_t& padding) {
    const uint64_t target = stream.headerEnd - stream.headerStart;
    const uint32_t pages = stream.headerPageCount;
    // A comment header of length L takes L bytes and L / 255 + 1 lacing values, so the size
    // grows by one a byte and by two at each multiple of 255: solve for L near the target.
    const std::size_t setup = stream.setupPacket.size();
    const uint64_t fixed = uint64_t(pages) * pageHeaderSize + 1 +
                           (stream.kind == StreamKind::vorbis ? setup + setup / 255 + 1 : 0);
    if (target < fixed) {
        return false;
    }
    // Some sizes have no solution: room 256 gives length 255 (255 + 1), but room 255 gives none,
    // since 254 yields 254 and 255 yields 256.
    const uint64_t room = target - fixed; // L + L / 255
    const uint64_t estimate = room * 255 / 256;
    for (uint64_t length = estimate > 1 ? estimate - 1 : 0; length <= estimate + 2; ++length) {
        if (length + length / 255 == room && length >= commentSize &&
            HeaderPagesSize(PacketSizes(stream, std::size_t(length)), pages) == target) {
            padding = length - commentSize;
            return true;
        }
    }
    return false;
}

bool PlanHeaderPages(const OggStream& stream, std::vector<uint8_t> comment,
                     const CommentLayout& layout, WritePlan& plan) {
    plan = WritePlan();
    plan.keepFrom = stream.headerEnd;
    plan.keepTo = stream.fileSize;
    plan.head = stream.firstPage;
    uint64_t padding = 0;
    const bool fills = PaddingToFill(stream, comment.size(), padding);
    // An exact fit needs no padding, so it stays in place even when the layout cannot pad.
    plan.inPlace = fills && (padding == 0 || (layout.canPad && padding <= layout.keepLimit));
    if (!plan.inPlace) {
        padding = layout.canPad ? layout.freshPadding : 0;
    }
    comment.resize(comment.size() + std::size_t(padding), 0);
    const std::vector<const std::vector<uint8_t>*> packets = LaterHeaders(stream, comment);
    const uint32_t pages =
        plan.inPlace ? stream.headerPageCount : FewestPages(PacketSizes(stream, comment.size()));
    // With an equal count the audio pages keep valid sequence numbers and need no rewrite, even if
    // they move.
    if (pages != stream.headerPageCount) {
        // By value: a copy of the plan renumbers from the first audio page again.
        PageRenumberer renumber(stream.serial, stream.firstSequence + 1 + stream.headerPageCount,
                                stream.firstSequence + 1 + pages);
        plan.rewriteKept = [renumber](const uint8_t* data, std::size_t size, bool last,
                                      std::vector<uint8_t>& out) mutable {
            // The last block must end on a whole page, or the rewrite fails.
            return renumber.Feed(data, size, out) && (!last || renumber.Finished());
        };
        // Renumbering changes only sequence numbers and CRCs, never a page's size.
        plan.rewrittenKeptBound = plan.keepTo - plan.keepFrom;
    }
    return LayHeaderPages(stream, packets, pages, plan.head);
}

} // namespace ogg
