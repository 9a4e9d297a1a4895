/*
 * Opens an MP3 file, scans it through a ByteSource on its handle and carries out a write plan. The
 * resulting file is plan.head, then the old bytes from keepFrom up to keepTo, then plan.tail. Open
 * must succeed first, since Scan and Apply refuse an invalid handle. Apply then either patches the
 * file in place or builds a temporary file in the same folder and moves it over the old one.
 * Scanning and copying share the handle's one file position, so each seeks before it reads.
 */
#include "codecs/mp3/mp3_disk_file.h"

#include <vector>

namespace {

// ByteSource over an open file handle, with 64-bit positions.
class HandleSource : public mp3::ByteSource {
public:
    HandleSource(HANDLE file, uint64_t size) : file_(file), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t position, void* buffer, std::size_t count) override {
        // Compared by subtraction because position + count could overflow. With size 100 and
        // position 90, a count of 20 fails since only 10 bytes are left.
        if (position > size_ || count > size_ - position) {
            return false;
        }
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(position);
        if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) {
            return false;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        while (count > 0) {
            DWORD got = 0;
            // ReadFile takes a 32-bit count, so a larger request goes in pieces of at most 1 GiB.
            const DWORD want = count > (1u << 30) ? (1u << 30) : DWORD(count);
            // A short read just loops for the rest; zero bytes means the file ended early and
            // would otherwise loop forever.
            if (!ReadFile(file_, out, want, &got, nullptr) || got == 0) {
                return false;
            }
            out += got;
            count -= got;
        }
        return true;
    }

private:
    HANDLE file_;
    uint64_t size_;
};

// Size 0 succeeds without touching data, so the null pointer an empty vector may give is fine.
bool WriteAll(HANDLE file, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        if (!WriteFile(file, data, chunk, &written, nullptr) || written != chunk) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool SeekTo(HANDLE file, uint64_t position) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(position);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

// A temporary file that is deleted unless it was moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) {
            DeleteFileA(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }
    // An empty path is the mark that nothing is left to delete.
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

// One streaming copy through a large buffer: the audio is read and written once. It stays under
// the size from which the heap maps each block afresh (about 508 KiB), which would cost a new
// mapping and its page faults on every call: about 1 ms a file at 1 MiB, for no faster copy.
constexpr DWORD kCopyBuffer = 256u << 10;
// Room left on the volume beyond the new file, for the file system's own needs.
constexpr uint64_t kFreeSpaceMargin = 1u << 20;

} // namespace

bool Mp3DiskFile::Open(const char* path, bool forWriting) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    // When the buffer is too small, the call returns the size it needs, which is at least
    // MAX_PATH, and full is not usable.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    path_ = full;
    attributes_ = GetFileAttributesA(full);
    if (attributes_ == INVALID_FILE_ATTRIBUTES || (attributes_ & FILE_ATTRIBUTE_DIRECTORY) ||
        (forWriting && (attributes_ & FILE_ATTRIBUTE_READONLY))) {
        return false;
    }
    const DWORD access = forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // A reader tolerates other writers. A writer does not, and its open fails if another handle
    // already has write access.
    const DWORD share = forWriting ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    file_.Reset(CreateFileA(full, access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    return file_.IsValid();
}

bool Mp3DiskFile::Scan(mp3::Mp3Scan& scan) {
    LARGE_INTEGER size;
    if (!file_.IsValid() || !GetFileSizeEx(file_.Get(), &size)) {
        return false;
    }
    HandleSource source(file_.Get(), uint64_t(size.QuadPart));
    return mp3::ScanMp3(source, scan);
}

bool Mp3DiskFile::Apply(const mp3::Mp3Scan& scan, const mp3::WritePlan& plan, bool keepFileTime) {
    // The order keepFrom <= keepTo <= fileSize is what keeps the length subtractions in Rewrite
    // from wrapping.
    if (!file_.IsValid() || plan.keepFrom > plan.keepTo || plan.keepTo > scan.fileSize) {
        return false;
    }
    if (mp3::PlanChangesNothing(scan, plan)) {
        return true;
    }
    return plan.inPlace ? ApplyInPlace(plan, keepFileTime) : Rewrite(plan, keepFileTime);
}

bool Mp3DiskFile::ApplyInPlace(const mp3::WritePlan& plan, bool keepFileTime) {
    HANDLE file = file_.Get();
    FILETIME written;
    // Taken before the first write, which would change the time.
    const bool haveTime = GetFileTime(file, nullptr, nullptr, &written) != 0;
    if (plan.head.size() != plan.keepFrom) {
        return false; // in place means the new tag takes exactly the old one's bytes
    }
    if (!plan.head.empty() &&
        (!SeekTo(file, 0) || !WriteAll(file, plan.head.data(), plan.head.size()))) {
        return false;
    }
    // SetEndOfFile cuts at the current position, and the tail is then written from there. With
    // keepTo 900000 and a 128-byte tail the file ends at 900128, whatever trailed before.
    if (!SeekTo(file, plan.keepTo) || !SetEndOfFile(file) ||
        !WriteAll(file, plan.tail.data(), plan.tail.size()) || !FlushFileBuffers(file)) {
        return false;
    }
    // Set after the writes, as they would move the time again. A failure here is ignored because
    // the content is already written.
    if (keepFileTime && haveTime) {
        SetFileTime(file, nullptr, nullptr, &written);
    }
    return true;
}

bool Mp3DiskFile::Rewrite(const mp3::WritePlan& plan, bool keepFileTime) {
    // The + 1 keeps the backslash: "C:\music\a.mp3" gives "C:\music\". Staying in this folder
    // keeps the temporary file on the same volume, which the final move needs, as it does not
    // allow a copy.
    const std::string folder = path_.substr(0, path_.find_last_of('\\') + 1);
    const uint64_t newSize = plan.head.size() + (plan.keepTo - plan.keepFrom) + plan.tail.size();
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) ||
        available.QuadPart < newSize + kFreeSpaceMargin) {
        return false;
    }
    FILETIME created, accessed, written;
    if (!GetFileTime(file_.Get(), &created, &accessed, &written)) {
        return false;
    }

    char tempPath[MAX_PATH];
    // With 0 as the unique number the call also creates the file, so temp takes charge of it right
    // away and CREATE_ALWAYS below reopens it.
    if (!GetTempFileNameA(folder.c_str(), "swx", 0, tempPath)) {
        return false;
    }
    TemporaryFile temp(tempPath);
    {
        FileHandle out(CreateFileA(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!out.IsValid() || !WriteAll(out.Get(), plan.head.data(), plan.head.size())) {
            return false;
        }
        std::vector<uint8_t> buffer(kCopyBuffer);
        HANDLE in = file_.Get();
        if (!SeekTo(in, plan.keepFrom)) {
            return false;
        }
        // 600000 bytes go as 262144, 262144 and 75712. A read shorter than want means the old file
        // no longer matches the plan, so the copy is given up.
        for (uint64_t left = plan.keepTo - plan.keepFrom; left > 0;) {
            const DWORD want = left < kCopyBuffer ? DWORD(left) : kCopyBuffer;
            DWORD got = 0;
            if (!ReadFile(in, buffer.data(), want, &got, nullptr) || got != want ||
                !WriteAll(out.Get(), buffer.data(), got)) {
                return false;
            }
            left -= got;
        }
        if (!WriteAll(out.Get(), plan.tail.data(), plan.tail.size()) ||
            !FlushFileBuffers(out.Get())) {
            return false;
        }
        LARGE_INTEGER size;
        // Last check before the old file is replaced: the length on disk must be the one planned.
        if (!GetFileSizeEx(out.Get(), &size) || uint64_t(size.QuadPart) != newSize) {
            return false;
        }
        // A null last-write time leaves the one that writing the new file produced.
        SetFileTime(out.Get(), &created, &accessed, keepFileTime ? &written : nullptr);
    }
    // The old file must be closed before it can be replaced.
    file_.Reset();
    // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is masked out and used again only when
    // nothing else is left.
    const DWORD carried = attributes_ & ~DWORD(FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(tempPath, carried ? carried : FILE_ATTRIBUTE_NORMAL);
    // On failure temp deletes the new file and the old one stays, but file_ is already closed, so
    // this object needs another Open.
    if (!MoveFileExA(tempPath, path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    // The temporary name no longer exists after the move, so the destructor must not try to delete
    // it.
    temp.Keep();
    return true;
}
