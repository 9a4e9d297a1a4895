#pragma once

#include <type_traits>

#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/common/codec_file_source.h"

// Whether a codec's traits record has ScanFileForRemoval, a scan that learns only what a removal
// plan needs.
template <class Codec, class = void> struct HasRemovalScan : std::false_type {};
template <class Codec>
struct HasRemovalScan<Codec, std::void_t<decltype(&Codec::ScanFileForRemoval)>> : std::true_type {};

// One audio file opened for one call: scanned through its handle by the codec's core, and changed
// by carrying out the core's write plan through CodecFile. Codec is the traits record of
// reference_codecs/common/codec_exports.h (Scan, ScanFile, ScanFileForRemoval where it has one,
// PlanChangesNothing, Written).
template <class Codec> class CodecDiskFile {
public:
    // forWriting refuses read-only files and keeps others from writing while the file is open.
    bool Open(const char* path, bool forWriting) { return file_.Open(path, forWriting); }

    // False for a file the core does not take or that could not be read in full.
    bool Scan(typename Codec::Scan& scan) {
        if (!file_.IsOpen()) {
            return false;
        }
        CodecFileSource source(file_);
        return Codec::ScanFile(source, scan) && !source.Failed();
    }
    // The same for PlanRemoval, through the codec's removal scan where it has one.
    bool ScanForRemoval(typename Codec::Scan& scan) {
        if constexpr (HasRemovalScan<Codec>::value) {
            if (!file_.IsOpen()) {
                return false;
            }
            CodecFileSource source(file_);
            return Codec::ScanFileForRemoval(source, scan) && !source.Failed();
        } else {
            return Scan(scan);
        }
    }

    // In place or as a new file moved over the old one, as the plan says; on failure the old
    // file is as it was. CodecFile refuses a plan that does not fit the file. Codec::Written
    // hears of each write carried out or tried, while the file is still open after one in place.
    bool Apply(const typename Codec::Scan& scan, const WritePlan& plan, bool keepFileTime) {
        if (!file_.IsOpen()) {
            return false;
        }
        if (Codec::PlanChangesNothing(scan, plan)) {
            return true;
        }
        const bool written = plan.inPlace ? file_.WriteInPlace(plan, keepFileTime)
                                          : file_.Rewrite(plan, keepFileTime);
        Codec::Written(file_, scan, plan, written);
        return written;
    }

private:
    CodecFile file_;
};
