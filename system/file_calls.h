#pragma once

#include <windows.h>

// The Win32 calls by which files are opened, read and changed on the write paths: the file
// operations, the codecs' writes and the tag job's journal. A build with SWX_FILE_FAULTS
// counts them and fails the one a test names, as a failure, every call from it on, or as a short
// write; other builds call the system directly and carry no trace of the hook.

// The plan a test sets in the named mapping FileFaultPlanName(): every module of the process, a
// plug-in and the codecs it loads included, counts into the same record.
struct FileFaultPlan {
    LONG calls;    // counted so far
    LONG failAt;   // 1-based number of the call that fails; 0: none
    LONG mode;     // a FileFaultMode
    LONG failures; // calls made to fail so far
    LONG written;  // bytes the writes have written so far
};
enum FileFaultMode : LONG { faultOnce = 0, faultFromThenOn = 1, faultShortWrite = 2 };

// "SwxFileFaults_" and the process id, in a caller's buffer of at least 32 bytes.
void FileFaultPlanName(char* out);

#ifdef SWX_FILE_FAULTS
// Counts one call; true when it is to fail.
bool FileCallFails();
// Counts one write; true when it is to fail, with *count cut to a part when it is to be short.
bool FileWriteFails(DWORD* count);
// Adds what a write wrote.
void CountWritten(DWORD count);
#else
inline bool FileCallFails() {
    return false;
}
inline bool FileWriteFails(DWORD*) {
    return false;
}
inline void CountWritten(DWORD) {}
#endif

inline HANDLE CallCreateFile(const char* path, DWORD access, DWORD sharing, DWORD disposition,
                             DWORD flags) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(path, access, sharing, nullptr, disposition, flags, nullptr);
}

inline HANDLE CallCreateFileWide(const wchar_t* path, DWORD access, DWORD sharing,
                                 DWORD disposition, DWORD flags) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, sharing, nullptr, disposition, flags, nullptr);
}

inline BOOL CallReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done) {
    if (FileCallFails()) {
        *done = 0;
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    return ReadFile(file, buffer, count, done, nullptr);
}

// A short write reports success with fewer bytes written, as a full disk may.
inline BOOL CallWriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
    if (FileWriteFails(&count)) {
        *done = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    const BOOL wrote = WriteFile(file, buffer, count, done, nullptr);
    CountWritten(*done);
    return wrote;
}

inline BOOL CallFlushFileBuffers(HANDLE file) {
    if (FileCallFails()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return FlushFileBuffers(file);
}

inline BOOL CallSetEndOfFile(HANDLE file) {
    if (FileCallFails()) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return SetEndOfFile(file);
}

inline BOOL CallMoveFileWide(const wchar_t* from, const wchar_t* to, DWORD flags) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return MoveFileExW(from, to, flags);
}

inline BOOL CallMoveFile(const char* from, const char* to, DWORD flags) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return MoveFileExA(from, to, flags);
}

inline BOOL CallDeleteFile(const char* path) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return DeleteFileA(path);
}

inline BOOL CallDeleteFileWide(const wchar_t* path) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return DeleteFileW(path);
}

inline BOOL CallSetFileAttributes(const char* path, DWORD attributes) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return SetFileAttributesA(path, attributes);
}

inline BOOL CallSetFileAttributesWide(const wchar_t* path, DWORD attributes) {
    if (FileCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return SetFileAttributesW(path, attributes);
}
