#pragma once

#include "system/named_mutex.h"

// Holds the one job on a file that all processes and threads of the session take in turn: a
// named mutex derived from the file's full path, case folded (FileJobMutexName). Waits without
// time-out; a holder that was killed leaves the mutex abandoned, which the next one takes.
// Different spellings of one file (a short name, a share path) are not recognised as one.
class FileJobLock {
public:
    explicit FileJobLock(const char* path);
    ~FileJobLock();
    FileJobLock(const FileJobLock&) = delete;
    FileJobLock& operator=(const FileJobLock&) = delete;

private:
    NamedMutex mutex_;
};
