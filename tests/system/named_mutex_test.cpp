#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "system/named_mutex.h"
#include "test_paths.h"

namespace {
std::string UniqueName(const char* stem) {
    return stem + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
}

// What another process sees when it polls the mutex.
std::string TryFromOtherProcess(const std::string& name) {
    return RunChild(SWX_FIXTURE_DIR "\\swx_probe.exe mutex-try " + name).output;
}

TEST(NamedMutex, ExistedTellsWhetherAnotherOwnerCreatedIt) {
    const std::string name = UniqueName("SwxTestMutex");
    bool existed = true;
    NamedMutex first(name.c_str(), &existed);
    EXPECT_FALSE(existed);
    NamedMutex second(name.c_str(), &existed);
    EXPECT_TRUE(existed);
}

TEST(NamedMutex, HeldMutexKeepsOtherProcessesOut) {
    const std::string name = UniqueName("SwxTestMutex");
    NamedMutex mutex(name.c_str());
    EXPECT_FALSE(mutex.IsHeld());
    EXPECT_EQ(WAIT_OBJECT_0, mutex.Wait());
    EXPECT_TRUE(mutex.IsHeld());
    EXPECT_EQ("existed=1 got=0\n", TryFromOtherProcess(name));
    EXPECT_NE(0, mutex.Release());
    EXPECT_FALSE(mutex.IsHeld());
    EXPECT_EQ("existed=1 got=1\n", TryFromOtherProcess(name));
    EXPECT_TRUE(mutex.TryWait());
    EXPECT_TRUE(mutex.IsHeld());
    mutex.Release();
}

TEST(NamedMutex, AbandonedMutexIsAcquired) {
    const std::string name = UniqueName("SwxTestMutex");
    NamedMutex mutex(name.c_str());
    EXPECT_EQ(0u, RunChild(SWX_FIXTURE_DIR "\\swx_probe.exe mutex-abandon " + name).exitCode);
    EXPECT_EQ(static_cast<DWORD>(WAIT_ABANDONED), mutex.Wait());
    EXPECT_TRUE(mutex.IsHeld());
    mutex.Release();
}

TEST(NamedMutex, WithoutHandleEverythingIsANoOp) {
    // A backslash is not allowed in a name outside a namespace, so no mutex is created.
    NamedMutex mutex("Swx\\NoSuchNamespace");
    ASSERT_FALSE(mutex.IsValid());
    EXPECT_EQ(0u, mutex.Wait());
    EXPECT_FALSE(mutex.IsHeld());
    EXPECT_FALSE(mutex.TryWait());
    EXPECT_EQ(0, mutex.Release());
}
} // namespace
