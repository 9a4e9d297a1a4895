#include "system/file_job_lock.h"

#include <string>

#include "system/path_text.h"
#include "system/side_files.h"

namespace {

std::string MutexName(const char* path) {
    char full[pathBufferSize];
    const DWORD length = GetFullPathNameA(path, pathBufferSize, full, nullptr);
    char name[32];
    FileJobMutexName(length > 0 && length < DWORD(pathBufferSize) ? full : path, name);
    return name;
}

} // namespace

FileJobLock::FileJobLock(const char* path) : mutex_(MutexName(path).c_str()) {
    mutex_.Wait();
}

FileJobLock::~FileJobLock() {
    mutex_.Release();
}
