/*
 * Checks how the install folder is derived from an executable path, then cached and extended into
 * the player and codec folders. The derivation is tested on literal paths, the cached getters
 * against this program's own folder. Since the cache fills once per process, the threading test
 * starts this program again with an environment variable set, and only in that child does
 * InstallFolderChild do its work.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/child_process.h"
#include "support/scratch.h"
#include "system/install_folder.h"
#include "system/path_text.h"

namespace {
TEST(InstallFolder, FromExecutablePath) {
    // A leading quote is dropped. A folder named "source code", in any case, leads to the fixed
    // default, as does an empty path; "sourcecode" without the space does not.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\Apps\\Sonarwell\\convert.exe", "C:\\APPS\\SONARWELL\\"},
        {"\"C:\\Apps\\Sonarwell\\convert.exe", "C:\\APPS\\SONARWELL\\"},
        {"D:\\Work\\Source Code\\bin\\convert.exe", "c:\\Program files\\Corvantis\\Sonarwell\\"},
        {"D:\\work\\my source code\\convert.exe", "c:\\Program files\\Corvantis\\Sonarwell\\"},
        {"D:\\work\\sourcecode\\convert.exe", "D:\\WORK\\SOURCECODE\\"},
        {"", "c:\\Program files\\Corvantis\\Sonarwell\\"},
    };
    for (const auto& c : cases) {
        char text[pathBufferSize];
        // The text is rewritten in place and can grow, as the empty path does when it becomes the
        // default, so it needs a full-size buffer.
        std::strcpy(text, c.path);
        InstallFolderFromExecutablePath(text);
        EXPECT_STREQ(c.expected, text) << c.path;
    }
}

// The test program's own folder stands in for the host's; the first result serves every call.
TEST(InstallFolder, ExecutableFolderIsCachedAndFoldersBuildOnIt) {
    char exe[pathBufferSize];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    char folder[pathBufferSize];
    GetFolderPart(exe, folder);
    const std::string expected = UpperCase(folder);

    char out[pathBufferSize];
    GetInstallFolder(out, false);
    EXPECT_EQ(expected, out);
    GetInstallFolder(out, true);
    EXPECT_EQ(expected, out);
    GetPlayerFolder(out, true);
    EXPECT_EQ(expected + "Playdeck\\", out);
    GetCodecFolder(out, false);
    EXPECT_EQ(expected + "Playdeck\\Input\\", out);
}

const char* const childVariable = "SWX_INSTALL_FOLDER_CHILD";

// The cache is filled once per process, so the first calls are made in a fresh child process of
// this program.
TEST(InstallFolder, FirstCallsOnManyThreadsAllGetTheWholeFolder) {
    char exe[pathBufferSize];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // Must outlive RunChild, since the child learns its role from the inherited environment.
    const ScopedEnvironmentVariable child(childVariable, "1");
    const ChildResult result =
        RunChild(std::string("\"") + exe + "\" --gtest_filter=InstallFolderChild.*");
    EXPECT_EQ(0u, result.exitCode) << result.output;
    // An exit code of zero is not enough: a skipped test, or a filter that matches nothing, gives
    // zero too. The OK line is printed only for a test that ran and passed.
    EXPECT_NE(std::string::npos, result.output.find("[       OK ] InstallFolderChild"))
        << result.output;
}

TEST(InstallFolderChild, ThreadsStartingTogether) {
    // In an ordinary run other tests may have filled the cache already, and the first calls could
    // no longer be observed.
    if (std::getenv(childVariable) == nullptr) {
        GTEST_SKIP() << "runs in a child process only";
    }
    char exe[pathBufferSize];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    char folder[pathBufferSize];
    GetFolderPart(exe, folder);
    const std::string expected = UpperCase(folder) + "Playdeck\\Input\\";

    const int threadCount = 16;
    std::atomic<int> waiting(threadCount);
    std::vector<std::string> seen(threadCount);
    std::vector<std::thread> threads;
    for (int k = 0; k < threadCount; ++k) {
        // k is captured by value because the loop goes on changing it. Each thread writes only its
        // own element of the presized vector, so no lock is needed.
        threads.emplace_back([&, k] {
            --waiting;
            // Holds every thread until the sixteenth has counted itself down to zero, so that the
            // first calls overlap as closely as possible.
            while (waiting.load() > 0) {
            }
            char out[pathBufferSize];
            GetCodecFolder(out, false);
            seen[k] = out;
        });
    }
    // All threads are joined before seen is read, which makes their writes visible here.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int k = 0; k < threadCount; ++k) {
        EXPECT_EQ(expected, seen[k]) << "thread " << k;
    }
}
} // namespace
