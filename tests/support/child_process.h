#pragma once

#include <string>

#include <windows.h>

#include "system/owned_handle.h"

struct ChildResult {
    DWORD exitCode;
    std::string output; // stdout, and stderr with it when captured; line ends as "\n"
};

// Longer than any child of the tests takes on a busy machine, shorter than CTest's time-out, so
// that a child that hangs is named.
const DWORD childTimeLimitMs = 300000;
const DWORD childTimedOut = 0xDEAD;

// Whether a child's stderr goes into its output or to this program's own stderr.
enum class ChildErrors { captured, shown };

// A child process started with stdout (and stderr, unless shown) captured, for tests that act on
// it while it runs. Its output is collected by Finish; a child that writes more than a pipe holds
// waits until then.
class StartedChild {
public:
    explicit StartedChild(const std::wstring& commandLine,
                          ChildErrors errors = ChildErrors::captured);
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // Null when the program could not be started.
    HANDLE process() const { return process_.Get(); }
    // Waits for the end, at most childTimeLimitMs: a child still running then is ended with
    // childTimedOut, and its output says so. exitCode is 0xFFFFFFFF when the program could not be
    // started.
    ChildResult Finish();

private:
    OwnedHandle reader_;
    OwnedHandle process_;
};

// Runs a command line to its end (as Finish) with stdout and stderr captured (or stderr shown).
// exitCode is 0xFFFFFFFF when the program could not be started.
ChildResult RunChild(const std::string& commandLine, ChildErrors errors = ChildErrors::captured);

// Sets an environment variable for this process and the children it starts, and restores it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool hadValue_;
};
