// The codec's entry points, defined by reference_codecs/common/codec_exports.h from what is the
// Ogg codec's own.
#include "reference_codecs/common/codec_file_source.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/ogg/core/ogg_file.h"
#include "reference_codecs/ogg/known_audio_pages.h"
#include "reference_codecs/tags/comment_naming.h"
#include "reference_codecs/tags/element_names.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The scan, with the audio pages of the file's version taken as known where they are.
bool ScanKnowingAudio(ogg::ScanDepth depth, CodecFileSource& source, ogg::OggScan& scan) {
    FileVersion version;
    ogg::AudioPages pages;
    const bool versioned = source.File().Version(version);
    const bool known = versioned && LookUpAudioPages(version, pages);
    if (ogg::ScanOggFile(source, scan, known ? &pages : nullptr, depth) != ogg::ScanError::none ||
        source.Failed()) {
        return false;
    }
    if (versioned) {
        KeepAudioPages(version, scan.stream.audio);
    }
    return true;
}

struct ExportedCodec {
    using Scan = ogg::OggScan;
    static constexpr const char* formats[][2] = {{".ogg", "Ogg Vorbis"}, {".opus", "Ogg Opus"}};
    static constexpr bool numbersOfFailedScan = false;

    // False for a file that is not one Vorbis or Opus stream of whole, checked pages. The audio
    // pages of a file that the calls before scanned or wrote in place, and that no one changed
    // since, are not read again.
    static bool ScanFile(CodecFileSource& source, Scan& scan) {
        return ScanKnowingAudio(ogg::ScanDepth::tags, source, scan);
    }
    // Without copying the fields or decoding the pictures that the removal drops.
    static bool ScanFileForRemoval(CodecFileSource& source, Scan& scan) {
        return ScanKnowingAudio(ogg::ScanDepth::removal, source, scan);
    }
    static bool PlanTagWrite(const Scan& scan, const std::vector<tags::TagItem>& updates,
                             const CodecSettings& settings, WritePlan& plan) {
        return ogg::PlanTagWrite(scan, tags::MergeCommentItems(scan.items, updates),
                                 settings.write.padding, plan);
    }
    static bool PlanRemoval(const Scan& scan, const CodecSettings& settings, WritePlan& plan) {
        return ogg::PlanRemoval(scan, settings.write.padding, plan);
    }
    // Every plan is carried out: the writer itself writes nothing for one that changes no byte.
    static bool PlanChangesNothing(const Scan&, const WritePlan&) { return false; }
    // A write in place leaves the audio pages where they were, and the file open.
    static void Written(const CodecFile& file, const Scan& scan, const WritePlan& plan,
                        bool written) {
        FileVersion version;
        if (written && plan.inPlace && file.Version(version)) {
            KeepAudioPages(version, scan.stream.audio);
        }
    }
    static std::array<int32_t, 5> FileNumbers(const Scan& scan) {
        const ogg::FileNumbers n = ogg::NumbersOf(scan);
        return {n.sampleRate, n.bitrateKbps, n.channels, n.durationMs, n.fifth};
    }
    static bool ListsAsText(const std::string&) { return true; }
    // A picture cannot be written from a text.
    static bool WritableFromText(const std::string& name) { return !tags::IsPictureName(name); }
};

} // namespace

#include "reference_codecs/common/codec_exports.h"
