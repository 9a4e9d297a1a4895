#pragma once

#include <string>

#include <windows.h>

struct ChildResult {
    DWORD exitCode;
    std::string output; // stdout and stderr together, line ends as "\n"
};

// Runs a command line to its end with stdout and stderr captured. exitCode is 0xFFFFFFFF when the
// program could not be started.
ChildResult RunChild(const std::string& commandLine);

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
