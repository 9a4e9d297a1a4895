#pragma once

#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/flac/core/flac_file.h"

// One FLAC file opened for one call: scanned through its handle, and changed by carrying out a
// write plan through the reference codecs' file writer (reference_codecs/common/codec_file.h).
class FlacDiskFile {
public:
    // forWriting refuses read-only files and keeps others from writing while the file is open.
    bool Open(const char* path, bool forWriting) { return file_.Open(path, forWriting); }
    // False for a file that is not FLAC or that could not be read in full.
    bool Scan(flac::FlacScan& scan);
    // In place or as a new file moved over the old one, as the plan says; on failure the old
    // file is as it was.
    bool Apply(const flac::FlacScan& scan, const flac::WritePlan& plan, bool keepFileTime);

private:
    CodecFile file_;
};
