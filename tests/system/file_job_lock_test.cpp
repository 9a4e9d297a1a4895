/*
 * Checks that the lock for a file job depends on the file and not on how its path is spelled, and
 * that it holds between processes and between threads. A probe program run as a child tries the
 * mutex by the name MutexOf() computes, while the test holds or has released the lock.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/scratch.h"
#include "system/file_job_lock.h"
#include "system/side_files.h"
#include "test_paths.h"

namespace {

std::string MutexOf(const std::string& path) {
    char name[32];
    FileJobMutexName(MakeFileKey(path.c_str()), name);
    return name;
}

// What another process sees when it polls the job mutex of a file.
std::string TryFromOtherProcess(const std::string& fullPath) {
    // The try has to come from another process, because a thread that already owns a Windows mutex
    // gets it again without waiting.
    return RunChild(SWX_FIXTURE_DIR "\\swx_probe.exe mutex-try " + MutexOf(fullPath)).output;
}

struct WaitingThread {
    std::string path;
    // Written by the waiting thread and read by the test while that thread may still be running.
    volatile LONG acquired = 0;
};

DWORD WINAPI TakeTheLock(void* context) {
    auto* waiting = static_cast<WaitingThread*>(context);
    const FileJobLock second(waiting->path.c_str());
    InterlockedExchange(&waiting->acquired, 1);
    return 0;
}

} // namespace

TEST(FileJobLock, OneNameForEverySpellingOfAFullPathThatDiffersInCase) {
    EXPECT_EQ(MutexOf("C:\\Music\\Song.mp3"), MutexOf("c:\\music\\SONG.MP3"));
    EXPECT_NE(MutexOf("C:\\Music\\Song.mp3"), MutexOf("C:\\Music\\Song2.mp3"));
    EXPECT_EQ(MutexOf("C:\\Music\\Song.mp3").rfind("SwxFileJob_", 0), 0u);
}

// Every spelling of one file takes the lock of its long full path: a relative one, and the short
// name that a file whose name the code page cannot hold reaches the plug-in by.
TEST(FileJobLock, HeldForAFileKeepsOtherProcessesOutOfThatFileOnly) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("a song with a long name.mp3", "x");
    const std::string other = folder.WriteFile("other.mp3", "x");
    const std::string shortPath = ShortPathOf(path);
    ASSERT_FALSE(shortPath.empty()) << "the file system gives no short names";
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The bare names among the spellings are resolved against the current folder.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
    for (const std::string& spelling : {std::string("A SONG with a long name.MP3"), shortPath,
                                        shortPath.substr(shortPath.rfind('\\') + 1)}) {
        SCOPED_TRACE(spelling);
        const FileJobLock lock(spelling.c_str());
        // The probe finds the mutex but cannot take it; for the other file no mutex exists yet.
        EXPECT_EQ("existed=1 got=0\n", TryFromOtherProcess(path));
        EXPECT_EQ("existed=0 got=1\n", TryFromOtherProcess(other));
    }
    // Windows does not remove a folder that is a process's current one, so the old one is restored
    // while the scratch folder still exists.
    SetCurrentDirectoryA(previous);
    EXPECT_EQ("existed=0 got=1\n", TryFromOtherProcess(path));
}

TEST(FileJobLock, AThreadWaitsForTheHolderInTheSameProcess) {
    ScratchFolder folder;
    WaitingThread waiting{folder.WriteFile("song.mp3", "x")};
    auto lock = std::make_unique<FileJobLock>(waiting.path.c_str());
    HANDLE thread = CreateThread(nullptr, 0, &TakeTheLock, &waiting, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Here the timeout is the expected result: the thread is still blocked after 300 ms.
    EXPECT_EQ(WaitForSingleObject(thread, 300), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(waiting.acquired, 0);
    // Destroys the lock on the thread that took it, as a mutex can be released only by its owner.
    lock.reset();
    EXPECT_EQ(WaitForSingleObject(thread, 5000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(waiting.acquired, 1);
    CloseHandle(thread);
}
