#pragma once

#include <cstdint>

#include "codec/codec_interface.h"
#include "system/path_text.h"
#include "system/side_files.h"

// What GetTags returned for a file, kept beside it from right before DeleteAllTags until SetTags
// has written the tags back, so that a kill, a failed write or a power cut in between loses
// nothing whichever way the codec changes the file: the next update that finds the file without
// tags writes them from the journal.
//
// The journal is SideFilePath's "~swx" + hash + ".tags" (".tagn" while it is being made). It is
// written under the temporary name, flushed and moved into place with write-through, so it is
// either whole or not there. Its format, little-endian:
//   "SWXTAGS" 0x1A, version (32 bits), the length of the file's key in UTF-16 units, the element
//   count, the journal's whole size (64 bits); the slot (below, 128 bits); the key; each element;
//   a 64-bit checksum of everything before it, the slot counted as zeros.
//   An element: flags (which of the name's and the value's wide, narrow and UTF-8 forms are
//   there, and whether the payload pointer was set), the dataLength field, each form present as
//   a 32-bit length in units and its units without terminator, then the payload's bytes.
//   The slot: zero, or the fingerprint (TagListFingerprint) of what the file held after an update
//   failed while it still held tags, and a check of that fingerprint. It is written in place
//   (NoteWhatTheFileHolds): a slot torn or lost reads as empty.
// A journal is bounded (journalSizeLimit) and tied to its file by the file's key (FileKey: its
// full long path, upper-cased), so that every spelling of the file finds it.
//
// Whether the journal's tags go back into a file that holds tags again is the fingerprints'
// answer: a file that holds exactly what a failed update noted it left is as that update left
// it, and gets the journal's tags; so does one, where no note was made (a kill leaves none),
// that holds part of the journal's tags and nothing else (IsPartOfTagList), as a codec that
// removes or writes its kinds of tags one by one leaves them when it is cut short. Any other
// tags are newer, another program's, and the journal goes.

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
    // The second form takes the file's key made already.
    explicit TagJournal(const char* path);
    TagJournal(const char* path, const FileKey& key);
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
    // After a Write that put the journal in place, or a valid Read: the fingerprint of the
    // journal's own tags.
    uint64_t TagsFingerprint() const { return tagsFingerprint_; }
    // After a valid Read: whether the slot holds the fingerprint of what a failed update left in
    // the file, and which.
    bool HoldsFileFingerprint(uint64_t& fingerprint) const {
        fingerprint = fileFingerprint_;
        return hasFileFingerprint_;
    }
    // Records in the slot, flushed, the fingerprint of what the file holds now; false when the
    // journal could not be written.
    bool NoteWhatTheFileHolds(uint64_t fingerprint);
    // Empties the slot, flushed: before an update changes a file that held what the slot says.
    bool ClearNote();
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
    bool WriteSlot(const uint8_t* slot);

    FileKey key_;
    char file_[pathBufferSize];      // full path of the audio file
    char journal_[pathBufferSize];   // the journal
    char temporary_[pathBufferSize]; // the journal while it is being made
    bool named_ = false;
    uint64_t tagsFingerprint_ = 0; // of the journal in place
    uint64_t madeFingerprint_ = 0; // of the one Write made, until it is put in place
    uint64_t fileFingerprint_ = 0;
    bool hasFileFingerprint_ = false;
    const char* reason_ = "";
    char reasonText_[64] = {};
};

// Journals larger than this are neither written nor read.
constexpr uint64_t journalSizeLimit = 256ull << 20;

// A 64-bit fingerprint of a codec's list: its count and each element as a journal holds it, so
// that two lists of the same elements in the same forms and order have the same one. False when
// the list points to memory that cannot be read or claims more than a journal may hold.
bool TagListFingerprint(const TagList& list, uint64_t& fingerprint);

// Whether part holds some of whole's elements but not all, and nothing else: every element of
// part, in every form, is one of whole's, each matched to one of its own. False when either list
// points to memory that cannot be read, claims more than a journal may hold, or the process has
// no memory to compare them.
bool IsPartOfTagList(const TagList& part, const TagList& whole);
