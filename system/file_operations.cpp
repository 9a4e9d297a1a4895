/*
 * Measures, stamps, sums, shifts, cuts and reads or writes files through Win32 calls. The path
 * overloads open a FileHandle, pass it to the handle form that does the work, and give it up at
 * the end of the scope. The handle forms share one piece of state, the file pointer: the checksum,
 * the line readers and blocks at blockAtCurrent start where it stands, while shifting, truncating
 * and the other blocks place it first, and none of them puts it back. FileSize supplies the guards
 * that keep 32-bit offsets off files too large for them.
 */
#include "system/file_operations.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "system/file_calls.h"

namespace {

constexpr int64_t largestSigned32 = 0x7FFFFFFF;
// Has to stay a multiple of 4: with 65535, say, the last three bytes of every full chunk would be
// summed as loose bytes, and large files would get another checksum.
constexpr DWORD checksumChunk = 65536;
constexpr DWORD shiftBlock = 32768;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Others may go on reading and writing the file meanwhile, but without FILE_SHARE_DELETE they
// cannot delete or rename it until the handle is closed.
FileHandle OpenExisting(const char* path, DWORD access) {
    return OpenFile(path, access, shareAll, OPEN_EXISTING);
}

// A pointer move before each transfer rather than an OVERLAPPED offset: under Wine a positioned
// transfer on a synchronous handle costs several times a plain one.
bool ReadAt(HANDLE file, int64_t position, void* buffer, DWORD count) {
    // A read that meets the end of the file can succeed with fewer bytes, so the count is compared
    // too; ShiftFileTail relies on this to stop before it writes a partly filled buffer.
    DWORD done = 0;
    return MoveFilePointer(file, position, FILE_BEGIN) &&
           CallReadFile(file, buffer, count, &done) && done == count;
}

bool WriteAt(HANDLE file, int64_t position, const void* buffer, DWORD count) {
    DWORD done = 0;
    return MoveFilePointer(file, position, FILE_BEGIN) &&
           CallWriteFile(file, buffer, count, &done) && done == count;
}

// Sum of wordCount little-endian 32-bit words at a 16-byte aligned address. Eight vectors a
// step into four independent accumulators keep both load ports busy and no add waiting on
// another, so the sum runs several times faster than the reads that fill the buffer.
uint32_t SumWords(const uint8_t* bytes, size_t wordCount) {
    const __m128i* vectors = reinterpret_cast<const __m128i*>(bytes);
    // The aligned load faults on an address that is not a multiple of 16, hence the adjusted
    // buffer in FileChecksum.
    const auto at = [vectors](size_t k) { return _mm_load_si128(vectors + k); };
    const size_t vectorCount = wordCount / 4;
    __m128i sum0 = _mm_setzero_si128();
    __m128i sum1 = _mm_setzero_si128();
    __m128i sum2 = _mm_setzero_si128();
    __m128i sum3 = _mm_setzero_si128();
    size_t k = 0;
    for (; k + 8 <= vectorCount; k += 8) {
        sum0 = _mm_add_epi32(sum0, _mm_add_epi32(at(k), at(k + 4)));
        sum1 = _mm_add_epi32(sum1, _mm_add_epi32(at(k + 1), at(k + 5)));
        sum2 = _mm_add_epi32(sum2, _mm_add_epi32(at(k + 2), at(k + 6)));
        sum3 = _mm_add_epi32(sum3, _mm_add_epi32(at(k + 3), at(k + 7)));
    }
    // With 39 words there are 9 whole vectors: the loop above takes 8, this one takes the ninth
    // (words 32 to 35), and the scalar loop below adds words 36 to 38.
    for (; k < vectorCount; ++k) {
        sum0 = _mm_add_epi32(sum0, at(k));
    }
    // Addition modulo 2^32 gives the same total in any grouping, so spreading the words over lanes
    // and accumulators does not change the checksum.
    sum0 = _mm_add_epi32(_mm_add_epi32(sum0, sum1), _mm_add_epi32(sum2, sum3));
    uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum0);
    uint32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (size_t w = vectorCount * 4; w < wordCount; ++w) {
        uint32_t word;
        std::memcpy(&word, bytes + w * 4, 4);
        sum += word;
    }
    return sum;
}

// Reads unit by unit so that the file pointer ends just behind the line and the next call carries
// on from there. A line of exactly size - 1 units fills out before its break is read: with size 4,
// "abc" comes back first, and the next call meets the break and returns an empty line with true.
template <typename Unit> bool ReadLineUnits(HANDLE file, Unit* out, int32_t size) {
    if (size < 1) {
        return false;
    }
    int32_t stored = 0;
    while (stored < size - 1) {
        Unit unit = 0;
        DWORD got = 0;
        // Half a wide character at the end of the file counts as the end. Units stored before it
        // are still returned as a last line without a break.
        if (!CallReadFile(file, &unit, sizeof unit, &got) || got < sizeof unit) {
            out[stored] = 0;
            return stored > 0;
        }
        if (unit == 13) {
            // The line feed expected after a carriage return is dropped unseen.
            Unit skipped;
            CallReadFile(file, &skipped, sizeof skipped, &got);
            break;
        }
        if (unit == 10) {
            break;
        }
        out[stored++] = static_cast<Unit>(unit);
    }
    out[stored] = 0;
    return true;
}

// blockAtCurrent returns before the size is asked for, so sequential transfers also work in files
// of 2 GiB and more. Values below blockAtEnd are refused.
bool MoveForBlock(HANDLE file, int32_t position) {
    if (position == blockAtCurrent) {
        return true;
    }
    if (position < blockAtEnd || !HasSigned32BitSize(file)) {
        return false;
    }
    if (position == blockAtEnd) {
        return MoveFilePointer(file, 0, FILE_END);
    }
    return MoveFilePointer(file, position, FILE_BEGIN);
}

} // namespace

FileHandle OpenFile(const char* path, DWORD access, DWORD sharing, DWORD disposition) {
    return FileHandle(CallCreateFile(path, access, sharing, disposition, FILE_ATTRIBUTE_NORMAL));
}

bool MoveFilePointer(HANDLE file, int64_t distance, DWORD method) {
    // Moving beyond the end is allowed and does not yet change the size; the file grows only when
    // something is written there or its end is set.
    LARGE_INTEGER move;
    move.QuadPart = distance;
    return SetFilePointerEx(file, move, nullptr, method) != 0;
}

bool HasSigned32BitSize(HANDLE file) {
    bool failed = false;
    const int64_t size = FileSize(file, &failed);
    return !failed && size <= largestSigned32;
}

FileStamp ReadFileStamp(const char* path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        stamp.known = true;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        stamp.size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamp.written = data.ftLastWriteTime;
    }
    return stamp;
}

// Two unknown stamps do not match, so a file that could not be examined counts as changed.
bool SameFileStamp(const FileStamp& a, const FileStamp& b) {
    return a.known && b.known && a.size == b.size && CompareFileTime(&a.written, &b.written) == 0;
}

int64_t FileSize(HANDLE file, bool* failed) {
    if (failed != nullptr) {
        *failed = false;
    }
    // A low half of 0xFFFFFFFF is a valid size too; only a fresh error code marks a failure.
    SetLastError(NO_ERROR);
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        if (failed != nullptr) {
            *failed = true;
        }
        return 0;
    }
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

int64_t FileSize(const char* path, bool* failed) {
    // Access 0 is enough to query the size and needs no right to read the contents.
    FileHandle file = OpenExisting(path, 0);
    if (!file.IsValid()) {
        if (failed != nullptr) {
            *failed = true;
        }
        return 0;
    }
    return FileSize(file.Get(), failed);
}

uint32_t FileChecksum(HANDLE file) {
    bool failed = false;
    const int64_t size = FileSize(file, &failed);
    if (failed) {
        return 0;
    }
    // A small file gets a buffer of its own size. An empty one gets a chunk of 0, skips the read
    // loop and ends with the sum 0, reported as 1.
    const DWORD chunk = size < checksumChunk ? static_cast<DWORD>(size) : checksumChunk;
    void* memory = std::malloc(chunk + 16);
    if (memory == nullptr) {
        return 0;
    }
    // Advances by 1 to 16 bytes, which the 16 extra bytes cover: an address ending in 8 moves by
    // 8, one already aligned by 16. Only memory, the original pointer, may be freed.
    uint8_t* buffer =
        static_cast<uint8_t*>(memory) + (16 - reinterpret_cast<uintptr_t>(memory) % 16);
    uint32_t sum = 0;
    bool readError = false;
    for (int64_t remaining = size; remaining > 0;) {
        const DWORD want = remaining < chunk ? static_cast<DWORD>(remaining) : chunk;
        DWORD got = 0;
        // The loop expects as many bytes as the whole file holds, so the pointer has to be at the
        // start on entry; a short read ends in the result 0.
        if (!CallReadFile(file, buffer, want, &got) || got != want) {
            readError = true;
            break;
        }
        // Chunks are a multiple of 4 bytes, so only the last one can end in loose bytes.
        sum += SumWords(buffer, got / 4);
        // Of 10 bytes, SumWords adds two words and this loop adds bytes 8 and 9 as plain values.
        for (DWORD b = got & ~3u; b < got; ++b) {
            sum += buffer[b];
        }
        remaining -= got;
    }
    std::free(memory);
    if (readError) {
        return 0;
    }
    return sum == 0 ? 1 : sum;
}

uint32_t FileChecksum(const char* path) {
    FileHandle file = OpenExisting(path, GENERIC_READ);
    return file.IsValid() ? FileChecksum(file.Get()) : 0;
}

void ShiftFileTail(HANDLE file, int32_t offset, int32_t shift) {
    bool failed = false;
    const int64_t size = FileSize(file, &failed);
    const int64_t newSize = size + shift;
    // The sums are made in 64 bits, so a large offset plus a large shift cannot wrap round and
    // slip past these limits.
    if (failed || size > largestSigned32 || offset < 0 || offset + int64_t{shift} < 0 ||
        newSize < 0 || newSize > largestSigned32) {
        return;
    }
    // Opening a gap at or behind the end has nothing to move. A negative shift goes on even then,
    // as it still has to cut the file: size 100, offset 100 and shift -10 leave 90 bytes.
    if (shift >= 0 && offset >= size) {
        return;
    }
    void* buffer = std::malloc(shiftBlock);
    if (buffer == nullptr) {
        return;
    }
    // A failed transfer stops the copy, so no unread buffer bytes are written into the file
    // and, when closing a gap, no unmoved bytes are cut off.
    bool moved = true;
    if (shift >= 0) {
        // Growing copies from the end backwards, so a block never lands on bytes still to be read.
        // With size 100000, offset 10000 and shift 5000, blocks start at 67232, 34464 and 10000
        // (the last of 24464 bytes) and go to 72232, 39464 and 15000.
        for (int64_t end = size; moved && end > offset;) {
            const DWORD block =
                static_cast<DWORD>(end - offset < shiftBlock ? end - offset : shiftBlock);
            const int64_t from = end - block;
            moved = ReadAt(file, from, buffer, block) && WriteAt(file, from + shift, buffer, block);
            end = from;
        }
    } else {
        // Closing a gap copies forwards for the same reason: each target lies before its source,
        // over bytes already moved or given up.
        for (int64_t from = offset; moved && from < size;) {
            const DWORD block =
                static_cast<DWORD>(size - from < shiftBlock ? size - from : shiftBlock);
            moved = ReadAt(file, from, buffer, block) && WriteAt(file, from + shift, buffer, block);
            from += block;
        }
        // The end is set only after the last block has moved, because the cut discards the final
        // -shift bytes, whose copies must already be in place.
        if (moved && MoveFilePointer(file, newSize, FILE_BEGIN)) {
            CallSetEndOfFile(file);
        }
    }
    std::free(buffer);
}

void ShiftFileTail(const char* path, int32_t offset, int32_t shift) {
    FileHandle file = OpenExisting(path, GENERIC_READ | GENERIC_WRITE);
    if (file.IsValid()) {
        ShiftFileTail(file.Get(), offset, shift);
    }
}

void TruncateFile(HANDLE file, int32_t length) {
    if (length < 0 || !HasSigned32BitSize(file)) {
        return;
    }
    // CallSetEndOfFile takes no length; the end goes where the pointer stands, so the cut must not
    // follow a failed move.
    if (MoveFilePointer(file, length, FILE_BEGIN)) {
        CallSetEndOfFile(file);
    }
}

void TruncateFile(const char* path, int32_t length) {
    FileHandle file = OpenExisting(path, GENERIC_WRITE);
    if (file.IsValid()) {
        TruncateFile(file.Get(), length);
    }
}

bool ReadTextLine(HANDLE file, char* out, int32_t size) {
    return ReadLineUnits<char>(file, out, size);
}

// Opens the file anew each time and therefore returns its first line on every call; use the handle
// form to walk through the lines.
bool ReadTextLine(const char* path, char* out, int32_t size) {
    FileHandle file = OpenExisting(path, GENERIC_READ);
    return file.IsValid() && ReadTextLine(file.Get(), out, size);
}

// A byte order mark is not removed: it arrives as the first character of the first line.
bool ReadWideTextLine(HANDLE file, wchar_t* out, int32_t size) {
    return ReadLineUnits<wchar_t>(file, out, size);
}

bool ReadWideTextLine(const char* path, wchar_t* out, int32_t size) {
    FileHandle file = OpenExisting(path, GENERIC_READ);
    return file.IsValid() && ReadWideTextLine(file.Get(), out, size);
}

bool GetFileTimes(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written) {
    // The times are collected here first, so a failed call leaves the caller's variables
    // untouched.
    FILETIME times[3];
    if (!GetFileTime(file, &times[0], &times[1], &times[2])) {
        return false;
    }
    if (created != nullptr) {
        *created = times[0];
    }
    if (accessed != nullptr) {
        *accessed = times[1];
    }
    if (written != nullptr) {
        *written = times[2];
    }
    return true;
}

bool GetFileTimes(const char* path, FILETIME* created, FILETIME* accessed, FILETIME* written) {
    FileHandle file = OpenExisting(path, 0);
    return file.IsValid() && GetFileTimes(file.Get(), created, accessed, written);
}

bool ReadBlock(const char* path, HANDLE handle, void* buffer, uint32_t count, int32_t position) {
    if (path != nullptr && path[0] != '\0') {
        FileHandle file = OpenExisting(path, GENERIC_READ);
        // The null path makes the inner call take the handle branch. A newly opened file has its
        // pointer at 0, so blockAtCurrent means the start here.
        return file.IsValid() && ReadBlock(nullptr, file.Get(), buffer, count, position);
    }
    DWORD done = 0;
    return MoveForBlock(handle, position) && CallReadFile(handle, buffer, count, &done) &&
           done == count;
}

bool WriteBlock(const char* path, HANDLE handle, const void* buffer, uint32_t count,
                int32_t position) {
    if (path != nullptr && path[0] != '\0') {
        // Sharing 0 makes the open fail while another handle has the file open for reading or
        // writing. OPEN_ALWAYS keeps existing contents, so blockAtEnd appends.
        FileHandle file = OpenFile(path, GENERIC_WRITE, 0, OPEN_ALWAYS);
        return file.IsValid() && WriteBlock(nullptr, file.Get(), buffer, count, position);
    }
    DWORD done = 0;
    return MoveForBlock(handle, position) && CallWriteFile(handle, buffer, count, &done) &&
           done == count;
}
