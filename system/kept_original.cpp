#include "system/kept_original.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "system/file_calls.h"
#include "system/file_operations.h"
#include "system/side_files.h"

namespace {

bool Exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Both names lead to one file (a hard link and the file it was made from).
bool SameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const char* paths[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        const FileHandle file = OpenFile(
            paths[k], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
        if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info[k])) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The kept file's name beside the file; false when it would not fit a path buffer.
bool KeptFileName(const char* path, char (&kept)[pathBufferSize]) {
    char full[pathBufferSize];
    const DWORD length = GetFullPathNameA(path, pathBufferSize, full, nullptr);
    char extension[pathBufferSize];
    GetExtension(full, extension);
    // The file's own extension last, for codecs that look at it.
    char kind[pathBufferSize];
    std::snprintf(kind, sizeof kind, "%s%s", sideKeptFile,
                  std::strcmp(extension, ".") == 0 ? "" : extension);
    return length > 0 && length < DWORD(pathBufferSize) &&
           SideFilePath(full, kind, kept, sizeof kept);
}

} // namespace

void KeptOriginal::Drop(const char* path) {
    char kept[pathBufferSize];
    if (KeptFileName(path, kept)) {
        CallDeleteFile(kept);
    }
}

KeptOriginal::KeptOriginal(const char* path) : path_(), kept_() {
    CopyPath(path_, path);
    named_ = KeptFileName(path, kept_);
    if (!named_) {
        return;
    }
    // The link is made at once: its failure tells whether an interrupted update left one, which
    // a separate look would cost a read of the whole folder under Wine.
    linked_ = CallCreateHardLink(kept_, path_) != 0;
    if (linked_ || !Exists(kept_)) {
        return;
    }
    if (SameFile(kept_, path_)) {
        CallDeleteFile(kept_);
        linked_ = CallCreateHardLink(kept_, path_) != 0;
    } else if (Exists(path_)) {
        restoring_ = true;
    }
}

KeptOriginal::~KeptOriginal() {
    if (named_ && !done_ && Exists(kept_) && !Holds()) {
        CallDeleteFile(kept_);
    }
}

bool KeptOriginal::Keep() {
    if (restoring_) {
        return true; // the kept file of the interrupted update still holds the old tags
    }
    if (!GetFileAttributesExA(path_, GetFileExInfoStandard, &atKeep_)) {
        return false;
    }
    if (!named_) {
        return false;
    }
    if (linked_ || CallCreateHardLink(kept_, path_) || CallCopyFile(path_, kept_)) {
        linked_ = true;
        done_ = false;
        return true;
    }
    // A copy cut short must not pass for the old file later.
    CallDeleteFile(kept_);
    return false;
}

bool KeptOriginal::Holds() const {
    return named_ && Exists(kept_) && !SameFile(kept_, path_);
}

bool KeptOriginal::StillAsKept() const {
    WIN32_FILE_ATTRIBUTE_DATA now;
    // The file of an interrupted update may have lost its tags already.
    return !restoring_ && GetFileAttributesExA(path_, GetFileExInfoStandard, &now) &&
           now.nFileSizeHigh == atKeep_.nFileSizeHigh && now.nFileSizeLow == atKeep_.nFileSizeLow &&
           CompareFileTime(&now.ftLastWriteTime, &atKeep_.ftLastWriteTime) == 0;
}

void KeptOriginal::Done() {
    if (named_) {
        CallDeleteFile(kept_);
    }
    restoring_ = false;
    linked_ = false;
    done_ = true;
}
