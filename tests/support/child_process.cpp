#include "support/child_process.h"

#include <vector>

#include "system/owned_handle.h"

ChildResult RunChild(const std::string& commandLine) {
    ChildResult result = {0xFFFFFFFF, ""};
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return result;
    }
    const OwnedHandle reader(readEnd);
    OwnedHandle writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Our copy of the write end must go, or the reads below never see the end of the output.
    writer.Reset();
    if (started) {
        const OwnedHandle processHandle(process.hProcess);
        const OwnedHandle threadHandle(process.hThread);
        std::string raw;
        char block[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, block, sizeof block, &got, nullptr) && got > 0) {
            raw.append(block, got);
        }
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != '\r' || k + 1 >= raw.size() || raw[k + 1] != '\n') {
                result.output += raw[k];
            }
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
    }
    return result;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::string& value)
    : name_(name), hadValue_(false) {
    char previous[32768];
    const DWORD length = GetEnvironmentVariableA(name, previous, sizeof previous);
    if (length > 0 && length < sizeof previous) {
        previous_ = previous;
        hadValue_ = true;
    }
    SetEnvironmentVariableA(name, value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    SetEnvironmentVariableA(name_.c_str(), hadValue_ ? previous_.c_str() : nullptr);
}
