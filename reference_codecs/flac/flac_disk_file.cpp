/*
 * Connects the FLAC scanner and planner to an open file: a scan reads through a source wrapped
 * around the handle, and a plan made from that scan is then handed to the file writer.
 */
#include "reference_codecs/flac/flac_disk_file.h"

#include "reference_codecs/common/codec_file_source.h"

bool FlacDiskFile::Scan(flac::FlacScan& scan) {
    if (!file_.IsOpen()) {
        return false;
    }
    CodecFileSource source(file_);
    return flac::ScanFlac(source, scan) && !source.Failed();
}

bool FlacDiskFile::Apply(const flac::FlacScan& scan, const flac::WritePlan& plan,
                         bool keepFileTime) {
    if (!file_.IsOpen() || plan.keepFrom > plan.keepTo || plan.keepTo > scan.fileSize) {
        return false;
    }
    FileWritePlan bytes;
    // The pointers borrow from plan, which must stay unchanged until the write returns.
    bytes.head = plan.head.data();
    bytes.headSize = plan.head.size();
    bytes.keepFrom = plan.keepFrom;
    bytes.keepTo = plan.keepTo;
    bytes.tail = plan.tail.data();
    bytes.tailSize = plan.tail.size();
    return plan.inPlace ? file_.WriteInPlace(bytes, keepFileTime)
                        : file_.Rewrite(bytes, keepFileTime);
}
