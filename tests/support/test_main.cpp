// The main of every test program: GoogleTest's, plus an end for crashes. Without it, an
// unhandled fault starts Wine's debugger, which can wait forever under CTest; this way the
// program reports the fault and ends at once with a failing status.
#include <cstdio>

#include <gtest/gtest.h>
#include <windows.h>

namespace {
LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "\nunhandled exception 0x%08lx at %p: the test program ends here\n",
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(EndOnUnhandledException);
    // No error boxes for a missing disk or a failed library load in a test run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The verdict is in. Skipping the library detach at exit avoids a rare crash of Wine's
    // process teardown under load, which CTest would count as a failure of tests that passed.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
