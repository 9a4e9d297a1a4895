#pragma once

#include "codecs/mp3/core/mp3_file.h"
#include "system/file_operations.h"

#include <string>

#include <windows.h>

// One MP3 file opened for one call: scanned through its handle, and changed by carrying out a
// write plan so that a failure or a crash at any moment leaves the old or the new file whole.
class Mp3DiskFile {
public:
    // forWriting refuses read-only files and keeps others from writing while the file is open.
    bool Open(const char* path, bool forWriting);
    bool Scan(mp3::Mp3Scan& scan);
    // In place: the new tag over the old one's space, cut or append at the end, flush. Otherwise
    // a new file beside the old one (free space checked first), flushed, closed and moved over
    // the old one; the old file's creation time and attributes carry over, and its last-write
    // time too when keepFileTime. On failure the old file is as it was.
    bool Apply(const mp3::Mp3Scan& scan, const mp3::WritePlan& plan, bool keepFileTime);

private:
    bool ApplyInPlace(const mp3::WritePlan& plan, bool keepFileTime);
    bool Rewrite(const mp3::WritePlan& plan, bool keepFileTime);

    std::string path_; // absolute
    DWORD attributes_ = 0;
    FileHandle file_;
};
