#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

#include "reference_codecs/common/write_plan.h"
#include "system/file_operations.h"

// The version of a file: what tells a later call that nothing has changed the file in between.
// The system sets the change time at every change of a file's bytes, names or times, and no
// program sets it back, so a write that puts the last-write time back still shows; a file moved
// over the old one is another version by its change time too.
struct FileVersion {
    std::string path; // absolute
    uint64_t size = 0;
    int64_t written = 0, changed = 0;
};
bool operator==(const FileVersion& a, const FileVersion& b);

// One audio file opened for one codec call, and the two ways a codec changes it. What a killed
// writer left beside it is finished by the next call: opening the file makes an interrupted
// in-place write whole from its record (back to the old file or on to the new one, as the record
// says), and the next write takes a half-made new file over (a rewrite) or removes it (a write in
// place).
class CodecFile {
public:
    // forWriting refuses read-only files and keeps others from writing while the file is open.
    // Refused too while an interrupted in-place write cannot be put back (another program holds
    // the file): the file may be torn, and its record is the only copy of the old bytes.
    bool Open(const char* path, bool forWriting);
    bool IsOpen() const { return file_.IsValid(); }
    uint64_t Size() const { return size_; }
    // Exactly count bytes at position.
    bool ReadAt(uint64_t position, void* buffer, std::size_t count);
    // The open file's version now; false when the file is not open (after a rewrite too) or its
    // times cannot be read.
    bool Version(FileVersion& version) const;

    // The new file is written beside the old one (free space checked first), flushed, closed and
    // moved over the old one; the old file's creation time and attributes carry over, and its
    // last-write time too when keepFileTime. The old file is closed afterwards. On failure the old
    // file is as it was and no new file is left. The kept bytes pass through the plan's
    // rewriteKept when it has one.
    bool Rewrite(const WritePlan& plan, bool keepFileTime);
    // Without moving the kept bytes: needs headSize == keepFrom. Only what changes is written:
    // the ranges of the head that differ from the old bytes, and the end after keepTo when the
    // tail differs from it. A record beside the file goes first (flushed): the old bytes of
    // those ranges, or the new ones, whichever is smaller with its zeros counted, not stored.
    // Then the ranges are written, the file cut at keepTo and the tail appended, the file
    // flushed, and the record removed. Whatever stops it midway, the next Open makes the file
    // the old one or the new one from the record. A file with other names (hard links) is
    // rewritten instead, so that they keep the old file, and so is a plan with rewriteKept; a
    // plan that changes no byte writes nothing.
    bool WriteInPlace(const WritePlan& plan, bool keepFileTime);

private:
    bool SideFile(const char* kind, wchar_t* out, std::size_t size) const;
    // False while an interrupted in-place write stays that cannot be made whole now.
    bool FinishInterruptedWrite();

    std::string path_; // absolute
    DWORD attributes_ = 0;
    uint64_t size_ = 0;
    FileHandle file_;
};
