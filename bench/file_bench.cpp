// Times FileChecksum and ShiftFileTail on a 256 MiB file against the plain loops they are held
// to, measured side by side in one run: a ReadFile loop over 64 KiB chunks, and a read-and-write
// copy of the same number of bytes through a 32 KiB buffer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "bench/bench_clock.h"
#include "system/file_operations.h"

namespace {

constexpr int64_t benchFileSize = 256ll << 20;
constexpr DWORD readChunk = 65536;
constexpr DWORD copyBlock = 32768;
constexpr int32_t shiftBytes = 4096;
constexpr int roundCount = 7;

// CREATE_ALWAYS empties a file left by an earlier run, so both test files start at zero length.
FileHandle Open(const std::string& path) {
    return OpenFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    CREATE_ALWAYS);
}

// Fills the file with a xorshift sequence in blocks of 1 MiB (262,144 words of 4 bytes). The state
// carries over from block to block, and the fixed seed gives every run the same content. The seed
// must not be zero, as the three shifts would then yield zeros only.
bool WriteTestFile(HANDLE file, int64_t size) {
    std::vector<uint32_t> block(1 << 18);
    uint32_t state = 0x9E3779B9u;
    for (int64_t written = 0; written < size;) {
        for (uint32_t& word : block) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            word = state;
        }
        // The last write may be short: for 256 MiB + 4096 bytes, 256 full blocks are followed by
        // one of 4096.
        const DWORD bytes = static_cast<DWORD>(std::min<int64_t>(size - written, block.size() * 4));
        DWORD done = 0;
        if (!WriteFile(file, block.data(), bytes, &done, nullptr) || done != bytes) {
            return false;
        }
        written += done;
    }
    return true;
}

// The plain read the checksum is held to: the whole file in 64 KiB chunks, nothing else.
int64_t PlainRead(HANDLE file, char* buffer) {
    // Every call starts at the front, wherever the previous operation left the pointer. A failed
    // read ends the loop just as the end of the file does, so the caller compares the total with
    // the expected size.
    MoveFilePointer(file, 0, FILE_BEGIN);
    int64_t total = 0;
    DWORD got = 0;
    while (ReadFile(file, buffer, readChunk, &got, nullptr) && got > 0) {
        total += got;
    }
    return total;
}

// The plain copy a tail shift is held to: count bytes read in 32 KiB blocks from one file and
// written over the start of another.
void PlainCopy(HANDLE from, HANDLE to, int64_t count, char* buffer) {
    MoveFilePointer(from, 0, FILE_BEGIN);
    MoveFilePointer(to, 0, FILE_BEGIN);
    for (int64_t left = count; left > 0;) {
        const DWORD block = static_cast<DWORD>(std::min<int64_t>(left, copyBlock));
        DWORD done = 0;
        ReadFile(from, buffer, block, &done, nullptr);
        WriteFile(to, buffer, block, &done, nullptr);
        left -= block;
    }
}

struct Pair {
    const char* name;
    const char* baseline;
    double target;
    // Times are in seconds; the huge starting values let the first round replace them.
    double best = 1e9;
    double bestBaseline = 1e9;
    int64_t bytes = 0;
};

void Print(const Pair& p) {
    // A ratio of times, so lower is better: 0.13 s against a baseline of 0.10 s gives 1.30, over a
    // target of 1.2.
    const double ratio = p.best / p.bestBaseline;
    std::printf("%-16s %7.1f ms %6.2f GB/s | %-30s %7.1f ms %6.2f GB/s | ratio %.2f (target <= "
                "%.1f) %s\n",
                p.name, p.best * 1e3, p.bytes / p.best / 1e9, p.baseline, p.bestBaseline * 1e3,
                p.bytes / p.bestBaseline / 1e9, ratio, p.target,
                ratio <= p.target ? "within target" : "OVER TARGET");
}

int Run(const std::string& folder) {
    const std::string path = folder + "\\file_bench.bin";
    const std::string copyPath = folder + "\\file_bench_copy.bin";
    FileHandle file = Open(path);
    FileHandle copy = Open(copyPath);
    // The copy is made at its full length up front, so the timed PlainCopy calls overwrite
    // existing bytes and never extend it.
    if (!file.IsValid() || !copy.IsValid() || !WriteTestFile(file.Get(), benchFileSize) ||
        !WriteTestFile(copy.Get(), benchFileSize + shiftBytes)) {
        std::fprintf(stderr, "file bench: cannot write the test files in %s\n", folder.c_str());
        return 1;
    }
    // One buffer serves both loops: PlainRead fills all 64 KiB, PlainCopy uses the first half.
    std::vector<char> buffer(readChunk);
    // An untimed pass over the file before the first round; it leaves the pointer at the end,
    // hence the move back before the checksum.
    PlainRead(file.Get(), buffer.data());
    MoveFilePointer(file.Get(), 0, FILE_BEGIN);
    const uint32_t original = FileChecksum(file.Get());

    Pair checksum{"FileChecksum", "ReadFile loop, 64 KiB chunks", 1.3};
    Pair grow{"ShiftTail +4096", "read/write copy, 32 KiB blocks", 1.2};
    Pair shrink{"ShiftTail -4096", "read/write copy, 32 KiB blocks", 1.2};
    checksum.bytes = benchFileSize;
    grow.bytes = benchFileSize;
    shrink.bytes = benchFileSize;
    // Each round times every operation next to its baseline, so drift in the machine's speed
    // touches both; the best round of each is kept.
    for (int round = 0; round < roundCount; ++round) {
        double start = Now();
        const int64_t read = PlainRead(file.Get(), buffer.data());
        checksum.bestBaseline = std::min(checksum.bestBaseline, Now() - start);
        MoveFilePointer(file.Get(), 0, FILE_BEGIN);
        start = Now();
        const uint32_t sum = FileChecksum(file.Get());
        checksum.best = std::min(checksum.best, Now() - start);
        // From the second round on, this also checks the previous round's two shifts: content they
        // changed gives another checksum.
        if (read != benchFileSize || sum != original) {
            std::fprintf(stderr, "file bench: read %lld bytes, checksum %08lx, expected %08lx\n",
                         static_cast<long long>(read), static_cast<unsigned long>(sum),
                         static_cast<unsigned long>(original));
            return 1;
        }

        start = Now();
        PlainCopy(file.Get(), copy.Get(), benchFileSize, buffer.data());
        grow.bestBaseline = std::min(grow.bestBaseline, Now() - start);
        start = Now();
        // Moves the whole content up by 4096 bytes; the negative shift below takes it from offset
        // 4096 back to 0. The two must stay paired, or the next round would start from a file of
        // another size.
        ShiftFileTail(file.Get(), 0, shiftBytes);
        grow.best = std::min(grow.best, Now() - start);

        start = Now();
        PlainCopy(file.Get(), copy.Get(), benchFileSize, buffer.data());
        shrink.bestBaseline = std::min(shrink.bestBaseline, Now() - start);
        start = Now();
        ShiftFileTail(file.Get(), shiftBytes, -shiftBytes);
        shrink.best = std::min(shrink.best, Now() - start);
    }
    MoveFilePointer(file.Get(), 0, FILE_BEGIN);
    // The last round's shifts have no later round to check them, so size and checksum are compared
    // once more here.
    const bool intact =
        FileSize(file.Get(), nullptr) == benchFileSize && FileChecksum(file.Get()) == original;
    std::printf("file bench: %lld MiB file, best of %d rounds, content after the shifts %s\n",
                static_cast<long long>(benchFileSize >> 20), roundCount,
                intact ? "intact" : "CHANGED");
    Print(checksum);
    Print(grow);
    Print(shrink);
    // The handles go first: the files were opened without delete sharing, so DeleteFileA would
    // fail while they are open.
    file.Reset();
    copy.Reset();
    DeleteFileA(path.c_str());
    DeleteFileA(copyPath.c_str());
    // Only changed content fails the run here; a missed target is printed but leaves the exit code
    // at 0.
    return intact ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_bench <scratch folder>\n");
        return 2;
    }
    return Run(argv[1]);
}
