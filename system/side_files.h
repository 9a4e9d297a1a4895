#pragma once

#include <cstddef>
#include <cstdint>

#include "system/path_text.h"

// The one name of a file whichever spelling of it reaches us (its short 8.3 name, its long one, a
// relative path, another case): its full path with each part in its long form (GetLongFullPath),
// upper-cased as the file system compares names. The tag job's lock, its journal and the side
// files of the write paths are all keyed by it, so that a job through one spelling finds what a
// job through another left, and waits for it. size is 0 when the path cannot be made full.
struct FileKey {
    wchar_t text[longPathUnits];
    std::size_t size;
};
FileKey MakeFileKey(const char* path);

// Names of what the write paths keep beside an audio file while they change it, so that a job cut
// short by a kill finds its own leftovers next time: "~swx", eight hex digits of a hash of the
// file's name in its key, and an extension naming the kind. A folder holds one such name per kind
// and file.
const char* const sideNewFile = ".tmp";      // the codec's new file, moved over the old one
const char* const sideRollback = ".jrn";     // the record of an in-place write, until it is done
const char* const sideJournal = ".tags";     // the tag job's journal of the old tags, until done
const char* const sideJournalMade = ".tagn"; // that journal while it is being made

// The side file of fullPath's kind in the file's folder as fullPath spells it, into out (size
// bytes). False when the path has no folder part or the name does not fit. The first form makes
// the file's key itself.
bool SideFilePath(const char* fullPath, const char* kind, char* out, std::size_t size);
bool SideFilePath(const char* fullPath, const FileKey& key, const char* kind, char* out,
                  std::size_t size);

// The name of the mutex that one job on a file holds across processes: "SwxFileJob_" and a 64-bit
// hash of the file's key in hex, into out (at least 32 bytes).
void FileJobMutexName(const FileKey& key, char* out);
