#pragma once

#include <cstdint>

#include "codec/codec_interface.h"
#include "system/path_text.h"

// What GetTags returned for a file, kept beside it from right before DeleteAllTags until SetTags
// has written the tags back, so that a kill, a failed write or a power cut in between loses
// nothing whichever way the codec changes the file: the next update that finds the file without
// tags writes them from the journal.
//
// The journal is SideFilePath's "~swx" + hash + ".tags" (".tagn" while it is being made). It is
// written under the temporary name, flushed and moved into place with write-through, so it is
// either whole or not there. Its format, little-endian:
//   "SWXTAGS" 0x1A, version (32 bits), the length of the file's full path in UTF-16 units, the
//   element count, the journal's whole size (64 bits); the path; each element; a 64-bit checksum
//   of everything before it.
//   An element: flags (which of the name's and the value's wide, narrow and UTF-8 forms are
//   there, and whether the payload pointer was set), the dataLength field, each form present as
//   a 32-bit length in units and its units without terminator, then the payload's bytes.
// A journal is bounded (journalSizeLimit) and tied to its file by the file's full path, upper-cased
// as the file system compares names (the path names the volume too).

enum class JournalWrite {
    written,
    exists,  // another journal is in the way: the caller reads it and decides
    refused, // nothing was left behind; FailureReason says why
};

enum class JournalCheck {
    none,        // no journal beside the file
    valid,       // made for this file and whole: its tags are in the list
    doesNotPass, // damaged, of another version, made for another file, or unreadable
};

class TagJournal {
public:
    // Names the journal of path; touches nothing. A file whose path has no folder part, or whose
    // journal's names would not fit 259 characters, has none: Write refuses, Read finds none.
    explicit TagJournal(const char* path);
    TagJournal(const TagJournal&) = delete;
    TagJournal& operator=(const TagJournal&) = delete;

    const char* Path() const { return journal_; }

    // Writes every element of a codec's list. The codec's memory is checked readable before it
    // is read, so a list pointing nowhere refuses the journal instead of ending the process.
    // On exists the new journal waits under its temporary name for PutInPlace(true), or for
    // RemoveTemporary.
    JournalWrite Write(const TagList& list);
    JournalWrite PutInPlace(bool replacing);
    // Fills an empty list with library-built elements (FreeTagList releases them) when the
    // journal checks out; what went wrong otherwise is in FailureReason.
    JournalCheck Read(TagList& list);
    // Whether the journal beside the file names this file, whole or not.
    bool NamesThisFile();
    // True when the journal is gone (or was never there).
    bool Remove();
    // A stale temporary journal of a job cut short goes too.
    void RemoveTemporary();

    // Why the last Write was refused or Read did not pass, for a message.
    const char* FailureReason() const { return reason_; }

private:
    void NoteSystemFailure(unsigned long error);

    char file_[pathBufferSize];      // full path of the audio file
    char journal_[pathBufferSize];   // the journal
    char temporary_[pathBufferSize]; // the journal while it is being made
    bool named_ = false;
    const char* reason_ = "";
    char reasonText_[64] = {};
};

// Journals larger than this are neither written nor read.
constexpr uint64_t journalSizeLimit = 256ull << 20;
