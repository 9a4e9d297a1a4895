// swxhost: a stand-in for the Sonarwell converter that drives the tag plug-in the way the
// converter does, plus commands that use the support library directly.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

#include "host/host_command.h"

namespace {
const int maxCommands = 32;
const HostCommand* commands[maxCommands];
int commandCount = 0;
} // namespace

HostCommandRegistration::HostCommandRegistration(const HostCommand& command) {
    if (commandCount < maxCommands) {
        commands[commandCount++] = &command;
    }
}

int PrintUsage() {
    std::fprintf(stderr, "usage: swxhost COMMAND [ARGS...]\n");
    for (int k = 0; k < commandCount; ++k) {
        std::fprintf(stderr, "  swxhost %s %s\n      %s\n", commands[k]->name, commands[k]->usage,
                     commands[k]->summary);
    }
    return 2;
}

namespace {
// text in the ANSI code page, but only when every character has an exact form there: no best fit
// (which turns "Ωmega.mp3" into "Omega.mp3", another file) and no default character.
bool ToAnsiExactly(const std::wstring& text, std::string& ansi) {
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0,
                                         nullptr, &usedDefault);
    if (size <= 0 || usedDefault) {
        return false;
    }
    std::vector<char> bytes(size);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, bytes.data(), size, nullptr,
                        &usedDefault);
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, nullptr, 0);
    std::vector<wchar_t> back(wideSize > 0 ? wideSize : 1);
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, back.data(), wideSize);
    if (usedDefault || wideSize <= 0 || text != back.data()) {
        return false;
    }
    ansi = bytes.data();
    return true;
}

// An argument as the plug-in and the support library take it, in the ANSI code page. A name
// that the code page cannot hold is given by its short name when it has one that it can.
bool NarrowArgument(const wchar_t* argument, std::string& narrow) {
    if (ToAnsiExactly(argument, narrow)) {
        return true;
    }
    const DWORD size = GetShortPathNameW(argument, nullptr, 0);
    if (size == 0) {
        return false;
    }
    std::vector<wchar_t> shortName(size);
    const DWORD length = GetShortPathNameW(argument, shortName.data(), size);
    return length > 0 && length < size && ToAnsiExactly(shortName.data(), narrow);
}

// The arguments as wide text from the command line, each turned exactly into the ANSI code
// page; false, with a failed line for each, when one cannot be.
bool ReadArguments(std::vector<std::string>& arguments) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::fprintf(stderr, "swxhost: cannot read the command line\n");
        return false;
    }
    bool exact = true;
    for (int k = 0; k < count; ++k) {
        std::string narrow;
        // Shown with the code page's default character where it lacks one, never by best fit,
        // which would name another file.
        char shown[1024] = "";
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[k], -1, shown, sizeof shown - 1,
                            nullptr, nullptr);
        // The program's own name is never handed on.
        if (k == 0) {
            narrow = shown;
        } else if (!NarrowArgument(wide[k], narrow)) {
            std::printf("failed: %s: the name has characters that the ANSI code page cannot "
                        "hold, and no short name that it can; nothing was done\n",
                        shown);
            exact = false;
        }
        arguments.push_back(narrow);
    }
    LocalFree(wide);
    return exact;
}
} // namespace

int main() {
    // Wine's C runtime asks the console about every character of unbuffered output; whole lines
    // go out at once instead, flushed where a later crash must not lose them.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    std::vector<std::string> arguments;
    if (!ReadArguments(arguments)) {
        std::fflush(stdout);
        return 1;
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(&argument[0]);
    }
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = pointers.data();
    if (argc < 2) {
        return PrintUsage();
    }
    for (int k = 0; k < commandCount; ++k) {
        if (std::strcmp(commands[k]->name, argv[1]) == 0) {
            const int status = commands[k]->run(argc - 1, argv + 1);
            std::fflush(stdout);
            return status;
        }
    }
    std::fprintf(stderr, "swxhost: unknown command '%s'\n", argv[1]);
    return PrintUsage();
}
