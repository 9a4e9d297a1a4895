#pragma once

#include "reference_codecs/common/codec_file.h"
#include "reference_codecs/mp3/core/mp3_file.h"

// One MP3 file opened for one call: scanned through its handle, and changed by carrying out a
// write plan through the reference codecs' file writer (reference_codecs/common/codec_file.h).
class Mp3DiskFile {
public:
    // forWriting refuses read-only files and keeps others from writing while the file is open.
    bool Open(const char* path, bool forWriting) { return file_.Open(path, forWriting); }
    bool Scan(mp3::Mp3Scan& scan);
    // In place or as a new file moved over the old one, as the plan says; on failure the old
    // file is as it was.
    bool Apply(const mp3::Mp3Scan& scan, const mp3::WritePlan& plan, bool keepFileTime);

private:
    CodecFile file_;
};
