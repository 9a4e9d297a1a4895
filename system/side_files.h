#pragma once

#include <cstddef>
#include <cstdint>

// Names of what the write paths keep beside an audio file while they change it, so that a job cut
// short by a kill finds its own leftovers next time: "~swx", eight hex digits of a hash of the
// file's name (case folded, as the file system compares names), and an extension naming the kind.
// A folder holds one such name per kind and file.
const char* const sideNewFile = ".tmp";      // the codec's new file, moved over the old one
const char* const sideRollback = ".jrn";     // the record of an in-place write, until it is done
const char* const sideJournal = ".tags";     // the tag job's journal of the old tags, until done
const char* const sideJournalMade = ".tagn"; // that journal while it is being made

// The side file of fullPath's kind in the file's folder, into out (size bytes). False when the
// path has no folder part or the name does not fit.
bool SideFilePath(const char* fullPath, const char* kind, char* out, std::size_t size);

// The name of the mutex that one job on fullPath holds across processes: "SwxFileJob_" and a
// 64-bit hash of the case-folded path in hex, into out (at least 32 bytes).
void FileJobMutexName(const char* fullPath, char* out);
