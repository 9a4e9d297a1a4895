#pragma once

#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/common/codec_file_source.h"

#include <memory>

// One audio file opened for one call: scanned through its handle by the codec's core, and changed
// by carrying out the core's write plan through CodecFile. Codec is the traits record of
// reference_codecs/common/codec_exports.h (Scan, WritePlan, ScanFile, PlanChangesNothing,
// KeptBytesRewriterFor).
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

    // In place or as a new file moved over the old one, as the plan says; on failure the old
    // file is as it was. CodecFile refuses a plan that does not fit the file.
    bool Apply(const typename Codec::Scan& scan, const typename Codec::WritePlan& plan,
               bool keepFileTime) {
        if (!file_.IsOpen()) {
            return false;
        }
        if (Codec::PlanChangesNothing(scan, plan)) {
            return true;
        }
        FileWritePlan bytes;
        bytes.head = plan.head.data();
        bytes.headSize = plan.head.size();
        bytes.keepFrom = plan.keepFrom;
        bytes.keepTo = plan.keepTo;
        bytes.tail = plan.tail.data();
        bytes.tailSize = plan.tail.size();
        const std::unique_ptr<KeptBytesRewriter> rewriter = Codec::KeptBytesRewriterFor(scan, plan);
        bytes.rewriteKept = rewriter.get();
        return plan.inPlace ? file_.WriteInPlace(bytes, keepFileTime)
                            : file_.Rewrite(bytes, keepFileTime);
    }

private:
    CodecFile file_;
};
