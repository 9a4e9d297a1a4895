/*
 * Wraps a Win32 file handle and forwards reads, writes and the other file operations to shared
 * helpers. The constructor makes the only attempt to open, and each operation first checks that
 * the handle is valid. Read and Write position the file, transfer, and report failures through one
 * message routine, which stays silent unless errors are to be shown.
 */
#include "system/disk_file.h"

#include <cstdio>

#include "system/file_calls.h"
#include "system/file_operations.h"

DiskFile::DiskFile(const char* filePath, DWORD desiredAccess, DWORD creationDisposition,
                   bool showErrors, bool shareReadWrite)
    : path(), showErrors(showErrors) {
    // Copied before the open, since the message for a failed open already needs it.
    CopyPath(path, filePath);
    // A sharing mode of 0 makes other attempts to open the file fail while this handle is open.
    const DWORD sharing = shareReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE opened = CallCreateFile(filePath, desiredAccess, sharing, creationDisposition,
                                   FILE_ATTRIBUTE_NORMAL);
    if (opened != INVALID_HANDLE_VALUE) {
        handle.Reset(opened);
        return;
    }
    // Access that includes writing gets the write caption, even when reading was asked for too.
    ShowError("Unable to open '",
              (desiredAccess & GENERIC_WRITE) != 0 ? "Disk Write Error" : "Disk Read Error");
}

DiskFile::~DiskFile() {
    Close();
}

void DiskFile::Close() {
    handle.Reset();
}

void DiskFile::ShowError(const char* opening, const char* caption) const {
    if (!showErrors) {
        return;
    }
    char text[1000];
    // The opening text ends with a quote mark, and the format adds the closing one.
    std::snprintf(text, sizeof text, "%s%s'", opening, path);
    MessageBoxA(nullptr, text, caption, MB_ICONINFORMATION);
}

// The position is a code, not an offset: 1 means the end of the file, not byte 1. Other values
// leave the pointer where the last transfer ended.
void DiskFile::MoveForTransfer(int32_t position) {
    if (position == atStart) {
        MoveFilePointer(handle.Get(), 0, FILE_BEGIN);
    } else if (position == atEnd) {
        MoveFilePointer(handle.Get(), 0, FILE_END);
    }
}

uint32_t DiskFile::Read(void* buffer, uint32_t count, int32_t position, bool* failed) {
    if (!IsOpen()) {
        if (failed != nullptr) {
            *failed = true;
        }
        return 0;
    }
    if (failed != nullptr) {
        *failed = false;
    }
    MoveForTransfer(position);
    DWORD got = 0;
    // A short read at the end of the file sets no error code; clear any older one first.
    SetLastError(NO_ERROR);
    if (CallReadFile(handle.Get(), buffer, count, &got) && got == count) {
        return count;
    }
    // Fetched before ShowError, whose system calls could replace the code.
    const DWORD error = GetLastError();
    // Asking for 100 bytes with 40 left returns 40, and failed stays false.
    if (error == NO_ERROR || error == ERROR_HANDLE_EOF) {
        return got;
    }
    if (failed != nullptr) {
        *failed = true;
    }
    ShowError("Unable to read from '", "Disk Read Error");
    return got;
}

bool DiskFile::Write(const void* buffer, uint32_t count, int32_t position) {
    if (!IsOpen()) {
        return false;
    }
    MoveForTransfer(position);
    DWORD put = 0;
    // A write that succeeds with fewer bytes than asked counts as a failure too, though those
    // bytes are already in the file.
    if (CallWriteFile(handle.Get(), buffer, count, &put) && put == count) {
        return true;
    }
    ShowError("Unable to write to '", "Disk Write Error");
    return false;
}

void DiskFile::Seek(int32_t distance, DWORD method) {
    // The size test comes first because the distance is only a signed 32-bit value.
    if (IsOpen() && HasSigned32BitSize(handle.Get())) {
        MoveFilePointer(handle.Get(), distance, method);
    }
}

int64_t DiskFile::Size(bool* failed) {
    return IsOpen() ? FileSize(handle.Get(), failed) : 0;
}

uint32_t DiskFile::Checksum() {
    return IsOpen() ? FileChecksum(handle.Get()) : 0;
}

void DiskFile::ShiftTail(int32_t offset, int32_t shift) {
    if (IsOpen()) {
        ShiftFileTail(handle.Get(), offset, shift);
    }
}

void DiskFile::Truncate(int32_t length) {
    if (IsOpen()) {
        TruncateFile(handle.Get(), length);
    }
}

bool DiskFile::ReadLine(char* out, int32_t size) {
    if (IsOpen()) {
        return ReadTextLine(handle.Get(), out, size);
    }
    // Leaves the caller an empty string, unless the buffer has no room even for the terminator.
    if (size >= 1) {
        out[0] = '\0';
    }
    return false;
}

bool DiskFile::ReadWideLine(wchar_t* out, int32_t size) {
    if (IsOpen()) {
        return ReadWideTextLine(handle.Get(), out, size);
    }
    if (size >= 1) {
        out[0] = L'\0';
    }
    return false;
}

bool DiskFile::GetTimes(FILETIME* created, FILETIME* accessed, FILETIME* written) {
    // When the file is not open the three times are left unwritten.
    return IsOpen() && GetFileTimes(handle.Get(), created, accessed, written);
}
