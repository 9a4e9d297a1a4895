// The codec's entry points, defined by reference_codecs/common/codec_exports.h from what is the
// MP4 codec's own.
#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/mp4/core/ilst_items.h"
#include "reference_codecs/mp4/core/mp4_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct ExportedCodec {
    using Scan = mp4::Mp4Scan;
    // Ringtones (.m4r) are the same files under another name.
    static constexpr const char* formats[][2] = {{".m4a", "MPEG-4 Audio"},
                                                 {".m4b", "MPEG-4 Audio Book"},
                                                 {".mp4", "MPEG-4 Audio"},
                                                 {".m4r", "MPEG-4 Ringtone"}};
    static constexpr bool numbersOfFailedScan = false;

    // False for a file the codec does not take.
    static bool ScanFile(tags::ByteSource& source, Scan& scan) {
        return mp4::ScanMp4(source, scan);
    }
    static bool PlanTagWrite(const Scan& scan, const std::vector<tags::TagItem>& updates,
                             const CodecSettings& settings, WritePlan& plan) {
        return mp4::PlanTagWrite(scan, mp4::MergeItems(scan.items, updates), settings.write.padding,
                                 plan);
    }
    static bool PlanRemoval(const Scan& scan, const CodecSettings&, WritePlan& plan) {
        return mp4::PlanRemoval(scan, plan);
    }
    // Every plan is carried out; the writer itself skips one that changes no byte.
    static bool PlanChangesNothing(const Scan&, const WritePlan&) { return false; }
    // Keeps nothing of a file from one call to the next.
    static void Written(const CodecFile&, const Scan&, const WritePlan&, bool) {}
    static std::array<int32_t, 5> FileNumbers(const Scan& scan) {
        const mp4::FileNumbers n = mp4::NumbersOf(scan);
        return {n.sampleRate, n.bitrateKbps, n.channels, n.durationMs, n.bitsPerSample};
    }
    static bool ListsAsText(const std::string&) { return true; }
    static bool WritableFromText(const std::string& name) { return mp4::WritableFromText(name); }
};

} // namespace

#include "reference_codecs/common/codec_exports.h"
