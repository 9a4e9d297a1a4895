#pragma once

#include <windows.h>

#include "system/path_text.h"

// The old file of an update, kept under a side name beside it (SideFilePath, ".kept" and the
// file's extension) from before its tags are deleted until the new ones are written, so that a
// kill, a failed write or a power cut in between loses nothing: the next update of the file reads
// the tags from the kept file instead of the file itself.
//
// The kept file is a hard link: no byte is copied, and a codec that writes a new file and moves
// it over the old one leaves the old data under the link. Where the file system has no hard
// links, it is a copy. A codec that changes the file in place changes the link's data too; then
// the kept file holds nothing of its own (Holds() is false) and goes with the job.
class KeptOriginal {
public:
    // Makes the link at once where it can, and so finds what an interrupted update left: a kept
    // file that is still the file itself is made anew, as the old file was never replaced; one
    // that is a file of its own holds the old tags.
    explicit KeptOriginal(const char* path);
    // What an interrupted update kept beside the file goes, without a job of its own.
    static void Drop(const char* path);
    // A kept file that holds nothing of its own goes; one that does stays for the next update.
    ~KeptOriginal();
    KeptOriginal(const KeptOriginal&) = delete;
    KeptOriginal& operator=(const KeptOriginal&) = delete;

    // Where the update reads the tags from: the kept file of an interrupted update, else the file.
    const char* TagSource() const { return restoring_ ? kept_ : path_; }
    const char* KeptPath() const { return kept_; }
    bool IsRestoring() const { return restoring_; }
    // Before the old tags are deleted. False when the old file cannot be kept (no room, or a
    // side name that does not fit a path buffer): the update must not go on.
    bool Keep();
    // True when the kept file is a file of its own, holding the old tags.
    bool Holds() const;
    // True when the file's size and last-write time are still those it had when it was kept: a
    // codec that removed its tags has changed at least one of them.
    bool StillAsKept() const;
    // The new tags are written, the tags were removed on purpose, or the file holds tags newer
    // than the kept ones: the kept file goes, and the tags are read from the file again.
    void Done();

private:
    WIN32_FILE_ATTRIBUTE_DATA atKeep_ = {};
    char path_[pathBufferSize];
    char kept_[pathBufferSize];
    bool named_ = false;
    bool restoring_ = false;
    bool linked_ = false; // the kept file is there and was made by this job
    bool done_ = false;
};
