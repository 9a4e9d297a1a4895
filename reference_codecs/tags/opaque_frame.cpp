/*
 * Rewrites the bytes stored ahead of an opaque frame's data for another tag version, and inflates
 * compressed frame data. ConvertOpaqueFrame reads the extras in the source order, writes them in
 * the target order and copies the rest untouched, so it needs neither decryption nor inflation.
 * InflateFrameData is independent of it and expects the zlib stream alone, without those extras.
 */
#include "reference_codecs/tags/opaque_frame.h"

#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/id3v2_tag.h"

#include <zlib.h>

namespace tags {

// Every failure returns before the three in-out arguments are touched, so the caller still has a
// consistent frame in its old version.
bool ConvertOpaqueFrame(std::vector<uint8_t>& stored, uint8_t& storedVersion, uint8_t& flags,
                        int version) {
    const int from = storedVersion;
    if (from == version) {
        // A frame still flagged unsynchronised would have a reader undo it once more.
        if (version == 4) {
            flags &= uint8_t(~0x02);
        }
        return true;
    }
    if ((from != 3 && from != 4) || (version != 3 && version != 4)) {
        return false;
    }
    const FrameFormat format = DecodeFrameFormat(from, flags);
    if (version == 3 && format.dataLength && !format.compressed) {
        return false; // the data length would be lost
    }
    const bool comp = format.compressed, enc = format.encrypted, group = format.grouped;
    const bool dli = format.dataLength;
    const std::vector<uint8_t>& b = stored;
    std::size_t at = 0;
    uint32_t size = 0;
    uint8_t method = 0, groupId = 0;
    // A frame may end right after its extras; empty data is accepted.
    auto take = [&](std::size_t n) { return at + n <= b.size(); };
    if (from == 3) {
        if (comp) {
            if (!take(4)) {
                return false;
            }
            // A plain 32-bit number in v2.3 but syncsafe in v2.4: 256 is 00 00 01 00 in the first
            // and 00 00 02 00 in the second.
            size = ReadBigEndian32(&b[at]);
            at += 4;
        }
        if (enc) {
            if (!take(1)) {
                return false;
            }
            method = b[at++];
        }
        if (group) {
            if (!take(1)) {
                return false;
            }
            groupId = b[at++];
        }
    } else {
        if (group) {
            if (!take(1)) {
                return false;
            }
            groupId = b[at++];
        }
        if (enc) {
            if (!take(1)) {
                return false;
            }
            method = b[at++];
        }
        if (dli) {
            if (!take(4) || !ReadSyncsafe32(&b[at], size)) {
                return false;
            }
            at += 4;
        }
    }
    std::vector<uint8_t> out;
    if (version == 3) {
        if (comp) {
            PutBigEndian32(size, out);
        }
        if (enc) {
            out.push_back(method);
        }
        if (group) {
            out.push_back(groupId);
        }
    } else {
        if (group) {
            out.push_back(groupId);
        }
        if (enc) {
            out.push_back(method);
        }
        if (dli) {
            // Four syncsafe bytes carry 7 bits each, 28 in all, so 268435455 is the largest size
            // that fits.
            if (size >= (1u << 28)) {
                return false;
            }
            PutSyncsafe32(size, out);
        }
    }
    flags = EncodeFrameFormat(version, format);
    // The reference b still names stored, so the data must be copied out before stored is
    // replaced.
    out.insert(out.end(), b.begin() + at, b.end());
    stored = std::move(out);
    storedVersion = uint8_t(version);
    return true;
}

bool InflateFrameData(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    out.clear();
    // Zeroed fields make zlib use its default allocators.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    uint8_t chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        // Once the input runs out without an end of stream, inflate can make no progress and
        // returns Z_BUF_ERROR, which ends the loop for truncated data.
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        const std::size_t produced = sizeof chunk - z.avail_out;
        // Checked before the chunk is appended, so out never grows past the limit; exactly
        // maxInflatedFrame bytes still pass.
        if (out.size() + produced > maxInflatedFrame) {
            status = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace tags
