// The codec's entry points, defined by reference_codecs/common/codec_exports.h from what is the
// MP3 codec's own.
#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/mp3/core/mp3_file.h"
#include "reference_codecs/tags/element_names.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct ExportedCodec {
    using Scan = mp3::Mp3Scan;
    static constexpr const char* formats[][2] = {{".mp3", "MPEG Layer-3 Audio"}};
    static constexpr bool numbersOfFailedScan = true;

    // False for a file that holds no MPEG audio.
    static bool ScanFile(tags::ByteSource& source, Scan& scan) {
        return mp3::ScanMp3(source, scan);
    }
    static bool PlanTagWrite(const Scan& scan, const std::vector<tags::TagItem>& updates,
                             const CodecSettings& settings, WritePlan& plan) {
        return mp3::PlanTagWrite(scan, tags::MergeItems(scan.items, updates), settings.write, plan);
    }
    static bool PlanRemoval(const Scan& scan, const CodecSettings&, WritePlan& plan) {
        plan = mp3::PlanRemoval(scan);
        return true;
    }
    static bool PlanChangesNothing(const Scan& scan, const WritePlan& plan) {
        return mp3::PlanChangesNothing(scan, plan);
    }
    // Keeps nothing of a file from one call to the next.
    static void Written(const CodecFile&, const Scan&, const WritePlan&, bool) {}
    static std::array<int32_t, 5> FileNumbers(const Scan& scan) {
        return {scan.audio.sampleRate, scan.audio.bitrateKbps, scan.audio.channels,
                int32_t(scan.audio.durationMs), int32_t(scan.audio.frameCount)};
    }
    // Nor a picture without image data, whose value is its MIME type.
    static bool ListsAsText(const std::string& name) { return !tags::NeedsPayload(name); }
    // A frame of bytes cannot be written from a text.
    static bool WritableFromText(const std::string& name) { return !tags::NeedsPayload(name); }
};

} // namespace

#include "reference_codecs/common/codec_exports.h"
