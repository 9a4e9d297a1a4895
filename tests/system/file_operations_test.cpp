/*
 * Tests the file functions by comparing what they leave on the disk, or return, with results
 * worked out independently. ReferenceChecksum() and ShiftedModel() restate the two harder rules in
 * memory, and fixed and random cases are run through both sides. Sparse files bring sizes around 2
 * and 4 GiB within reach without writing that much data. The line tests share one table for narrow
 * and wide text, and the last tests open second handles to find out which access and sharing the
 * path forms ask for.
 */
#include "system/file_operations.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"
#include "support/scratch.h"

namespace {

// An extra handle on a test file, closed at the end of the scope.
class TestHandle {
public:
    // Shares reading and writing unless told otherwise, so that the function under test can open
    // the same file beside it. A failed open is kept as INVALID_HANDLE_VALUE and not closed.
    TestHandle(const std::string& path, DWORD access,
               DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE,
               DWORD disposition = OPEN_EXISTING)
        : handle_(CreateFileA(path.c_str(), access, sharing, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~TestHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    // A copy would close the same handle a second time.
    TestHandle(const TestHandle&) = delete;
    TestHandle& operator=(const TestHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::string RandomBytes(std::mt19937& random, size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// The checksum rule written out byte by byte: little-endian words, then the loose bytes.
uint32_t ReferenceChecksum(const std::string& bytes) {
    uint32_t sum = 0;
    const size_t words = bytes.size() / 4;
    for (size_t w = 0; w < words; ++w) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + w * 4);
        // The top byte is widened to unsigned before the shift, because 0x80 << 24 does not fit a
        // signed int.
        sum += b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    for (size_t k = words * 4; k < bytes.size(); ++k) {
        // Without the cast a byte of 0x80 or more would be added as a negative number where char
        // is signed.
        sum += static_cast<unsigned char>(bytes[k]);
    }
    // Zero is the result of a failed checksum, so a true sum of zero, such as that of an empty
    // file, is given as 1.
    return sum == 0 ? 1 : sum;
}

// What ShiftFileTail must leave in a file, computed in memory.
std::string ShiftedModel(std::string bytes, int64_t offset, int64_t shift) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (size + shift < 0) {
        return bytes; // a cut longer than the file is refused
    }
    if (shift >= 0) {
        if (offset < size) {
            const std::string tail = bytes.substr(offset);
            // The string has to grow first, so that the tail has bytes to replace at its new
            // place.
            bytes.resize(size + shift, '\0');
            bytes.replace(offset + shift, tail.size(), tail);
        }
        return bytes;
    }
    if (offset < size) {
        const std::string tail = bytes.substr(offset);
        // The tail is moved down before the cut below, which would otherwise drop its last bytes.
        // With an offset at or past the end there is no tail, and the cut alone remains.
        bytes.replace(offset + shift, tail.size(), tail);
    }
    bytes.resize(size + shift);
    return bytes;
}

// A file of the given size that holds tail as its last bytes and nothing but zeros (a hole on
// the disk) before them.
void MakeSparseFile(const std::string& path, int64_t size, const std::string& tail) {
    TestHandle file(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    // The ASSERT macros return from the function they stand in, which therefore has to be void; a
    // failure ends this helper but not the test that called it.
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    // The write starts past the end of the new, empty file and extends it to exactly size bytes.
    ASSERT_TRUE(MoveFilePointer(file.get(), size - static_cast<int64_t>(tail.size()), FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), tail.data(), tail.size(), &written, nullptr));
}

// Gives fewer bytes than asked for when the file ends first, and an empty string when the read
// fails.
std::string ReadAtOffset(const std::string& path, int64_t offset, size_t count) {
    TestHandle file(path, GENERIC_READ);
    std::string bytes(count, '\0');
    DWORD got = 0;
    if (!MoveFilePointer(file.get(), offset, FILE_BEGIN) ||
        !ReadFile(file.get(), &bytes[0], count, &got, nullptr)) {
        return std::string();
    }
    bytes.resize(got);
    return bytes;
}

int64_t SizeOf(const std::string& path) {
    return FileSize(path.c_str(), nullptr);
}

} // namespace

TEST(FileSize, ReportsBytesAndFailureOfMissingFile) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("ten", "0123456789");
    // The flag is set to the opposite of the expected result, so a call that forgets to write it
    // is caught.
    bool failed = true;
    EXPECT_EQ(FileSize(path.c_str(), &failed), 10);
    EXPECT_FALSE(failed);
    TestHandle file(path, GENERIC_READ);
    failed = true;
    EXPECT_EQ(FileSize(file.get(), &failed), 10);
    EXPECT_FALSE(failed);

    EXPECT_EQ(FileSize((folder.path() + "missing").c_str(), &failed), 0);
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_EQ(FileSize(INVALID_HANDLE_VALUE, &failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(FileSize((folder.path() + "missing").c_str(), nullptr), 0);
}

TEST(FileSize, LowHalfOfAllOnesIsASizeEvenAfterAnOlderError) {
    ScratchFolder folder;
    const std::string path = folder.path() + "big";
    MakeSparseFile(path, 0xFFFFFFFFll, "x");
    bool failed = true;
    // The low half of this size, 0xFFFFFFFF, is also what GetFileSize returns on failure, and then
    // only the last error tells the two apart. The stale error set here must not turn a valid size
    // into a failure.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(FileSize(path.c_str(), &failed), 0xFFFFFFFFll);
    EXPECT_FALSE(failed);
}

TEST(FileChecksum, SmallFilesFollowTheWordAndTailRule) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t expected;
    };
    // The sum wraps at 32 bits: 0xFFFFFFFF + 1 gives 0, reported as 1, and twice 0x80000000 gives
    // 0 before the loose byte adds 5. Strings with zero bytes in them are given their length, as
    // the literal alone would end at the first zero.
    const Case cases[] = {
        {"empty", "", 1},
        {"word and one byte", std::string("\x01\x00\x00\x00\x02", 5), 3},
        {"words adding up to zero", std::string("\xFF\xFF\xFF\xFF\x01\x00\x00\x00", 8), 1},
        {"loose bytes only", "\x10\x20\x30", 0x60},
        {"high byte of a word", std::string("\x00\x00\x00\x80\x00\x00\x00\x80\x05", 9), 5},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.WriteFile("sum", c.bytes);
        EXPECT_EQ(FileChecksum(path.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(FileChecksum((folder.path() + "missing").c_str()), 0u);
    EXPECT_EQ(FileChecksum(INVALID_HANDLE_VALUE), 0u) << "an unknown size is no empty file";
}

TEST(FileChecksum, MatchesIndependentSumForRandomSizesAcrossTheChunk) {
    std::mt19937 random(20261222);
    // Sizes from 65532 to 65540 lie on both sides of 65536 and leave every count of loose bytes
    // from 0 to 3. The fixed seed makes a failing size come up again in the next run.
    std::vector<size_t> sizes = {0,  1,     3,     4,     5,     15,    16,    17,    63,
                                 65, 65532, 65535, 65536, 65537, 65538, 65539, 65540, 70000};
    std::uniform_int_distribution<size_t> anySize(0, 70000);
    for (int k = 0; k < 40; ++k) {
        sizes.push_back(anySize(random));
    }
    ScratchFolder folder;
    for (size_t size : sizes) {
        const std::string bytes = RandomBytes(random, size);
        const std::string path = folder.WriteFile("random", bytes);
        EXPECT_EQ(FileChecksum(path.c_str()), ReferenceChecksum(bytes)) << "size " << size;
        // A fresh handle stands at the start of the file, which the sum over a handle needs.
        TestHandle file(path, GENERIC_READ);
        EXPECT_EQ(FileChecksum(file.get()), ReferenceChecksum(bytes)) << "handle, size " << size;
    }
}

TEST(FileChecksum, ReadsFromTheCurrentPointerSoAMovedHandleComesUpShort) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("moved", "abcdefgh");
    TestHandle file(path, GENERIC_READ);
    // The size says 8 bytes but only 7 follow the pointer, so the sum cannot be completed and the
    // result is 0, the value for failure.
    ASSERT_TRUE(MoveFilePointer(file.get(), 1, FILE_BEGIN));
    EXPECT_EQ(FileChecksum(file.get()), 0u);
}

TEST(FileChecksum, SumsFilesBeyondFourGiB) {
    ScratchFolder folder;
    const std::string path = folder.path() + "huge";
    // Size 2^32 + 7: the last chunk holds one word at offset 2^32 and three loose bytes.
    const std::string tail("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x04\x05", 11);
    // The tail starts four bytes before 2^32: the word 1 ends the first 4 GiB, the word 2 begins
    // at 2^32, and the bytes 3, 4 and 5 are loose.
    MakeSparseFile(path, (1ll << 32) + 7, tail);
    EXPECT_EQ(SizeOf(path), (1ll << 32) + 7);
    EXPECT_EQ(FileChecksum(path.c_str()), 1u + 2u + 3u + 4u + 5u);
}

TEST(ShiftFileTail, ExamplesBothWays) {
    struct Case {
        int32_t offset;
        int32_t shift;
    };
    // Offsets at and beyond the end: towards the end nothing moves, towards the start the
    // file is only cut.
    const Case cases[] = {{10, 5}, {10, -5}, {20, 5}, {25, 5}, {20, -5}, {30, -5}, {0, 3}};
    ScratchFolder folder;
    const std::string original = "ABCDEFGHIJKLMNOPQRST";
    for (const Case& c : cases) {
        const std::string path = folder.WriteFile("twenty", original);
        ShiftFileTail(path.c_str(), c.offset, c.shift);
        EXPECT_EQ(ReadWholeFile(path), ShiftedModel(original, c.offset, c.shift))
            << "offset " << c.offset << " shift " << c.shift;
    }
    // The model is itself checked against literal text here. Moving the tail from 10 to 15 repeats
    // "KLMNO", and moving it back from 15 by -5 restores the original.
    const std::string path = folder.WriteFile("twenty", original);
    ShiftFileTail(path.c_str(), 10, 5);
    EXPECT_EQ(ReadWholeFile(path), "ABCDEFGHIJKLMNOKLMNOPQRST");
    ShiftFileTail(path.c_str(), 15, -5);
    EXPECT_EQ(ReadWholeFile(path), original);
}

TEST(ShiftFileTail, RandomShiftsMatchTheModel) {
    std::mt19937 random(7);
    struct Case {
        int64_t size;
        int64_t offset;
        int64_t shift;
    };
    // Tails and shifts around the 32 KiB block, and shifts longer than a block.
    std::vector<Case> cases = {
        {32768 + 100, 100, 4096}, {32768 + 100, 100, -100},    {32769, 0, 1},
        {65536 + 10, 9, 40000},   {65536 + 10, 40000, -40000}, {70000, 4096, -4096},
        {100000, 1, 32768},       {100000, 32768, -32768},     {32768, 0, 32767},
    };
    std::uniform_int_distribution<int64_t> anySize(0, 100000);
    std::uniform_int_distribution<int64_t> anyShift(-40000, 40000);
    for (int k = 0; k < 120; ++k) {
        const int64_t size = anySize(random);
        const int64_t shift = anyShift(random);
        // Keeps offset + shift at zero or more, which the model needs: a shift of -100 allows
        // offsets from 100 on. The upper bound goes 64 bytes past the end, so that offsets without
        // a tail come up too.
        const int64_t lowest = shift < 0 ? -shift : 0;
        std::uniform_int_distribution<int64_t> anyOffset(lowest, std::max(lowest, size) + 64);
        cases.push_back({size, anyOffset(random), shift});
    }
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string bytes = RandomBytes(random, c.size);
        const std::string path = folder.WriteFile("shift", bytes);
        {
            // The handle is closed at the end of this block, before the file is read back.
            TestHandle file(path, GENERIC_READ | GENERIC_WRITE);
            ShiftFileTail(file.get(), static_cast<int32_t>(c.offset),
                          static_cast<int32_t>(c.shift));
        }
        const std::string expected = ShiftedModel(bytes, c.offset, c.shift);
        const std::string actual = ReadWholeFile(path);
        ASSERT_EQ(actual.size(), expected.size())
            << "size " << c.size << " offset " << c.offset << " shift " << c.shift;
        // Compared as a plain condition, so a failure prints the three numbers and not up to
        // 140000 bytes of binary data.
        EXPECT_TRUE(actual == expected)
            << "size " << c.size << " offset " << c.offset << " shift " << c.shift;
    }
}

TEST(ShiftFileTail, PositionsBeforeTheStartChangeNothing) {
    struct Case {
        int32_t offset;
        int32_t shift;
    };
    // A negative offset, a gap reaching before the start, a cut longer than the file.
    const Case cases[] = {{-1, 5}, {-10, -5}, {3, -5}, {30, -25}};
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.WriteFile("twenty", "ABCDEFGHIJKLMNOPQRST");
        ShiftFileTail(path.c_str(), c.offset, c.shift);
        EXPECT_EQ(ReadWholeFile(path), "ABCDEFGHIJKLMNOPQRST")
            << "offset " << c.offset << " shift " << c.shift;
    }
}

TEST(ShiftFileTail, AFailedReadWritesNothing) {
    ScratchFolder folder;
    // A build that went on after the failed read would write its unfilled buffer over the letters,
    // in either direction.
    for (int32_t shift : {5, -5}) {
        // Without read access every read fails; nothing unread may reach the file.
        const std::string path = folder.WriteFile("twenty", "ABCDEFGHIJKLMNOPQRST");
        {
            TestHandle writeOnly(path, GENERIC_WRITE);
            ShiftFileTail(writeOnly.get(), 10, shift);
        }
        EXPECT_EQ(ReadWholeFile(path), "ABCDEFGHIJKLMNOPQRST") << "shift " << shift;
    }
}

TEST(TruncateFile, CutsExtendsAndRefusesNegativeLengths) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("cut", "0123456789");
    TruncateFile(path.c_str(), 4);
    EXPECT_EQ(ReadWholeFile(path), "0123");
    {
        TestHandle file(path, GENERIC_WRITE);
        // The same call lengthens a file: the two bytes beyond the old end read as zeros.
        TruncateFile(file.get(), 6);
    }
    EXPECT_EQ(ReadWholeFile(path), std::string("0123\0\0", 6));
    // A negative length must not be mistaken for a request to empty the file, so the size stays 6.
    TruncateFile(path.c_str(), -1);
    EXPECT_EQ(SizeOf(path), 6);
    TruncateFile(path.c_str(), 0);
    EXPECT_EQ(SizeOf(path), 0);
}

TEST(FileOperations, FilesOfTwoGiBAndMoreAreLeftAlone) {
    ScratchFolder folder;
    const std::string path = folder.path() + "two_gib";
    // Ten bytes more than 2^31, so the last ten lie at offsets that a signed 32-bit position
    // cannot express.
    const int64_t size = (1ll << 31) + 10;
    MakeSparseFile(path, size, "0123456789");

    ShiftFileTail(path.c_str(), 100, 4096);
    ShiftFileTail(path.c_str(), 4096, -4096);
    TruncateFile(path.c_str(), 10);
    EXPECT_EQ(SizeOf(path), size);
    EXPECT_EQ(ReadAtOffset(path, size - 10, 10), "0123456789");

    char buffer[4] = {};
    // The refusal depends on the size of the file, not on the position: offset 0 is refused, and
    // so is reading zero bytes at the end.
    EXPECT_FALSE(ReadBlock(path.c_str(), nullptr, buffer, 4, 0));
    EXPECT_FALSE(ReadBlock(path.c_str(), nullptr, buffer, 0, blockAtEnd));
    EXPECT_FALSE(WriteBlock(path.c_str(), nullptr, "abcd", 4, 0));
    EXPECT_FALSE(WriteBlock(path.c_str(), nullptr, "abcd", 4, blockAtEnd));
    EXPECT_EQ(SizeOf(path), size);
    // The zeros at the start show that the refused write did not land there.
    EXPECT_EQ(ReadAtOffset(path, 0, 4), std::string(4, '\0'));

    // Without a position there is no offset to get wrong.
    TestHandle file(path, GENERIC_READ);
    ASSERT_TRUE(MoveFilePointer(file.get(), size - 4, FILE_BEGIN));
    EXPECT_TRUE(ReadBlock(nullptr, file.get(), buffer, 4, blockAtCurrent));
    EXPECT_EQ(std::string(buffer, 4), "6789");
}

TEST(FileOperations, ResultsThatWouldReachTwoGiBAreRefused) {
    ScratchFolder folder;
    const std::string path = folder.path() + "below";
    const int64_t size = (1ll << 31) - 100;
    MakeSparseFile(path, size, "0123456789");
    // The file is still below the limit, but 2^31 - 100 + 4096 would pass it, so the shift must be
    // refused before anything moves.
    ShiftFileTail(path.c_str(), static_cast<int32_t>(size - 10), 4096);
    EXPECT_EQ(SizeOf(path), size);
    EXPECT_EQ(ReadAtOffset(path, size - 10, 10), "0123456789");

    // 99 is the largest shift that fits: the new size is 2^31 - 1. The ten digits move from size -
    // 10 to size + 89, and truncation still works on the result.
    ShiftFileTail(path.c_str(), static_cast<int32_t>(size - 10), 99);
    EXPECT_EQ(SizeOf(path), size + 99);
    EXPECT_EQ(ReadAtOffset(path, size + 89, 10), "0123456789");
    TruncateFile(path.c_str(), 5);
    EXPECT_EQ(SizeOf(path), 5);
}

namespace {

struct LineCase {
    const char* name;
    std::string content;
    // Counted in units, with the terminator included: size 4 leaves room for three.
    int32_t size;
    std::vector<std::pair<bool, std::string>> calls; // result and text of each call in turn
};

// A call stops at a break or when the buffer is full. In "abc\r\nd" with size 4 the buffer fills
// before the break, so the next call finds the break first and returns an empty line with true.
// False means that the end was met before anything was read.
const LineCase lineCases[] = {
    {"CR LF between lines", "one\r\ntwo", 16, {{true, "one"}, {true, "two"}, {false, ""}}},
    {"LF after each line", "one\ntwo\n", 16, {{true, "one"}, {true, "two"}, {false, ""}}},
    {"empty line", "\r\nx", 16, {{true, ""}, {true, "x"}, {false, ""}}},
    {"empty file", "", 16, {{false, ""}, {false, ""}}},
    {"line cut by the size", "abcdef", 4, {{true, "abc"}, {true, "def"}, {false, ""}}},
    {"cut just before the break", "abc\r\nd", 4, {{true, "abc"}, {true, ""}, {true, "d"}}},
    {"CR drops the next byte whatever it is", "a\rbc", 16, {{true, "a"}, {true, "c"}}},
    {"size 1 reads nothing", "abc", 1, {{true, ""}, {true, ""}}},
};

// Copies unit by unit without converting, which is right for the plain ASCII text of the table.
template <typename Unit> std::basic_string<Unit> AsUnits(const std::string& narrow) {
    return std::basic_string<Unit>(narrow.begin(), narrow.end());
}

std::string Utf16Bytes(const std::wstring& wide) {
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

// Runs the calls of one case with out hard against an inaccessible page, pre-filled so that a
// missing terminator shows.
template <typename Unit, typename Reader>
void CheckLineCalls(const std::string& path, const LineCase& c, Reader read) {
    GuardedBuffer memory(c.size * sizeof(Unit));
    Unit* out = static_cast<Unit*>(memory.data());
    // One handle serves all calls of a case, so each call goes on where the one before it stopped.
    TestHandle file(path, GENERIC_READ);
    for (size_t k = 0; k < c.calls.size(); ++k) {
        // Refilled before each call, so text left by an earlier call cannot pass for the new
        // result.
        for (int32_t u = 0; u < c.size; ++u) {
            out[u] = 'X';
        }
        const bool result = read(file.get(), out, c.size);
        EXPECT_EQ(result, c.calls[k].first) << c.name << ", call " << k;
        EXPECT_TRUE(std::basic_string<Unit>(out) == AsUnits<Unit>(c.calls[k].second))
            << c.name << ", call " << k;
    }
}

} // namespace

TEST(ReadTextLine, CasesOfBreaksAndSizes) {
    ScratchFolder folder;
    for (const LineCase& c : lineCases) {
        const std::string path = folder.WriteFile("lines", c.content);
        // The lambda picks the overload that takes a handle; the bare name also stands for the
        // path form and could not be deduced as a template argument.
        CheckLineCalls<char>(path, c, [](HANDLE file, char* out, int32_t size) {
            return ReadTextLine(file, out, size);
        });
    }
}

TEST(ReadWideTextLine, CasesOfBreaksAndSizes) {
    ScratchFolder folder;
    for (const LineCase& c : lineCases) {
        const std::string path = folder.WriteFile("lines", Utf16Bytes(AsUnits<wchar_t>(c.content)));
        CheckLineCalls<wchar_t>(path, c, [](HANDLE file, wchar_t* out, int32_t size) {
            return ReadWideTextLine(file, out, size);
        });
    }
}

TEST(ReadWideTextLine, BreaksAreWholeUnitsAndAnOddByteIsTheEnd) {
    ScratchFolder folder;
    // 0x010D and 0x0A00 hold the bytes of CR and LF without being those units.
    const std::wstring line = L"a\x010D\x0A00z";
    // On disk 0x010D is the bytes 0D 01 and 0x0A00 is 00 0A, so a reader that looked at single
    // bytes would break the line there. The closing "q" is half a unit, and the second call must
    // take it for the end.
    const std::string path = folder.WriteFile("wide", Utf16Bytes(line + L"\n") + "q");
    TestHandle file(path, GENERIC_READ);
    wchar_t out[16];
    EXPECT_TRUE(ReadWideTextLine(file.get(), out, 16));
    EXPECT_EQ(std::wstring(out), line);
    EXPECT_FALSE(ReadWideTextLine(file.get(), out, 16));
    EXPECT_EQ(std::wstring(out), L"");
}

TEST(ReadTextLine, SizeZeroWritesNothing) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("line", "abc\n");
    TestHandle file(path, GENERIC_READ);
    // With no room at all, even a lone terminator would run into the inaccessible page.
    GuardedBuffer nothing(0);
    EXPECT_FALSE(ReadTextLine(file.get(), static_cast<char*>(nothing.data()), 0));
    EXPECT_FALSE(ReadWideTextLine(file.get(), static_cast<wchar_t*>(nothing.data()), 0));
    char out[8];
    EXPECT_TRUE(ReadTextLine(file.get(), out, 8));
    EXPECT_STREQ(out, "abc") << "nothing was consumed";
}

TEST(ReadTextLine, PathFormsReadTheFirstLineEachTime) {
    ScratchFolder folder;
    const std::string narrow = folder.WriteFile("narrow", "first\r\nsecond\r\n");
    const std::string wide = folder.WriteFile("wide", Utf16Bytes(L"first\r\nsecond\r\n"));
    // The second round gives the first line again, because the path form opens the file afresh and
    // keeps no position between calls.
    for (int k = 0; k < 2; ++k) {
        char out[32];
        EXPECT_TRUE(ReadTextLine(narrow.c_str(), out, 32));
        EXPECT_STREQ(out, "first");
        wchar_t wout[32];
        EXPECT_TRUE(ReadWideTextLine(wide.c_str(), wout, 32));
        EXPECT_EQ(std::wstring(wout), L"first");
    }
    char out[8];
    EXPECT_FALSE(ReadTextLine((folder.path() + "missing").c_str(), out, 8));
    wchar_t wout[8];
    EXPECT_FALSE(ReadWideTextLine((folder.path() + "missing").c_str(), wout, 8));
}

TEST(GetFileTimes, ReturnsTheThreeStampsAndSkipsNullOutputs) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("timed", "x");
    // The three stamps differ in both halves, so outputs that were swapped or mixed would not
    // compare equal.
    const FILETIME created = {0x11111100, 0x01D00000};
    const FILETIME accessed = {0x22222200, 0x01D10000};
    const FILETIME written = {0x33333300, 0x01D20000};
    {
        TestHandle file(path, GENERIC_WRITE);
        ASSERT_TRUE(SetFileTime(file.get(), &created, &accessed, &written));
    }
    auto same = [](const FILETIME& a, const FILETIME& b) {
        return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
    };
    FILETIME c = {}, a = {}, w = {};
    ASSERT_TRUE(GetFileTimes(path.c_str(), &c, &a, &w));
    EXPECT_TRUE(same(a, accessed));
    EXPECT_TRUE(same(w, written));
    // The creation time cannot be set on every file system, but one is reported.
    EXPECT_NE(c.dwHighDateTime, 0u);

    TestHandle file(path, GENERIC_READ);
    FILETIME onlyWritten = {};
    EXPECT_TRUE(GetFileTimes(file.get(), nullptr, nullptr, &onlyWritten));
    EXPECT_TRUE(same(onlyWritten, written));
    EXPECT_FALSE(GetFileTimes((folder.path() + "missing").c_str(), &c, &a, &w));
    EXPECT_FALSE(GetFileTimes(INVALID_HANDLE_VALUE, &c, &a, &w));
}

TEST(Blocks, PositionCodes) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("block", "0123456789");
    char buffer[8] = {};
    EXPECT_TRUE(ReadBlock(path.c_str(), nullptr, buffer, 3, 0));
    EXPECT_EQ(std::string(buffer, 3), "012");
    // Three bytes from offset 7 end exactly at the end of the file; from 8 only two are left, and
    // a partial block counts as failure. Reading zero bytes at the end succeeds, as nothing is
    // missing.
    EXPECT_TRUE(ReadBlock(path.c_str(), nullptr, buffer, 3, 7));
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_FALSE(ReadBlock(path.c_str(), nullptr, buffer, 3, 8)) << "only two bytes remain";
    EXPECT_FALSE(ReadBlock(path.c_str(), nullptr, buffer, 1, blockAtEnd));
    EXPECT_TRUE(ReadBlock(path.c_str(), nullptr, buffer, 0, blockAtEnd));

    // "ab" replaces "45" in place, while "yz" lengthens the file from 10 to 12 bytes.
    EXPECT_TRUE(WriteBlock(path.c_str(), nullptr, "ab", 2, 4));
    EXPECT_TRUE(WriteBlock(path.c_str(), nullptr, "yz", 2, blockAtEnd));
    EXPECT_EQ(ReadWholeFile(path), "0123ab6789yz");

    TestHandle file(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(MoveFilePointer(file.get(), 2, FILE_BEGIN));
    EXPECT_TRUE(ReadBlock(nullptr, file.get(), buffer, 2, blockAtCurrent));
    EXPECT_EQ(std::string(buffer, 2), "23");
    // The read before this moved the pointer from 2 to 4, so "CD" goes over "ab". Reading at
    // offset 4 then confirms the place.
    EXPECT_TRUE(WriteBlock("", file.get(), "CD", 2, blockAtCurrent));
    EXPECT_TRUE(ReadBlock("", file.get(), buffer, 2, 4));
    EXPECT_EQ(std::string(buffer, 2), "CD");

    // Below -2 there is no offset from the start: nothing is read or written.
    EXPECT_FALSE(WriteBlock(nullptr, file.get(), "!!", 2, -3));
    EXPECT_FALSE(ReadBlock(nullptr, file.get(), buffer, 2, -3));
    EXPECT_EQ(ReadWholeFile(path), "0123CD6789yz");
}

TEST(Blocks, PathsAreOpenedAndCreatedAsAsked) {
    ScratchFolder folder;
    const std::string created = folder.path() + "created";
    char buffer[4];
    EXPECT_FALSE(ReadBlock(created.c_str(), nullptr, buffer, 1, 0));
    // Writing creates the file that reading could not open, and the end of the new file is also
    // its start.
    EXPECT_TRUE(WriteBlock(created.c_str(), nullptr, "new", 3, blockAtEnd));
    EXPECT_EQ(ReadWholeFile(created), "new");

    // A path wins over the handle; reading shares the file, writing does not.
    TestHandle other(created, GENERIC_READ | GENERIC_WRITE);
    EXPECT_TRUE(ReadBlock(created.c_str(), INVALID_HANDLE_VALUE, buffer, 3, 0));
    EXPECT_EQ(std::string(buffer, 3), "new");
    // The open by path shares nothing and fails because other still holds the file. The write must
    // not fall back on the valid handle passed with it.
    EXPECT_FALSE(WriteBlock(created.c_str(), other.get(), "xyz", 3, 0));
    EXPECT_EQ(ReadWholeFile(created), "new");
}

TEST(FileOperations, PathFormsShareTheFileAndAskOnlyTheAccessTheyNeed) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("shared", "line\r\nmore");
    char out[16];
    FILETIME written;
    {
        // Another writer holds the file open, sharing it: every path form still works.
        TestHandle other(path, GENERIC_READ | GENERIC_WRITE);
        EXPECT_EQ(FileSize(path.c_str(), nullptr), 10);
        EXPECT_EQ(FileChecksum(path.c_str()), ReferenceChecksum("line\r\nmore"));
        EXPECT_TRUE(ReadTextLine(path.c_str(), out, 16));
        EXPECT_TRUE(GetFileTimes(path.c_str(), nullptr, nullptr, &written));
        // The tail from offset 4, a break and "more", moves to 6, which doubles the break; the cut
        // at 8 then drops "more".
        ShiftFileTail(path.c_str(), 4, 2);
        TruncateFile(path.c_str(), 8);
        EXPECT_EQ(ReadWholeFile(path), "line\r\n\r\n");
    }
    {
        // A reader that shares only reading: the reading forms work, the changing forms do
        // nothing.
        TestHandle reader(path, GENERIC_READ, FILE_SHARE_READ);
        EXPECT_EQ(FileChecksum(path.c_str()), ReferenceChecksum("line\r\n\r\n"));
        EXPECT_TRUE(ReadTextLine(path.c_str(), out, 16));
        EXPECT_STREQ(out, "line");
        // The changing forms need write access, which this reader does not share, so their open
        // fails and the eight bytes stay.
        ShiftFileTail(path.c_str(), 0, 2);
        TruncateFile(path.c_str(), 2);
        EXPECT_EQ(ReadWholeFile(path), "line\r\n\r\n");
    }
    {
        // A reader that shares nothing still lets the query-only forms in.
        TestHandle exclusive(path, GENERIC_READ, 0);
        // Windows applies the sharing check to opens for reading, writing or deleting. A query of
        // size or times asks for none of these and passes, while the checksum and the line read
        // are refused.
        EXPECT_EQ(FileSize(path.c_str(), nullptr), 8);
        EXPECT_TRUE(GetFileTimes(path.c_str(), nullptr, nullptr, &written));
        EXPECT_EQ(FileChecksum(path.c_str()), 0u);
        EXPECT_FALSE(ReadTextLine(path.c_str(), out, 16));
    }
}
