#pragma once

#include <cstdint>

#include <windows.h>

#include "system/owned_handle.h"
#include "system/path_text.h"

// One open file that remembers its path and, when asked to, tells the user in a message box
// that it could not be opened, read or written. A DiskFile that failed to open stays usable:
// its operations then do nothing and give their failure results.
class DiskFile {
public:
    // Where Read and Write start; any other value means the current file pointer.
    static constexpr int32_t atStart = 0;
    static constexpr int32_t atEnd = 1;
    static constexpr int32_t atCurrent = -1;

    DiskFile(const char* filePath, DWORD desiredAccess, DWORD creationDisposition, bool showErrors,
             bool shareReadWrite);
    ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    void Close();
    bool IsOpen() const { return handle.IsValid(); }
    // 0, not INVALID_HANDLE_VALUE, when not open: callers test the handle against 0.
    HANDLE Handle() const { return IsOpen() ? handle.Get() : nullptr; }

    // Bytes read; reaching the end of the file is no failure. failed may be null.
    uint32_t Read(void* buffer, uint32_t count, int32_t position, bool* failed);
    // True when all count bytes were written.
    bool Write(const void* buffer, uint32_t count, int32_t position);
    // Moves the file pointer (method FILE_BEGIN, FILE_CURRENT or FILE_END); files of 2 GiB and
    // more are left where they are.
    void Seek(int32_t distance, DWORD method);

    int64_t Size(bool* failed);
    uint32_t Checksum();
    void ShiftTail(int32_t offset, int32_t shift);
    void Truncate(int32_t length);
    bool ReadLine(char* out, int32_t size);
    bool ReadWideLine(wchar_t* out, int32_t size);
    bool GetTimes(FILETIME* created, FILETIME* accessed, FILETIME* written);

private:
    void ShowError(const char* opening, const char* caption) const;
    void MoveForTransfer(int32_t position);

    FileHandle handle;
    char path[pathBufferSize];
    bool showErrors;
};
