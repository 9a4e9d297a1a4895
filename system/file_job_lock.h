#pragma once

#include "system/named_mutex.h"
#include "system/side_files.h"

// Holds the one job on a file that all processes and threads of the session take in turn: a
// named mutex derived from the file's key (FileJobMutexName), so that every spelling of one file
// (its short name, its long name, a relative path, another case) takes the same lock. Waits
// without time-out; a holder that was killed leaves the mutex abandoned, which the next one takes.
// A share path and a mapped drive letter for it are still two names.
class FileJobLock {
public:
    explicit FileJobLock(const char* path);
    explicit FileJobLock(const FileKey& key);
    ~FileJobLock();
    FileJobLock(const FileJobLock&) = delete;
    FileJobLock& operator=(const FileJobLock&) = delete;

private:
    NamedMutex mutex_;
};
