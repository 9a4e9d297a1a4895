#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "system/shared_data_block.h"
#include "test_paths.h"

namespace {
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
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, ("SSharedData_" + name).c_str());
    EXPECT_NE(nullptr, mapping);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, ("SMutex_" + name).c_str());
    EXPECT_NE(nullptr, mutex);
    CloseHandle(mapping);
    CloseHandle(mutex);
}

TEST(SharedDataBlock, WithoutMappingCopiesFailButLockingStillFollows) {
    bool ok = true;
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
} // namespace
