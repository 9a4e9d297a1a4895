#include "reference_codecs/common/codec_file.h"

#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>
#include <winternl.h>

#include "system/file_calls.h"
#include "system/side_files.h"

namespace {

// One streaming copy through a large buffer: the audio is read and written once. It stays under
// the size from which the heap maps each block afresh (about 508 KiB), which would cost a new
// mapping and its page faults on every call: about 1 ms a file at 1 MiB, for no faster copy.
constexpr DWORD copyBuffer = 256u << 10;
// Room left on the volume beyond the new file, for the file system's own needs.
constexpr uint64_t freeSpaceMargin = 1u << 20;
// Side files are named in wide form with the long-path prefix, so a folder near the path limit
// still has room for them; the bound is the buffer's, checked at every step.
constexpr std::size_t sidePathSize = MAX_PATH + 64;
// The same in wide form, with room for the "\\?\UNC\" prefix.
constexpr std::size_t wideSidePathSize = sidePathSize + 8;
constexpr char recordMagic[8] = {'S', 'W', 'X', 'R', 'O', 'L', 'L', '2'};
constexpr std::size_t recordHeader = 8 + 3 * 8;
// Changes are found a page at a time: the file system writes whole pages anyway, and a new tag
// over padding would otherwise be written in pieces at every zero byte it holds.
constexpr std::size_t comparedPage = 4096;
// Zeros in a record's bytes are kept as their count from this long on: padding that takes the
// place of tags, and tags that take the place of padding, are recorded almost for free.
constexpr std::size_t recordedZeroRun = 32;

bool WriteAll(HANDLE file, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        if (!CallWriteFile(file, data, chunk, &written) || written != chunk) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool ReadAll(HANDLE file, uint64_t position, uint8_t* out, std::size_t count) {
    if (!MoveFilePointer(file, int64_t(position), FILE_BEGIN)) {
        return false;
    }
    while (count > 0) {
        DWORD got = 0;
        const DWORD want = count > (1u << 30) ? (1u << 30) : DWORD(count);
        if (!CallReadFile(file, out, want, &got) || got == 0) {
            return false;
        }
        out += got;
        count -= got;
    }
    return true;
}

bool WriteAt(HANDLE file, uint64_t position, const uint8_t* data, std::size_t size) {
    return MoveFilePointer(file, int64_t(position), FILE_BEGIN) && WriteAll(file, data, size);
}

// "\\?\" + the absolute narrow path in wide form ("\\?\UNC\" for a share).
bool LongWidePath(const char* narrow, wchar_t* out, std::size_t size) {
    const bool share = narrow[0] == '\\' && narrow[1] == '\\';
    const wchar_t* prefix = share ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    const std::size_t prefixLength = std::wcslen(prefix);
    if (size <= prefixLength) {
        return false;
    }
    std::wcscpy(out, prefix);
    const int converted = MultiByteToWideChar(CP_ACP, 0, share ? narrow + 2 : narrow, -1,
                                              out + prefixLength, int(size - prefixLength));
    return converted > 0;
}

uint32_t RecordChecksum(const uint8_t* bytes, std::size_t size) {
    uint32_t hash = 2166136261u;
    for (std::size_t k = 0; k < size; ++k) {
        hash = (hash ^ bytes[k]) * 16777619u;
    }
    return hash;
}

void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
    for (int k = 0; k < 8; ++k) {
        out.push_back(uint8_t(value >> (8 * k)));
    }
}

uint64_t GetNumber(const uint8_t* at, int bytes = 8) {
    uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) {
        value = (value << 8) | at[k];
    }
    return value;
}

// A side file that is deleted unless it was moved into place or its work is done.
class SideFileOwner {
public:
    explicit SideFileOwner(const wchar_t* path) : path_(path) {}
    ~SideFileOwner() {
        if (path_ != nullptr) {
            CallDeleteFileWide(path_);
        }
    }
    SideFileOwner(const SideFileOwner&) = delete;
    SideFileOwner& operator=(const SideFileOwner&) = delete;
    void Keep() { path_ = nullptr; }

private:
    const wchar_t* path_;
};

// The bytes an in-place write changes, as ranges of the new file's head.
struct Change {
    uint64_t from, to;
};

// Where head differs from the old bytes, a page at a time: pages that hold a change are written
// whole, from the first changed byte to the last, and pages without one are neither written nor
// recorded.
std::vector<Change> ChangedRanges(const uint8_t* old, const uint8_t* head, std::size_t size) {
    std::vector<Change> changes;
    const auto pageAt = [&](std::size_t at) {
        return size - at < comparedPage ? size - at : comparedPage;
    };
    for (std::size_t at = 0; at < size;) {
        if (std::memcmp(old + at, head + at, pageAt(at)) == 0) {
            at += pageAt(at);
            continue;
        }
        std::size_t from = at;
        while (old[from] == head[from]) {
            ++from;
        }
        std::size_t end = at + pageAt(at);
        while (end < size && std::memcmp(old + end, head + end, pageAt(end)) != 0) {
            end += pageAt(end);
        }
        const std::size_t next = end;
        while (old[end - 1] == head[end - 1]) {
            --end;
        }
        changes.push_back({from, end});
        at = next;
    }
    return changes;
}

// Runs of zeros are found sixteen aligned bytes at a time (SSE2, which every CPU that runs a
// supported Windows has): a removal's megabyte of padding, or a cover's megabyte of image data,
// is looked through in a few hundredths of a millisecond.
constexpr std::size_t wordSize = sizeof(__m128i);

// The first position from at on that starts an aligned word.
std::size_t AlignedFrom(const uint8_t* data, std::size_t at) {
    return at + (wordSize - reinterpret_cast<uintptr_t>(data + at) % wordSize) % wordSize;
}

bool ZeroBlock(__m128i block) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())) == 0xFFFF;
}

__m128i WordAt(const uint8_t* data, std::size_t at) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(data + at));
}

bool ZeroWordAt(const uint8_t* data, std::size_t at) {
    return ZeroBlock(WordAt(data, at));
}

// How many zeros follow from at on.
std::size_t ZerosFrom(const uint8_t* data, std::size_t at, std::size_t size) {
    std::size_t end = at;
    const std::size_t aligned = AlignedFrom(data, at);
    while (end < size && end < aligned && data[end] == 0) {
        ++end;
    }
    if (end == aligned) {
        // Four words at a time through the long runs, then word by word.
        while (size - end >= 4 * wordSize &&
               ZeroBlock(_mm_or_si128(_mm_or_si128(WordAt(data, end), WordAt(data, end + wordSize)),
                                      _mm_or_si128(WordAt(data, end + 2 * wordSize),
                                                   WordAt(data, end + 3 * wordSize))))) {
            end += 4 * wordSize;
        }
        while (size - end >= wordSize && ZeroWordAt(data, end)) {
            end += wordSize;
        }
    }
    while (end < size && data[end] == 0) {
        ++end;
    }
    return end - at;
}

// Where the first run of zeros worth counting starts in [from, size), where data[from] is no
// zero: a run of recordedZeroRun zeros or more, or one that ends the bytes; size when there is
// none. A long run holds whole aligned words of zeros, so only aligned words are looked at until
// one is zero.
std::size_t NextCountedRun(const uint8_t* data, std::size_t from, std::size_t size) {
    static_assert(recordedZeroRun >= 2 * wordSize - 1, "a counted run holds a word");
    for (std::size_t at = AlignedFrom(data, from); at < size && size - at >= wordSize;) {
        if (!ZeroWordAt(data, at)) {
            at += wordSize;
            continue;
        }
        std::size_t start = at;
        while (start > from && data[start - 1] == 0) {
            --start;
        }
        const std::size_t end = start + ZerosFrom(data, start, size);
        if (end - start >= recordedZeroRun || end == size) {
            return start;
        }
        at = AlignedFrom(data, end);
    }
    // A run at the end too short to hold an aligned word.
    std::size_t start = size;
    while (start > from && data[start - 1] == 0) {
        --start;
    }
    return start;
}

// Splits bytes into runs of zeros worth keeping as their count and the bytes between them.
template <class Segment>
void ForEachSegment(const uint8_t* data, std::size_t size, Segment segment) {
    for (std::size_t at = 0; at < size;) {
        const std::size_t zeros = ZerosFrom(data, at, size);
        if (zeros >= recordedZeroRun || at + zeros == size) {
            segment(at, zeros, true);
            at += zeros;
            continue;
        }
        // Bytes up to the next run of zeros worth counting; shorter ones stay bytes.
        const std::size_t end = NextCountedRun(data, at + zeros, size);
        segment(at, end - at, false);
        at = end;
    }
}

// A record of an in-place write: the bytes that make the file one whole state, old (undo) or
// new (redo), whichever records smaller, and the size that state has:
//   magic, the state's size, the least size of a file the record was made for (the kept bytes'
//   end), the number of extents; each extent as its offset, its length and 0 with its bytes or 1
//   for that many zeros; a 32-bit checksum of everything before.
class WriteRecord {
public:
    WriteRecord(uint64_t stateSize, uint64_t leastSize) {
        bytes_.assign(recordMagic, recordMagic + 8);
        PutNumber(bytes_, stateSize);
        PutNumber(bytes_, leastSize);
        PutNumber(bytes_, 0);
    }
    // Bytes at offset, with their runs of zeros as counts.
    void Add(uint64_t offset, const uint8_t* data, std::size_t size) {
        ForEachSegment(data, size, [&](std::size_t at, std::size_t length, bool zeros) {
            Extent(offset + at, length, zeros ? nullptr : data + at);
        });
    }
    // What Add would record of the bytes.
    static std::size_t Cost(const uint8_t* data, std::size_t size) {
        std::size_t cost = 0;
        ForEachSegment(data, size, [&](std::size_t, std::size_t length, bool zeros) {
            cost += 17 + (zeros ? 0 : length);
        });
        return cost;
    }
    const std::vector<uint8_t>& Finish() {
        PutNumber(bytes_, RecordChecksum(bytes_.data(), bytes_.size()));
        bytes_.resize(bytes_.size() - 4); // the checksum is a 32-bit number
        return bytes_;
    }

private:
    void Extent(uint64_t offset, std::size_t size, const uint8_t* data) {
        if (size == 0) {
            return;
        }
        PutNumber(bytes_, offset);
        PutNumber(bytes_, size);
        bytes_.push_back(data == nullptr ? 1 : 0);
        if (data != nullptr) {
            bytes_.insert(bytes_.end(), data, data + size);
        }
        ++count_;
        for (int k = 0; k < 8; ++k) {
            bytes_[24 + k] = uint8_t(count_ >> (8 * k));
        }
    }

    std::vector<uint8_t> bytes_;
    uint64_t count_ = 0;
};

bool WriteZeros(HANDLE file, uint64_t position, uint64_t count) {
    static const std::vector<uint8_t> zeros(64u << 10);
    if (!MoveFilePointer(file, int64_t(position), FILE_BEGIN)) {
        return false;
    }
    for (; count > 0;) {
        const std::size_t part = count < zeros.size() ? std::size_t(count) : zeros.size();
        if (!WriteAll(file, zeros.data(), part)) {
            return false;
        }
        count -= part;
    }
    return true;
}

// Makes the file the whole state an interrupted in-place write recorded, old or new. A record
// that is not whole was cut short before the file was touched, and only goes. False while the
// record stays: the file may be torn until it can be applied.
bool ApplyRecord(const wchar_t* recordPath, const wchar_t* targetPath) {
    std::vector<uint8_t> record;
    {
        FileHandle in(CallCreateFileWide(recordPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL));
        LARGE_INTEGER size;
        if (!in.IsValid() || !GetFileSizeEx(in.Get(), &size) || size.QuadPart > (1ll << 30)) {
            return false; // unreadable now: kept for a later attempt
        }
        record.resize(std::size_t(size.QuadPart));
        if (!record.empty() && !ReadAll(in.Get(), 0, record.data(), record.size())) {
            return false;
        }
    }
    const std::size_t body = record.size() >= recordHeader + 4 ? record.size() - 4 : 0;
    const bool whole = body > 0 && std::memcmp(record.data(), recordMagic, 8) == 0 &&
                       GetNumber(&record[body], 4) == RecordChecksum(record.data(), body);
    if (whole) {
        const uint64_t stateSize = GetNumber(&record[8]);
        const uint64_t leastSize = GetNumber(&record[16]);
        // Shared as the codec's own writes are: readers of the file do not keep it torn.
        FileHandle target(CallCreateFileWide(targetPath, GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL));
        LARGE_INTEGER size;
        if (!target.IsValid() || !GetFileSizeEx(target.Get(), &size)) {
            return false; // kept until the file can be opened
        }
        // A file shorter than the kept bytes is not the one the record was made for.
        if (uint64_t(size.QuadPart) >= leastSize) {
            std::size_t at = recordHeader;
            for (uint64_t count = GetNumber(&record[24]); count > 0; --count) {
                if (body - at < 17) {
                    return false;
                }
                const uint64_t offset = GetNumber(&record[at]);
                const uint64_t length = GetNumber(&record[at + 8]);
                const bool zeros = record[at + 16] != 0;
                at += 17;
                if (!zeros && length > body - at) {
                    return false;
                }
                if (!(zeros ? WriteZeros(target.Get(), offset, length)
                            : WriteAt(target.Get(), offset, &record[at], std::size_t(length)))) {
                    return false;
                }
                at += zeros ? 0 : std::size_t(length);
            }
            if (!MoveFilePointer(target.Get(), int64_t(stateSize), FILE_BEGIN) ||
                !CallSetEndOfFile(target.Get()) || !CallFlushFileBuffers(target.Get())) {
                return false;
            }
        }
    }
    return CallDeleteFileWide(recordPath) != 0;
}

// How many names (hard links) the file has; 0 when that cannot be learnt.
// GetFileInformationByHandle tells too, but it also asks for the volume's serial number, which
// under Wine is a round trip to the mount manager: about a millisecond, where the standard
// information takes microseconds.
DWORD NameCount(HANDLE file) {
    // FILE_STANDARD_INFO, of the systems that have GetFileInformationByHandleEx.
    struct StandardInfo {
        LARGE_INTEGER allocationSize, endOfFile;
        DWORD numberOfLinks;
        BOOLEAN deletePending, directory;
    };
    constexpr int fileStandardInfo = 1;
    using Query = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    static const Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
    if (query != nullptr) {
        StandardInfo info;
        return query(file, fileStandardInfo, &info, sizeof info) ? info.numberOfLinks : 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(file, &info) ? info.nNumberOfLinks : 0;
}

// Opens the new file of a rewrite. A stale one of a killed writer is taken over and truncated,
// also when it already carries the old file's hidden or system attribute; one a live writer holds
// cannot be opened, and this write fails rather than share it.
FileHandle CreateNewFile(const wchar_t* path) {
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    FileHandle out(CallCreateFileWide(path, GENERIC_WRITE, 0, CREATE_ALWAYS, flags));
    if (!out.IsValid() && GetLastError() == ERROR_ACCESS_DENIED &&
        CallSetFileAttributesWide(path, FILE_ATTRIBUTE_NORMAL)) {
        out.Reset(CallCreateFileWide(path, GENERIC_WRITE, 0, CREATE_ALWAYS, flags));
    }
    return out;
}

} // namespace

bool CodecFile::SideFile(const char* kind, wchar_t* out, std::size_t size) const {
    char narrow[sidePathSize];
    return SideFilePath(path_.c_str(), kind, narrow, sizeof narrow) &&
           LongWidePath(narrow, out, size);
}

bool CodecFile::FinishInterruptedWrite() {
    wchar_t record[wideSidePathSize], target[wideSidePathSize];
    if (!SideFile(sideRollback, record, wideSidePathSize)) {
        return false;
    }
    if (GetFileAttributesW(record) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    return LongWidePath(path_.c_str(), target, wideSidePathSize) && ApplyRecord(record, target);
}

bool CodecFile::Open(const char* path, bool forWriting) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    path_ = full;
    attributes_ = GetFileAttributesA(full);
    if (attributes_ == INVALID_FILE_ATTRIBUTES || (attributes_ & FILE_ATTRIBUTE_DIRECTORY) ||
        (forWriting && (attributes_ & FILE_ATTRIBUTE_READONLY))) {
        return false;
    }
    // Neither read nor written while an interrupted write cannot be put back: the file may be torn,
    // and a new write would replace the only record of the old bytes.
    if (!FinishInterruptedWrite()) {
        return false;
    }
    const DWORD access = forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share = forWriting ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    file_.Reset(CallCreateFile(full, access, share, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    LARGE_INTEGER size;
    if (!file_.IsValid() || !GetFileSizeEx(file_.Get(), &size)) {
        file_.Reset();
        return false;
    }
    size_ = uint64_t(size.QuadPart);
    return true;
}

bool operator==(const FileVersion& a, const FileVersion& b) {
    return a.path == b.path && a.size == b.size && a.written == b.written && a.changed == b.changed;
}

bool CodecFile::Version(FileVersion& version) const {
    // From the handle, with no look at the volume: a call costs microseconds under Wine.
    FILE_BASIC_INFORMATION basic;
    IO_STATUS_BLOCK status;
    LARGE_INTEGER size;
    if (!file_.IsValid() || !GetFileSizeEx(file_.Get(), &size) ||
        NtQueryInformationFile(file_.Get(), &status, &basic, sizeof basic, FileBasicInformation) !=
            0) {
        return false;
    }
    version.path = path_;
    version.size = uint64_t(size.QuadPart);
    version.written = basic.LastWriteTime.QuadPart;
    version.changed = basic.ChangeTime.QuadPart;
    return true;
}

bool CodecFile::ReadAt(uint64_t position, void* buffer, std::size_t count) {
    return file_.IsValid() && position <= size_ && count <= size_ - position &&
           ReadAll(file_.Get(), position, static_cast<uint8_t*>(buffer), count);
}

bool CodecFile::Rewrite(const WritePlan& plan, bool keepFileTime) {
    if (!file_.IsValid() || plan.keepFrom > plan.keepTo || plan.keepTo > size_) {
        return false;
    }
    const std::string folder = path_.substr(0, path_.find_last_of('\\') + 1);
    const uint64_t keptSize = plan.keepTo - plan.keepFrom;
    // Kept bytes changed as they are copied may grow or shrink up to the plan's bound.
    const uint64_t keptBound = plan.rewriteKept ? plan.rewrittenKeptBound : keptSize;
    ULARGE_INTEGER available;
    if (keptBound > UINT64_MAX - plan.head.size() - plan.tail.size() - freeSpaceMargin ||
        !GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) ||
        available.QuadPart < plan.head.size() + keptBound + plan.tail.size() + freeSpaceMargin) {
        return false;
    }
    FILETIME created, accessed, written;
    wchar_t tempPath[wideSidePathSize], targetPath[wideSidePathSize];
    if (!GetFileTime(file_.Get(), &created, &accessed, &written) ||
        !SideFile(sideNewFile, tempPath, wideSidePathSize) ||
        !LongWidePath(path_.c_str(), targetPath, wideSidePathSize)) {
        return false;
    }
    // Declared first, so that the new file is closed before it is removed.
    SideFileOwner temp(tempPath);
    FileHandle out = CreateNewFile(tempPath);
    if (!out.IsValid()) {
        return false;
    }
    if (!WriteAll(out.Get(), plan.head.data(), plan.head.size()) ||
        !MoveFilePointer(file_.Get(), int64_t(plan.keepFrom), FILE_BEGIN)) {
        return false;
    }
    std::vector<uint8_t> buffer(copyBuffer), rewritten;
    uint64_t keptWritten = 0;
    // Each piece as it is, or as rewriteKept changes it; the end of the range once more for it.
    const auto copyOut = [&](const uint8_t* data, std::size_t count, bool last) {
        if (!plan.rewriteKept) {
            keptWritten += count;
            return WriteAll(out.Get(), data, count);
        }
        rewritten.clear();
        if (!plan.rewriteKept(data, count, last, rewritten) ||
            rewritten.size() > keptBound - keptWritten) {
            return false;
        }
        keptWritten += rewritten.size();
        return WriteAll(out.Get(), rewritten.data(), rewritten.size());
    };
    for (uint64_t left = keptSize; left > 0;) {
        const DWORD want = left < copyBuffer ? DWORD(left) : copyBuffer;
        DWORD got = 0;
        if (!CallReadFile(file_.Get(), buffer.data(), want, &got) || got != want ||
            !copyOut(buffer.data(), got, false)) {
            return false;
        }
        left -= got;
    }
    if (plan.rewriteKept && !copyOut(nullptr, 0, true)) {
        return false;
    }
    const uint64_t newSize = plan.head.size() + keptWritten + plan.tail.size();
    LARGE_INTEGER size;
    if (!WriteAll(out.Get(), plan.tail.data(), plan.tail.size()) ||
        !CallFlushFileBuffers(out.Get()) || !GetFileSizeEx(out.Get(), &size) ||
        uint64_t(size.QuadPart) != newSize) {
        return false;
    }
    SetFileTime(out.Get(), &created, &accessed, keepFileTime ? &written : nullptr);
    out.Reset();
    // The old file must be closed before it can be replaced.
    file_.Reset();
    const DWORD carried = attributes_ & ~DWORD(FILE_ATTRIBUTE_NORMAL);
    CallSetFileAttributesWide(tempPath, carried ? carried : FILE_ATTRIBUTE_NORMAL);
    if (!CallMoveFileWide(tempPath, targetPath,
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A new file marked read-only or hidden would resist its own removal.
        CallSetFileAttributesWide(tempPath, FILE_ATTRIBUTE_NORMAL);
        return false;
    }
    temp.Keep();
    return true;
}

bool CodecFile::WriteInPlace(const WritePlan& plan, bool keepFileTime) {
    // Bytes changed as they are copied move: only a new file beside the old one can hold them.
    if (plan.rewriteKept) {
        return Rewrite(plan, keepFileTime);
    }
    if (!file_.IsValid() || plan.head.size() != plan.keepFrom || plan.keepFrom > plan.keepTo ||
        plan.keepTo > size_) {
        return false; // in place means the new head takes exactly the old one's bytes
    }
    // What the plan changes: ranges of the head, and the end after the kept bytes unless it
    // stays as it is. A plan that changes no byte is done already: above all, it must not cost a
    // copy of the file where the file's other names would make it a rewrite.
    const std::size_t oldEndSize = std::size_t(size_ - plan.keepTo);
    // Not cleared first: every byte is read into, and a cover's header is a megabyte.
    const std::unique_ptr<uint8_t[]> old(new uint8_t[plan.head.size() + oldEndSize]);
    if (!ReadAt(0, old.get(), plan.head.size()) ||
        !ReadAt(plan.keepTo, old.get() + plan.head.size(), oldEndSize)) {
        return false;
    }
    const uint8_t* const oldEnd = old.get() + plan.head.size();
    const std::vector<Change> changes =
        ChangedRanges(old.get(), plan.head.data(), plan.head.size());
    const bool endChanges =
        oldEndSize != plan.tail.size() ||
        (oldEndSize > 0 && std::memcmp(oldEnd, plan.tail.data(), oldEndSize) != 0);
    if (changes.empty() && !endChanges) {
        return true;
    }
    // A file with other names would change under all of them; a new file moved over this name
    // leaves them the old one. A count that cannot be read is taken as other names.
    if (NameCount(file_.Get()) != 1) {
        return Rewrite(plan, keepFileTime);
    }
    HANDLE file = file_.Get();
    FILETIME written;
    const bool haveTime = GetFileTime(file, nullptr, nullptr, &written) != 0;
    // Undo or redo, whichever records smaller: a removal turns tags into zeros (its new bytes
    // cost nothing), tags written into padding replace zeros (its old bytes cost nothing).
    std::size_t undoCost = endChanges ? WriteRecord::Cost(oldEnd, oldEndSize) : 0;
    std::size_t redoCost = endChanges ? WriteRecord::Cost(plan.tail.data(), plan.tail.size()) : 0;
    for (const Change& change : changes) {
        undoCost +=
            WriteRecord::Cost(old.get() + change.from, std::size_t(change.to - change.from));
        redoCost +=
            WriteRecord::Cost(plan.head.data() + change.from, std::size_t(change.to - change.from));
    }
    const bool redo = redoCost < undoCost;
    const uint64_t newSize = plan.keepTo + plan.tail.size();
    WriteRecord record(redo ? newSize : size_, plan.keepTo);
    for (const Change& change : changes) {
        record.Add(change.from, (redo ? plan.head.data() : old.get()) + change.from,
                   std::size_t(change.to - change.from));
    }
    if (endChanges) {
        record.Add(plan.keepTo, redo ? plan.tail.data() : oldEnd,
                   redo ? plan.tail.size() : oldEndSize);
    }
    const std::vector<uint8_t>& recordBytes = record.Finish();
    wchar_t recordPath[wideSidePathSize], stale[wideSidePathSize];
    if (!SideFile(sideRollback, recordPath, wideSidePathSize)) {
        return false;
    }
    // A rewrite takes a killed writer's new file over; a write in place removes it.
    if (SideFile(sideNewFile, stale, wideSidePathSize) &&
        GetFileAttributesW(stale) != INVALID_FILE_ATTRIBUTES) {
        CallSetFileAttributesWide(stale, FILE_ATTRIBUTE_NORMAL);
        CallDeleteFileWide(stale);
    }
    {
        FileHandle out(
            CallCreateFileWide(recordPath, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
        if (!out.IsValid()) {
            return false;
        }
        if (!WriteAll(out.Get(), recordBytes.data(), recordBytes.size()) ||
            !CallFlushFileBuffers(out.Get())) {
            out.Reset();
            CallDeleteFileWide(recordPath);
            return false;
        }
    }
    bool done = true;
    for (const Change& change : changes) {
        done = done && WriteAt(file, change.from, plan.head.data() + change.from,
                               std::size_t(change.to - change.from));
    }
    if (endChanges) {
        done = done && MoveFilePointer(file, int64_t(plan.keepTo), FILE_BEGIN) &&
               CallSetEndOfFile(file) && WriteAll(file, plan.tail.data(), plan.tail.size());
    }
    done = done && CallFlushFileBuffers(file);
    if (!done) {
        // The file is made whole from the record now (old or new, as it says); what cannot be
        // done now waits for the next Open. The write has not taken either way.
        file_.Reset();
        wchar_t target[wideSidePathSize];
        if (LongWidePath(path_.c_str(), target, wideSidePathSize)) {
            ApplyRecord(recordPath, target);
        }
        return false;
    }
    if (keepFileTime && haveTime) {
        SetFileTime(file, nullptr, nullptr, &written);
    }
    // The new file is whole and flushed. A record that stays would be applied at the next Open,
    // which may undo the write, so the write has not taken then.
    return CallDeleteFileWide(recordPath) != 0;
}
