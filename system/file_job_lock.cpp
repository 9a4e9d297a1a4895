#include "system/file_job_lock.h"

namespace {

// Held on the stack: a job in a process short of memory still takes its lock.
struct MutexName {
    explicit MutexName(const FileKey& key) { FileJobMutexName(key, text); }
    char text[32];
};

} // namespace

FileJobLock::FileJobLock(const char* path) : FileJobLock(MakeFileKey(path)) {}

FileJobLock::FileJobLock(const FileKey& key) : mutex_(MutexName(key).text) {
    mutex_.Wait();
}

FileJobLock::~FileJobLock() {
    mutex_.Release();
}
