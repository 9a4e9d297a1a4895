// The codec's entry points, defined by reference_codecs/common/codec_exports.h from what is the
// FLAC codec's own.
#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/flac/core/flac_file.h"
#include "reference_codecs/tags/comment_naming.h"
#include "reference_codecs/tags/element_names.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct ExportedCodec {
    using Scan = flac::FlacScan;
    static constexpr const char* formats[][2] = {{".flac", "Free Lossless Audio Codec"}};
    static constexpr bool numbersOfFailedScan = false;

    // False for a file that is not FLAC.
    static bool ScanFile(tags::ByteSource& source, Scan& scan) {
        return flac::ScanFlac(source, scan);
    }
    // Without reading the pictures that the removal drops.
    static bool ScanFileForRemoval(tags::ByteSource& source, Scan& scan) {
        return flac::ScanFlac(source, scan, flac::ScanDepth::removal);
    }
    static bool PlanTagWrite(const Scan& scan, const std::vector<tags::TagItem>& updates,
                             const CodecSettings& settings, WritePlan& plan) {
        return flac::PlanTagWrite(scan, tags::MergeCommentItems(scan.items, updates),
                                  settings.write.padding, plan);
    }
    static bool PlanRemoval(const Scan& scan, const CodecSettings& settings, WritePlan& plan) {
        return flac::PlanRemoval(scan, settings.write.padding, plan);
    }
    // Every plan is carried out, even one that leaves the bytes as they are.
    static bool PlanChangesNothing(const Scan&, const WritePlan&) { return false; }
    // Keeps nothing of a file from one call to the next.
    static void Written(const CodecFile&, const Scan&, const WritePlan&, bool) {}
    static std::array<int32_t, 5> FileNumbers(const Scan& scan) {
        const flac::FileNumbers n = flac::NumbersOf(scan);
        return {n.sampleRate, n.bitrateKbps, n.channels, n.durationMs, n.bitsPerSample};
    }
    // Nor a picture without image data, whose value is its MIME type.
    static bool ListsAsText(const std::string& name) { return !tags::IsPictureName(name); }
    // A picture cannot be written from a text.
    static bool WritableFromText(const std::string& name) { return !tags::IsPictureName(name); }
};

} // namespace

#include "reference_codecs/common/codec_exports.h"
