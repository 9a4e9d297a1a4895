/*
 * Exercises named shared memory blocks guarded by a named mutex, from this process, its threads
 * and the helper program swx_probe.exe. A block's name gets the prefix SSharedData_ for the
 * mapping and SMutex_ for the mutex, which lets tests reach either object directly. Blocks of the
 * same name share their content, so tests that need a working block make up a fresh name. Calls
 * between Lock and Unlock on one thread run under the lock already held, while other threads and
 * processes have to wait.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "system/owned_handle.h"
#include "system/shared_data_block.h"
#include "test_paths.h"

namespace {
// The process id keeps simultaneous runs apart. Two calls can fall into the same tick, so callers
// must differ in the stem or add a suffix.
std::string UniqueName(const char* stem) {
    return stem + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
}

std::string Probe(const std::string& arguments) {
    const ChildResult result = RunChild(SWX_FIXTURE_DIR "\\swx_probe.exe " + arguments);
    EXPECT_EQ(0u, result.exitCode) << arguments << ": " << result.output;
    return result.output;
}

TEST(SharedDataBlock, TwoProcessesShareTheContent) {
    const std::string name = UniqueName("SwxTestBlock");
    bool ok = false;
    SharedDataBlock block(name.c_str(), 16, &ok);
    ASSERT_TRUE(ok);
    char bytes[16];
    // The fill shows that the zeros read next come from the block: a new mapping starts out
    // zeroed.
    std::memset(bytes, 'X', sizeof bytes);
    ASSERT_TRUE(block.Read(bytes));
    EXPECT_EQ(std::string(16, '\0'), std::string(bytes, 16));

    Probe("block-write " + name + " 16 hello");
    ASSERT_TRUE(block.Read(bytes));
    EXPECT_EQ(std::string("hello") + std::string(11, '\0'), std::string(bytes, 16));

    const char world[16] = "world";
    ASSERT_TRUE(block.Write(world));
    EXPECT_EQ("world\n", Probe("block-read " + name + " 16"));
}

TEST(SharedDataBlock, NumbersRoundTripUnderOneName) {
    const std::string name = UniqueName("SwxTestNumber");
    SharedDataBlock writer(name.c_str());
    EXPECT_EQ(4u, writer.size());
    ASSERT_TRUE(writer.WriteNumber(7));
    SharedDataBlock reader(name.c_str());
    EXPECT_EQ(7u, reader.ReadNumber());
    Probe("number-write " + name + " 4000000000");
    EXPECT_EQ(4000000000u, reader.ReadNumber());
}

TEST(SharedDataBlock, CopiesBetweenLockAndUnlockKeepTheLock) {
    const std::string name = UniqueName("SwxTestLocked");
    SharedDataBlock block(name.c_str(), 8);
    EXPECT_EQ(WAIT_OBJECT_0, block.Lock());
    EXPECT_TRUE(block.IsLocked());
    const char text[8] = "abc";
    // The copies must leave the mutex owned just as before. One release too many would let the
    // probe take it while we hold it; one too few would keep it from the probe after Unlock.
    EXPECT_TRUE(block.Write(text));
    char back[8];
    EXPECT_TRUE(block.Read(back));
    EXPECT_TRUE(block.IsLocked());
    // Still ours: another process cannot take the mutex now, and can once we unlock.
    EXPECT_EQ("existed=1 got=0\n", Probe("mutex-try SMutex_" + name));
    EXPECT_NE(0, block.Unlock());
    EXPECT_FALSE(block.IsLocked());
    EXPECT_EQ("existed=1 got=1\n", Probe("mutex-try SMutex_" + name));
}

TEST(SharedDataBlock, LongestNameFormsBothSystemNamesInFull) {
    std::string name = UniqueName("SwxTestLongName");
    name.resize(SharedDataBlock::maxNameLength, 'n');
    SharedDataBlock block(name.c_str(), 4);
    // Opens the full name while block is still alive, as the system objects vanish with their last
    // handle. A name cut short on creation would not be found here.
    const OwnedHandle mapping(
        OpenFileMappingA(FILE_MAP_READ, FALSE, ("SSharedData_" + name).c_str()));
    EXPECT_NE(nullptr, mapping.Get());
    const OwnedHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, ("SMutex_" + name).c_str()));
    EXPECT_NE(nullptr, mutex.Get());
}

TEST(SharedDataBlock, WithoutMappingCopiesFailButLockingStillFollows) {
    bool ok = true;
    // The backslash makes "Swx" a namespace that does not exist, so the mapping cannot be created.
    // ok starts as true to show that the constructor clears it.
    SharedDataBlock block("Swx\\NoSuchNamespace", 4, &ok);
    EXPECT_FALSE(ok);
    const char bytes[4] = {1, 2, 3, 4};
    char back[4];
    EXPECT_FALSE(block.Write(bytes));
    EXPECT_FALSE(block.Read(back));
    EXPECT_EQ(0u, block.ReadNumber());
    block.Lock();
    EXPECT_TRUE(block.IsLocked());
    block.Unlock();
    EXPECT_FALSE(block.IsLocked());
}

// The first process to create a name sets the mapping's size. A block that asks for more than
// that under the same name gets no view, rather than copying past the end of the memory.
TEST(SharedDataBlock, ExistingSmallerMappingIsRefused) {
    const std::string name = UniqueName("SwxTestSmaller");
    SharedDataBlock small(name.c_str(), 4);
    bool ok = true;
    // A 4-byte mapping still occupies a whole page of memory, so the request is made three pages
    // of 4096 bytes long to go clearly past it.
    SharedDataBlock large(name.c_str(), 3 * 4096, &ok);
    EXPECT_FALSE(ok);
    const std::vector<char> bytes(3 * 4096, 'L');
    EXPECT_FALSE(large.Write(bytes.data()));
    EXPECT_EQ(0u, small.ReadNumber());
}

// The number's bytes go as far as the block holds them, the rest of the block is zeroed, and a
// read never copies more than the number holds (a large block would run over the stack).
TEST(SharedDataBlock, NumbersFitBlocksOfAnySize) {
    const struct {
        uint32_t size;
        uint32_t readBack; // of 0x04030201
    } cases[] = {{1, 0x01}, {3, 0x030201}, {4, 0x04030201}, {8, 0x04030201}, {70000, 0x04030201}};
    for (const auto& c : cases) {
        const std::string name = UniqueName("SwxTestSizedNumber") + "_" + std::to_string(c.size);
        bool ok = false;
        SharedDataBlock block(name.c_str(), c.size, &ok);
        ASSERT_TRUE(ok) << c.size;
        const std::vector<char> guard(c.size, 'X');
        ASSERT_TRUE(block.Write(guard.data()));
        ASSERT_TRUE(block.WriteNumber(0x04030201)) << c.size;
        std::vector<char> stored(c.size);
        ASSERT_TRUE(block.Read(stored.data()));
        std::vector<char> expected(c.size, '\0');
        // The lowest byte is stored first, so a block of 3 keeps 01 02 03 and reads back as
        // 0x030201.
        std::memcpy(expected.data(), "\x01\x02\x03\x04", c.size < 4 ? c.size : 4);
        EXPECT_TRUE(expected == stored) << c.size;
        EXPECT_EQ(c.readBack, block.ReadNumber()) << c.size;

        ASSERT_TRUE(block.Write(guard.data()));
        // Each 'X' is 0x58, and bytes the block lacks read as zero: size 3 shifts by 8 * (4 - 3) =
        // 8 and gives 0x585858. Larger sizes must skip the shift, as the unsigned 4 - c.size would
        // wrap around.
        EXPECT_EQ(c.size < 4 ? 0x58585858u >> (8 * (4 - c.size)) : 0x58585858u, block.ReadNumber())
            << c.size;
    }
}

// Checkers take the lock and read the block twice; writers write whole patterns without taking
// the lock themselves. Were the lock the object's rather than the thread's, a writer would see a
// checker's lock as its own and write between the two reads.
TEST(SharedDataBlock, LockOfOneThreadKeepsOtherThreadsOut) {
    const std::string name = UniqueName("SwxTestThreads");
    const uint32_t size = 4096;
    SharedDataBlock block(name.c_str(), size);
    std::atomic<bool> stop(false);
    std::atomic<int> changedUnderLock(0);
    std::atomic<int> torn(0);
    std::atomic<int> checks(0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            std::vector<char> pattern(size, static_cast<char>('a' + k));
            while (!stop.load()) {
                block.Write(pattern.data());
            }
        });
    }
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&] {
            std::vector<char> first(size);
            std::vector<char> second(size);
            for (int round = 0; round < 300; ++round) {
                block.Lock();
                block.Read(first.data());
                // Yields the processor between the two reads, giving a writer the chance to get in
                // if the lock fails to hold it back.
                Sleep(0);
                block.Read(second.data());
                const bool held = block.IsLocked();
                block.Unlock();
                if (!held || first != second) {
                    ++changedUnderLock;
                }
                // Every pattern repeats a single letter, so a whole copy equals its own first byte
                // throughout. The zeroed block before the first write passes as well.
                if (first != std::vector<char>(size, first[0])) {
                    ++torn;
                }
                ++checks;
            }
        });
    }
    // Threads 4 to 7 are the checkers, which end by themselves after 300 rounds each, 1200 in all.
    // The writers loop until stop is set, so they are joined second.
    for (int k = 4; k < 8; ++k) {
        threads[k].join();
    }
    stop = true;
    for (int k = 0; k < 4; ++k) {
        threads[k].join();
    }
    EXPECT_EQ(1200, checks.load());
    EXPECT_EQ(0, changedUnderLock.load());
    EXPECT_EQ(0, torn.load());
    EXPECT_FALSE(block.IsLocked());
}

TEST(SharedDataBlock, AnotherThreadDoesNotSeeTheLockAsItsOwn) {
    const std::string name = UniqueName("SwxTestLockOwner");
    SharedDataBlock block(name.c_str(), 8);
    block.Lock();
    // Starts as true, so false can only come from the other thread. The join before the check
    // makes a plain bool enough.
    bool lockedThere = true;
    std::thread other([&] { lockedThere = block.IsLocked(); });
    other.join();
    EXPECT_FALSE(lockedThere);
    EXPECT_TRUE(block.IsLocked());
    block.Unlock();
}
} // namespace
