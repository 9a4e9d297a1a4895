#include <string>
#include <thread>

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

// An owner that ended without releasing passes the mutex on to the next waiter; a poll that finds
// it so owns it and must release it, or every other process waits for ever.
TEST(NamedMutex, AbandonedMutexIsOwnedByAPoll) {
    const std::string name = UniqueName("SwxTestMutex");
    NamedMutex mutex(name.c_str());
    ASSERT_EQ(0u, RunChild(SWX_FIXTURE_DIR "\\swx_probe.exe mutex-abandon " + name).exitCode);
    EXPECT_TRUE(mutex.TryWait());
    EXPECT_TRUE(mutex.IsHeld());
    EXPECT_EQ("existed=1 got=0\n", TryFromOtherProcess(name));
    EXPECT_NE(0, mutex.Release());
    EXPECT_FALSE(mutex.IsHeld());
    EXPECT_EQ("existed=1 got=1\n", TryFromOtherProcess(name));
}

// The system mutex is held by a thread, and so is the object's flag: a second thread sharing the
// object neither sees the first one's hold as its own nor gets the mutex while it is held.
TEST(NamedMutex, HeldBelongsToTheThreadThatWaited) {
    const std::string name = UniqueName("SwxTestMutex");
    NamedMutex mutex(name.c_str());
    ASSERT_EQ(WAIT_OBJECT_0, mutex.Wait());
    bool heldThere = true;
    bool gotThere = true;
    std::thread other([&] {
        heldThere = mutex.IsHeld();
        gotThere = mutex.TryWait();
    });
    other.join();
    EXPECT_FALSE(heldThere);
    EXPECT_FALSE(gotThere);
    EXPECT_TRUE(mutex.IsHeld());
    EXPECT_NE(0, mutex.Release());

    std::thread taker([&] {
        gotThere = mutex.TryWait();
        heldThere = mutex.IsHeld();
        mutex.Release();
    });
    taker.join();
    EXPECT_TRUE(gotThere);
    EXPECT_TRUE(heldThere);
    EXPECT_FALSE(mutex.IsHeld());
}
} // namespace
