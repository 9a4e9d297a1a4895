#pragma once

#include "reference_codecs/ogg/core/ogg_stream.h"
#include "reference_codecs/tags/vorbis_comment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ogg {

// The comment header of a stream: for Vorbis, packet type 3 and "vorbis", the Vorbis comments,
// the framing bit, then bytes decoders ignore; for Opus, "OpusTags", the Vorbis comments, then
// padding, or extra data when its first byte has its lowest bit set.
struct CommentHeader {
    tags::VorbisComments comments;
    std::vector<uint8_t> keptData; // the Opus extra data, kept byte for byte
};

// False when a length or the field count lies, or a Vorbis header has no framing bit.
bool ParseCommentHeader(StreamKind kind, const std::vector<uint8_t>& packet, CommentHeader& header);
// The same without the comments, none of which is copied: the Opus extra data alone.
bool ParseCommentTrailer(StreamKind kind, const std::vector<uint8_t>& packet,
                         CommentHeader& header);
// The vendor string alone, when its length holds; what a removal keeps of a header that does
// not parse.
bool ReadVendor(StreamKind kind, const std::vector<uint8_t>& packet, std::string& vendor);
// Without padding: a Vorbis header ends with its framing bit, an Opus one with its kept data.
std::vector<uint8_t> RenderCommentHeader(StreamKind kind, const CommentHeader& header);
// Whether zeros may follow the header: not after Opus extra data, which runs to the packet's end.
bool CanPad(StreamKind kind, const CommentHeader& header);

} // namespace ogg
