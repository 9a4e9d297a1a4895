#pragma once

#include <cstdint>

#include <windows.h>

#include "system/owned_handle.h"

// File operations in two forms: on an open handle, or on a path that is opened for the work and
// closed again. A path that cannot be opened does no work and gives the failure result.
//
// Operations that take 32-bit offsets (ShiftFileTail, TruncateFile, the block positions) refuse
// files of 2 GiB and more, and any position that would fall outside 0 .. 2^31 - 1: they leave
// the file as it is rather than move the wrong bytes. FileSize and FileChecksum work at any size.

// CreateFileA with normal attributes, no security attributes and no template.
FileHandle OpenFile(const char* path, DWORD access, DWORD sharing, DWORD disposition);

// A file's size and last-write time, which tell whether a call left it as it was; known is false
// when they cannot be read.
struct FileStamp {
    bool known = false;
    int64_t size = 0;
    FILETIME written = {};
};
FileStamp ReadFileStamp(const char* path);
// Both known and the same.
bool SameFileStamp(const FileStamp& a, const FileStamp& b);

// Size in bytes; 0 with *failed set (when given) when it cannot be read.
int64_t FileSize(HANDLE file, bool* failed);
int64_t FileSize(const char* path, bool* failed);

// Additive checksum from the current file pointer to the end: the 32-bit little-endian words,
// then the trailing bytes, summed with wrap-around. 0 means the file could not be read; a sum of
// 0 is reported as 1, so an empty file gives 1.
uint32_t FileChecksum(HANDLE file);
uint32_t FileChecksum(const char* path);

// Moves the bytes from offset to the end of the file by shift bytes: towards the end (the file
// grows, the gap keeps its old bytes) or towards the start (the file is cut by -shift bytes).
void ShiftFileTail(HANDLE file, int32_t offset, int32_t shift);
void ShiftFileTail(const char* path, int32_t offset, int32_t shift);

// Sets the end of the file at length bytes, extending it when length lies beyond the end.
void TruncateFile(HANDLE file, int32_t length);
void TruncateFile(const char* path, int32_t length);

// Reads one line of bytes into out (size counts the terminator, at least 1), without its line
// break; a line longer than size - 1 is continued by the next call. False at the end of the file
// when nothing was read.
bool ReadTextLine(HANDLE file, char* out, int32_t size);
bool ReadTextLine(const char* path, char* out, int32_t size);
// The same in little-endian UTF-16 units; size counts wide characters.
bool ReadWideTextLine(HANDLE file, wchar_t* out, int32_t size);
bool ReadWideTextLine(const char* path, wchar_t* out, int32_t size);

// Creation, last access and last write time; null out-parameters are skipped.
bool GetFileTimes(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written);
bool GetFileTimes(const char* path, FILETIME* created, FILETIME* accessed, FILETIME* written);

// Where ReadBlock and WriteBlock start; any value from 0 up is a byte offset from the start.
constexpr int32_t blockAtCurrent = -1;
constexpr int32_t blockAtEnd = -2;

// One transfer of exactly count bytes. A non-empty path is opened for the call (reading: shared,
// existing file; writing: not shared, created when missing) and handle is then ignored.
bool ReadBlock(const char* path, HANDLE handle, void* buffer, uint32_t count, int32_t position);
bool WriteBlock(const char* path, HANDLE handle, const void* buffer, uint32_t count,
                int32_t position);

// Moves the file pointer by a 64-bit distance (method FILE_BEGIN, FILE_CURRENT or FILE_END).
bool MoveFilePointer(HANDLE file, int64_t distance, DWORD method);
// True when the file's size can be read and is below 2 GiB, so 32-bit offsets reach all of it.
bool HasSigned32BitSize(HANDLE file);
