/*
 * Checks the helpers that deal with libraries, processes, messages and the system version. Library
 * versions are read from fixture DLLs, and command lines start a probe program that leaves a
 * marker file with the folder and environment it saw. Message pumping is counted by a window
 * procedure. The version check needs fresh processes, so this program starts itself again with a
 * filter for a single test, which learns the expected answer from an environment variable.
 */
#include "system/process_helpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/child_process.h"
#include "support/scratch.h"
#include "support/temporary_registry_value.h"
#include "system/owned_handle.h"
#include "test_paths.h"

// The major version sits in the high 16 bits and the minor in the low ones: 5.82 is 0x0005 and
// 0x0052. A library that can't be loaded or gives no version yields 0.
TEST(GetDllVersion, ReportsMajorAndMinorOrZero) {
    const struct {
        const char* library;
        uint32_t expected;
    } cases[] = {
        {"version_5_82.dll", 0x00050052},
        {"version_wide.dll", 0x00060003}, // reports 0x10006.0x70003: only the low 16 bits count
        {"version_fails.dll", 0},
        {"version_none.dll", 0},
        {"not_a_library.dll", 0},
        {"no_such_library.dll", 0},
    };
    for (const auto& c : cases) {
        const std::string path = std::string(SWX_FIXTURE_DIR "\\") + c.library;
        EXPECT_EQ(c.expected, GetDllVersion(path.c_str())) << c.library;
        // The query has to let go of the library it loaded, or the module would still be found
        // here.
        EXPECT_EQ(nullptr, GetModuleHandleA(path.c_str())) << c.library << " stayed loaded";
    }
}

namespace {
const char* const probe = SWX_FIXTURE_DIR "\\run_probe.exe";

// Polls every 50 ms until the file exists: 20000 ms allow up to 400 looks. The file is looked for
// before the first sleep, so one already present costs no wait.
bool WaitForFile(const std::string& path, DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

// The probe reports the folder and environment it was started with.
class RunCommandLineTest : public ::testing::Test {
protected:
    // The current folder belongs to the whole process, so the old one is kept for TearDown to put
    // back.
    void SetUp() override {
        GetCurrentDirectoryA(sizeof previousFolder, previousFolder);
        ASSERT_TRUE(SetCurrentDirectoryA(scratch.path().c_str()));
    }
    // Runs before the fixture's members are destroyed. Windows does not remove a folder that is a
    // process's current one, so the scratch folder has to be left first.
    void TearDown() override { SetCurrentDirectoryA(previousFolder); }

    // Builds "probe" "marker" delay. The quotes keep paths with spaces together as one argument;
    // the delay is in milliseconds.
    std::string Command(const std::string& marker, int delay) const {
        return std::string("\"") + probe + "\" \"" + marker + "\" " + std::to_string(delay);
    }

    ScratchFolder scratch;
    char previousFolder[MAX_PATH];
};
} // namespace

TEST_F(RunCommandLineTest, WaitReturnsOnceTheProcessEndedInTheCallersFolderAndEnvironment) {
    const ScopedEnvironmentVariable variable("SWX_RUN_PROBE", "inherited");
    const std::string marker = scratch.path() + "waited.txt";
    std::string command = Command(marker, 300);
    // The function takes a writable char pointer, which &command[0] gives and c_str() would not.
    ASSERT_TRUE(RunCommandLine(&command[0], true));
    std::string folder = scratch.path();
    // The scratch path ends in a backslash, while the folder the probe reports does not.
    folder.pop_back();
    EXPECT_EQ(folder + "\ninherited", ReadWholeFile(marker));
}

TEST_F(RunCommandLineTest, WithoutWaitReturnsWhileTheProcessRuns) {
    const std::string marker = scratch.path() + "later.txt";
    std::string command = Command(marker, 1500);
    ASSERT_TRUE(RunCommandLine(&command[0], false));
    // The probe's delay of 1500 ms leaves time to see that the marker is not there yet. Had the
    // call waited, it would be.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(marker.c_str()));
    EXPECT_TRUE(WaitForFile(marker, 20000)) << "the probe was not started";
}

TEST_F(RunCommandLineTest, MissingProgramIsNotStarted) {
    std::string command = "\"" + scratch.path() + "missing.exe\" x 0";
    EXPECT_FALSE(RunCommandLine(&command[0], true));
}

namespace {
int dispatched = 0;
int characters = 0;

// Counts the two kinds of message the test posts or expects and leaves the rest to the default
// procedure. The 'a' is lower case because the key press comes without Shift.
LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++dispatched;
        return 0;
    }
    if (message == WM_CHAR && wParam == 'a') {
        ++characters;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
} // namespace

TEST(PumpMessages, DispatchesEveryWaitingMessageThroughTranslation) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindow;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SwxPumpTest";
    ASSERT_NE(0, RegisterClassA(&windowClass));
    // A message-only window is invisible and gets no broadcast messages, which could otherwise
    // disturb the queue.
    OwnedWindow owned(CreateWindowA("SwxPumpTest", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr));
    const HWND window = owned.Get();
    ASSERT_NE(nullptr, window);
    MSG stale;
    // Empties the thread's queue, so that what is pumped later comes from the posts below.
    while (PeekMessageA(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
    for (int k = 0; k < 3; ++k) {
        PostMessageA(window, WM_APP, 0, 0);
    }
    // Translation turns a posted key press into a character message, which is dispatched too.
    PostMessageA(window, WM_KEYDOWN, 'A', 1);
    PumpMessages();
    EXPECT_EQ(3, dispatched);
    EXPECT_EQ(1, characters);
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));
    PumpMessages(); // an empty queue returns at once
    owned.Reset();  // the class can go only once its window has
    UnregisterClassA("SwxPumpTest", windowClass.hInstance);
}

namespace {
const char* const versionVariable = "SWX_EXPECT_VERSION_5_MINOR";

// Wine reads the version it reports once per process, from AppDefaults\<program> before the
// prefix-wide value; keying it to this program leaves every other process of the prefix alone.
void RunAsWineVersion(const char* version, const char* expected) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // The full path has a backslash, so strrchr finds one; the program name after it is the key
    // Wine looks up.
    const char* name = std::strrchr(exe, '\\') + 1;
    ChildResult child;
    {
        const TemporaryRegistryValue wineVersion(
            std::string("Software\\Wine\\AppDefaults\\") + name, "Version", REG_SZ, version,
            static_cast<DWORD>(std::strlen(version) + 1));
        const ScopedEnvironmentVariable variable(versionVariable, expected);
        // Both settings above are still alive while the child runs, and the block ends after its
        // output has been collected.
        child = RunChild(std::string("\"") + exe + "\" --gtest_filter=VersionChild.*");
    }
    EXPECT_EQ(0u, child.exitCode) << version << ":\n" << child.output;
    // The exit code is not enough: a skipped test also ends with 0. The OK line proves that the
    // child really compared the versions.
    EXPECT_NE(std::string::npos, child.output.find("[       OK ] VersionChild")) << child.output;
}
} // namespace

// XP is version 5.1, Windows 7 is 6.1 and Windows 2000 is 5.0. The last two fail one half of the
// condition each: the major number, then the minor.
TEST(IsVersion5MinorNonZero, TrueOnXpFalseOnWindows7) {
    RunAsWineVersion("winxp", "1");
    RunAsWineVersion("win7", "0");
    RunAsWineVersion("win2k", "0");
}

// Runs only in the children started above.
TEST(VersionChild, AnswersForTheVersionItWasStartedWith) {
    const char* expected = std::getenv(versionVariable);
    if (expected == nullptr) {
        GTEST_SKIP() << "runs in a child process only";
    }
    OSVERSIONINFOA version = {};
    // GetVersionExA refuses a structure whose size field is not set.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_EQ(std::string(expected) == "1", IsVersion5MinorNonZero())
        << version.dwMajorVersion << "." << version.dwMinorVersion;
}
