/*
 * Starts a child with its output tied to a pipe, drains that pipe until the child ends or its time
 * is up, and returns the text with the exit code. A failed start leaves process_ empty, which
 * Finish reports as 0xFFFFFFFF. RunChild joins both steps for narrow command lines.
 */
#include "support/child_process.h"

#include <string>
#include <vector>

StartedChild::StartedChild(const std::wstring& commandLine, ChildErrors errors) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return;
    }
    reader_.Reset(readEnd);
    // Our copy of the write end goes at the end of this call, or reads never see the output end.
    const OwnedHandle writer(writeEnd);
    // CreatePipe made both ends inheritable; the child needs just the write end, so the read end
    // is taken out again before CreateProcessW.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = errors == ChildErrors::captured ? writeEnd : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it gets a writable, terminated copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        process_.Reset(process.hProcess);
        const OwnedHandle thread(process.hThread);
    }
}

ChildResult StartedChild::Finish() {
    ChildResult result = {0xFFFFFFFF, ""};
    if (!process_.IsValid()) {
        return result;
    }
    // Read while the child runs, and stop at its end rather than at the pipe's: a process it
    // started (Wine's desktop, say) may hold the write end for as long as the desktop lives.
    std::string raw;
    const DWORD started = GetTickCount();
    bool ended = false;
    for (;;) {
        char block[4096];
        DWORD available = 0;
        DWORD got = 0;
        // ReadFile would block on an empty pipe and the time limit would go unchecked, hence the
        // peek first.
        while (PeekNamedPipe(reader_.Get(), nullptr, 0, nullptr, &available, nullptr) &&
               available > 0 && ReadFile(reader_.Get(), block, sizeof block, &got, nullptr) &&
               got > 0) {
            raw.append(block, got);
        }
        // The end is noticed after a drain, so one more drain fetches what the child wrote in
        // between.
        if (ended) {
            break;
        }
        ended = WaitForSingleObject(process_.Get(), 20) == WAIT_OBJECT_0;
        // The unsigned difference holds across a wrap of the tick count: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (!ended && GetTickCount() - started >= childTimeLimitMs) {
            TerminateProcess(process_.Get(), childTimedOut);
            raw += "\n[the child did not end within " + std::to_string(childTimeLimitMs / 1000) +
                   " s and was ended]\n";
            // TerminateProcess returns before the process is gone; without this wait the exit code
            // could still read as running.
            WaitForSingleObject(process_.Get(), 10000);
            break;
        }
    }
    // Done on the whole text, as a "\r\n" may be split between two reads. A lone "\r" stays:
    // "a\r\nb\r" becomes "a\nb\r".
    for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] != '\r' || k + 1 >= raw.size() || raw[k + 1] != '\n') {
            result.output += raw[k];
        }
    }
    GetExitCodeProcess(process_.Get(), &result.exitCode);
    return result;
}

ChildResult RunChild(const std::string& commandLine, ChildErrors errors) {
    std::wstring wide(commandLine.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, commandLine.c_str(), -1, &wide[0],
                                           static_cast<int>(wide.size()));
    // The length counts the terminator: "abc" gives 4 and is cut to 3.
    wide.resize(length > 0 ? length - 1 : 0);
    return StartedChild(wide, errors).Finish();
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
    // A null value removes the variable.
    SetEnvironmentVariableA(name_.c_str(), hadValue_ ? previous_.c_str() : nullptr);
}
