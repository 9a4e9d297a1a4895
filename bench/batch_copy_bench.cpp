// The floor of the tag job on one file: the job deletes every tag (the audio moves to the front
// of a new file) and then writes the tags back (the audio moves again), so each file is copied
// twice. This program does exactly that and nothing more: two copies of the file's bytes through
// a 32 KiB buffer into new files beside it, the second one renamed over the original.
// Usage: batch_copy_bench [--flush] FILE...   (--flush: flush each new file before the rename,
// as a write that must survive a power cut does)
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "system/file_operations.h"

namespace {

constexpr DWORD copyBlock = 32768;

bool CopyThrough(const std::string& from, const std::string& to, bool flush, char* buffer) {
    FileHandle source = OpenFile(from.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    FileHandle target = OpenFile(to.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!source.IsValid() || !target.IsValid()) {
        return false;
    }
    DWORD got = 0;
    while (ReadFile(source.Get(), buffer, copyBlock, &got, nullptr) && got > 0) {
        DWORD written = 0;
        if (!WriteFile(target.Get(), buffer, got, &written, nullptr) || written != got) {
            return false;
        }
    }
    return !flush || FlushFileBuffers(target.Get());
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool flush = argc > 1 && std::strcmp(argv[1], "--flush") == 0;
    if (flush) {
        ++first;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: batch_copy_bench [--flush] FILE...\n");
        return 2;
    }
    static char buffer[copyBlock];
    for (int k = first; k < argc; ++k) {
        const std::string file = argv[k];
        const std::string once = file + ".floor1", twice = file + ".floor2";
        const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (flush ? MOVEFILE_WRITE_THROUGH : 0);
        if (!CopyThrough(file, once, flush, buffer) || !CopyThrough(once, twice, flush, buffer) ||
            !DeleteFileA(once.c_str()) || !MoveFileExA(twice.c_str(), file.c_str(), moveFlags)) {
            std::fprintf(stderr, "batch_copy_bench: copying %s failed (error %lu)\n", file.c_str(),
                         static_cast<unsigned long>(GetLastError()));
            return 1;
        }
    }
    return 0;
}
