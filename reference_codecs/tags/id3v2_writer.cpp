/*
 * Serialises frames into tag bytes and decides how much padding follows them. The frame bytes are
 * made first, since their size drives the padding choice, and the header is then put in front.
 * Both renderers must be given the same version.
 */
#include "reference_codecs/tags/id3v2_writer.h"

#include "reference_codecs/tags/byte_source.h"

namespace tags {

namespace {
constexpr uint32_t maxSyncsafe = (1u << 28) - 1;
} // namespace

// Empty frames are skipped whatever their id; on false, out may hold the frames before the bad
// one.
bool RenderFrames(const std::vector<Id3Frame>& frames, int version, std::vector<uint8_t>& out) {
    out.clear();
    for (const Id3Frame& frame : frames) {
        if (frame.id.size() != 4 || frame.body.empty() || frame.body.size() > maxSyncsafe) {
            if (frame.body.empty()) {
                continue;
            }
            return false;
        }
        out.insert(out.end(), frame.id.begin(), frame.id.end());
        const uint32_t size = uint32_t(frame.body.size());
        // A 300-byte body is stored as 00 00 02 2C in v2.4 and 00 00 01 2C in v2.3.
        if (version >= 4) {
            PutSyncsafe32(size, out);
        } else {
            PutBigEndian32(size, out);
        }
        out.push_back(0);
        // Opaque flags are written as they are, so they must already be in this version's layout.
        out.push_back(frame.opaque ? frame.opaqueFlags : 0);
        out.insert(out.end(), frame.body.begin(), frame.body.end());
    }
    return true;
}

bool RenderTag(const std::vector<uint8_t>& frameBytes, int version, uint32_t padding,
               std::vector<uint8_t>& out) {
    const uint64_t bodySize = uint64_t(frameBytes.size()) + padding;
    if (bodySize > maxSyncsafe) {
        return false;
    }
    // frameBytes must not be the same vector as out, which is emptied here.
    out.clear();
    out.reserve(id3v2HeaderSize + std::size_t(bodySize));
    for (uint8_t b :
         {uint8_t('I'), uint8_t('D'), uint8_t('3'), uint8_t(version), uint8_t(0), uint8_t(0)}) {
        out.push_back(b);
    }
    PutSyncsafe32(uint32_t(bodySize), out);
    out.insert(out.end(), frameBytes.begin(), frameBytes.end());
    out.resize(out.size() + padding, 0);
    return true;
}

PaddingChoice ChoosePadding(uint64_t framesSize, uint64_t oldTagSize, uint64_t audioSize,
                            int64_t configuredPadding) {
    const uint64_t keepLimit =
        configuredPadding >= 0 ? uint64_t(configuredPadding) : 5120 + audioSize / 40;
    uint64_t fresh = configuredPadding >= 0 ? uint64_t(configuredPadding) : 1024 + audioSize / 200;
    if (fresh > (1u << 20)) {
        fresh = 1u << 20;
    }
    if (oldTagSize >= id3v2HeaderSize + framesSize) {
        // With 4,000,000 audio bytes and no configured padding, 2,000 frame bytes in a 4,096-byte
        // tag leave 2,086, under the limit of 105,120, so it stays in place.
        const uint64_t left = oldTagSize - id3v2HeaderSize - framesSize;
        if (left <= keepLimit && framesSize + left <= maxSyncsafe) {
            return {true, uint32_t(left)};
        }
    }
    return {false, uint32_t(fresh)};
}

} // namespace tags
