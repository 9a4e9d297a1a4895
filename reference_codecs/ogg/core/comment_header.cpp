/*
 * Takes a comment packet apart and builds a new one, for Vorbis and Opus alike. Parsing skips the
 * magic by its length, without comparing it, and judges what stands after the comments by the
 * stream kind. The full parse runs the trailer parse first; the vendor alone can still be read
 * from a packet on which both fail. Data kept by a parse goes back out in rendering and decides
 * whether zeros may follow.
 */
#include "reference_codecs/ogg/core/comment_header.h"

#include <cstring>

namespace ogg {

namespace {

const char vorbisMagic[] = "\x03vorbis";
const char opusMagic[] = "OpusTags";

// The 1 taken off is the string's closing zero, which leaves 7 bytes for Vorbis and 8 for Opus.
std::size_t MagicSize(StreamKind kind) {
    return kind == StreamKind::vorbis ? sizeof vorbisMagic - 1 : sizeof opusMagic - 1;
}

// What follows comments that end at end: a Vorbis header's framing bit (false without it), the
// Opus extra data.
bool TakeTrailer(StreamKind kind, const std::vector<uint8_t>& packet, std::size_t end,
                 CommentHeader& header) {
    if (kind == StreamKind::vorbis) {
        return end < packet.size() && (packet[end] & 0x01) != 0;
    }
    // An even first byte means padding, which is dropped: keptData stays empty, and CanPad then
    // allows new zeros.
    if (end < packet.size() && (packet[end] & 0x01) != 0) {
        header.keptData.assign(packet.begin() + std::ptrdiff_t(end), packet.end());
    }
    return true;
}

} // namespace

bool ParseCommentTrailer(StreamKind kind, const std::vector<uint8_t>& packet,
                         CommentHeader& header) {
    // Clears what an earlier parse kept; comments stay empty unless ParseCommentHeader fills them
    // afterwards.
    header = CommentHeader();
    const std::size_t magic = MagicSize(kind);
    std::size_t end = 0;
    return packet.size() >= magic &&
           tags::VorbisCommentsEnd(packet.data() + magic, packet.size() - magic, end) &&
           TakeTrailer(kind, packet, magic + end, header);
}

bool ParseCommentHeader(StreamKind kind, const std::vector<uint8_t>& packet,
                        CommentHeader& header) {
    // The comments' lengths hold once the trailer is found after them.
    return ParseCommentTrailer(kind, packet, header) &&
           tags::ParseVorbisComments(packet.data() + MagicSize(kind),
                                     packet.size() - MagicSize(kind), header.comments);
}

bool ReadVendor(StreamKind kind, const std::vector<uint8_t>& packet, std::string& vendor) {
    const std::size_t magic = MagicSize(kind);
    if (packet.size() < magic + 4) {
        return false;
    }
    const uint8_t* p = packet.data() + magic;
    const uint32_t length =
        uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    // Compared by subtraction, which the check above keeps from wrapping; a length near 2^32 added
    // to the offset could wrap where size_t has 32 bits.
    if (length > packet.size() - magic - 4) {
        return false;
    }
    vendor.assign(reinterpret_cast<const char*>(p + 4), length);
    return true;
}

std::vector<uint8_t> RenderCommentHeader(StreamKind kind, const CommentHeader& header) {
    const char* magic = kind == StreamKind::vorbis ? vorbisMagic : opusMagic;
    std::vector<uint8_t> packet;
    packet.reserve(MagicSize(kind) + tags::VorbisCommentsSize(header.comments) +
                   (kind == StreamKind::vorbis ? 1 : header.keptData.size()));
    packet.assign(magic, magic + MagicSize(kind));
    tags::AppendVorbisComments(header.comments, packet);
    if (kind == StreamKind::vorbis) {
        packet.push_back(0x01);
    } else {
        packet.insert(packet.end(), header.keptData.begin(), header.keptData.end());
    }
    return packet;
}

bool CanPad(StreamKind kind, const CommentHeader& header) {
    return kind == StreamKind::vorbis || header.keptData.empty();
}

} // namespace ogg
