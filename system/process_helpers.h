#pragma once

#include <cstdint>

// The version a library reports through its DllGetVersion export: major in the high 16 bits,
// minor in the low 16 (5.82 gives 0x00050052). 0 when the library can't be loaded, has no such
// export or the call fails. The library is loaded only for the call.
uint32_t GetDllVersion(const char* path);

// Starts commandLine (program first; the buffer must be writable, as CreateProcessA may change
// it) with the caller's environment and folder; with wait, returns only once the process ended.
// True when the process was started; its exit code is not read.
bool RunCommandLine(char* commandLine, bool wait);

// Dispatches every message waiting in the calling thread's queue and returns once it is empty.
void PumpMessages();

// True on systems of version 5.1 and 5.2 (XP, Server 2003), false on 5.0 and on 6 and later.
bool IsVersion5MinorNonZero();
