// How swxhost writes its lines, in this process: into a file as UTF-8, and whether each standard
// handle is a console asked once, not for every line.
#include "host/host_output.h"

#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "support/replaced_import.h"
#include "support/scratch.h"
#include "system/owned_handle.h"

// This program's own import of GetConsoleMode, through which host_output.cpp calls it.
extern "C" BOOL(WINAPI* importedGetConsoleMode)(HANDLE, LPDWORD) __asm__("__imp__GetConsoleMode@8");

namespace {
const auto systemGetConsoleMode = importedGetConsoleMode;
LONG consoleQuestions = 0;

BOOL WINAPI CountedGetConsoleMode(HANDLE handle, LPDWORD mode) {
    InterlockedIncrement(&consoleQuestions);
    return systemGetConsoleMode(handle, mode);
}

// Both standard handles point to one file while it lives.
class StandardHandlesToFile {
public:
    explicit StandardHandlesToFile(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
          out_(GetStdHandle(STD_OUTPUT_HANDLE)), err_(GetStdHandle(STD_ERROR_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, file_.Get());
        SetStdHandle(STD_ERROR_HANDLE, file_.Get());
    }
    ~StandardHandlesToFile() {
        SetStdHandle(STD_OUTPUT_HANDLE, out_);
        SetStdHandle(STD_ERROR_HANDLE, err_);
    }
    StandardHandlesToFile(const StandardHandlesToFile&) = delete;
    StandardHandlesToFile& operator=(const StandardHandlesToFile&) = delete;

private:
    FileHandle file_;
    HANDLE out_, err_;
};
} // namespace

// The first lines this process writes: it learns there which handles are consoles.
TEST(HostOutput, EachStreamIsAskedWhetherItIsAConsoleOnceForAllItsLines) {
    ScratchFolder folder;
    const std::string path = folder.path() + "lines.txt";
    {
        const StandardHandlesToFile redirected(path);
        const ReplacedImport counted(importedGetConsoleMode, CountedGetConsoleMode);
        for (int k = 1; k <= 5; ++k) {
            ShowProgress(k, 5, L"song.mp3");
            WriteText(HostStream::out, L"ok: \u03A9mega " + std::to_wstring(k) + L"\n");
            PrintAnsi(HostStream::err, "note %d\n", k);
        }
        EXPECT_FALSE(IsConsole(HostStream::out));
        EXPECT_FALSE(IsConsole(HostStream::err));
        EXPECT_GE(2, consoleQuestions);
    }
    // Into a file: UTF-8, no progress lines.
    std::string expected;
    for (int k = 1; k <= 5; ++k) {
        expected += "ok: \xCE\xA9mega " + std::to_string(k) + "\nnote " + std::to_string(k) + "\n";
    }
    EXPECT_EQ(expected, ReadWholeFile(path));
}
