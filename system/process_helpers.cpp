/*
 * Small wrappers over Windows calls for library versions, child processes, the message queue and
 * the system version. They share no state. Failure comes back as 0 or false, without a reason.
 */
#include "system/process_helpers.h"

#include <windows.h>

#include <shlwapi.h>

#include "system/owned_handle.h"

// These sizes hold in a 32-bit build; pointers of 8 bytes would enlarge STARTUPINFOA and stop
// compilation.
static_assert(sizeof(DLLVERSIONINFO) == 20, "DllGetVersion is handed a 20-byte record");
static_assert(sizeof(STARTUPINFOA) == 68, "CreateProcessA is handed a 68-byte record");
static_assert(sizeof(OSVERSIONINFOA) == 148, "GetVersionExA is handed a 148-byte record");

uint32_t GetDllVersion(const char* path) {
    // Stays loaded until return, as getVersion points into it; every exit path frees it.
    const LoadedLibrary library(LoadLibraryA(path));
    if (!library.IsValid()) {
        return 0;
    }
    const DLLGETVERSIONPROC getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), "DllGetVersion")));
    if (getVersion == nullptr) {
        return 0;
    }
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    if (FAILED(getVersion(&info))) {
        return 0;
    }
    // Major goes in the high word, so results compare in version order: 5.80 gives 0x00050050.
    return ((info.dwMajorVersion & 0xFFFF) << 16) | (info.dwMinorVersion & 0xFFFF);
}

bool RunCommandLine(char* commandLine, bool wait) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &started)) {
        return false;
    }
    // Owning both handles closes them on return; that does not end the child, which runs on when
    // wait is false.
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    if (wait) {
        WaitForSingleObject(process.Get(), INFINITE);
    }
    return true;
}

void PumpMessages() {
    MSG message;
    // Returns once the queue is empty instead of blocking for the next message.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool IsVersion5MinorNonZero() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) {
        return false;
    }
    // True for 5.1 and 5.2, false for 5.0 and 6.1.
    return version.dwMajorVersion == 5 && version.dwMinorVersion != 0;
}
