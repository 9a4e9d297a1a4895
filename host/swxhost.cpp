// swxhost: a stand-in for the Sonarwell converter that drives the tag plug-in the way the
// converter does, plus commands that use the support library directly.
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

#include "host/host_command.h"
#include "host/host_output.h"

namespace {
const int maxCommands = 32;
const HostCommand* commands[maxCommands];
// The count and the table are initialised as constants, before any constructor runs, so
// registrations in other source files can fill them whatever order those files are initialised in.
int commandCount = 0;

const char* const usageHead = "usage: swxhost COMMAND [ARGS...]\n";
const char* const usageTail =
    "swxhost help COMMAND (or swxhost COMMAND --help) tells more about one command.\n"
    "Exit status: 0 every file done, 1 some failed, 2 the command line was not understood,\n"
    "3 none failed but some had no codec.\n";

std::string Usage(const HostCommand& command) {
    return std::string("  swxhost ") + command.name + " " + command.usage + "\n      " +
           command.summary + "\n";
}

// Lists commands in the order they registered; across source files the language does not fix that
// order.
std::string AllUsage() {
    std::string text = usageHead;
    for (int k = 0; k < commandCount; ++k) {
        text += Usage(*commands[k]);
    }
    return text + usageTail;
}

// The help text is set off by a blank line and left out when empty. It must not be null, as its
// first character is read.
std::string CommandHelp(const HostCommand& command) {
    std::string text = std::string("usage: swxhost ") + command.name + " " + command.usage + "\n" +
                       command.summary + "\n";
    if (command.help[0] != '\0') {
        text += std::string("\n") + command.help;
    }
    return text;
}

// Compares exact wide text, so case matters; if two commands shared a name, the one registered
// first would be found. Null when none matches.
const HostCommand* FindCommand(const std::wstring& name) {
    for (int k = 0; k < commandCount; ++k) {
        if (WideFromAnsi(commands[k]->name) == name) {
            return commands[k];
        }
    }
    return nullptr;
}

bool AsksForHelp(const std::wstring& argument) {
    return argument == L"--help" || argument == L"-h";
}

// The arguments after the program's name, as the wide text of the command line.
bool ReadArguments(std::vector<std::wstring>& arguments) {
    int count = 0;
    // The wide command line is parsed rather than main's narrow arguments, so file names outside
    // the ANSI code page arrive intact.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return false;
    }
    // Starts at 1 to skip the program's name.
    for (int k = 1; k < count; ++k) {
        arguments.push_back(wide[k]);
    }
    // The array and its strings are one allocation, freed only after the strings have been copied.
    LocalFree(wide);
    return true;
}
// Returns the exit status for a command line not understood, so that main can return the call
// itself.
int PrintUsage() {
    WriteText(HostStream::err, WideFromAnsi(AllUsage()));
    return 2;
}

// For a command that was given arguments it does not take.
void PrintCommandUsage(const HostCommand& command) {
    WriteText(HostStream::err, WideFromAnsi(CommandHelp(command)));
}
} // namespace

// Keeps the address, not a copy, so the command must outlive the table's use. Once maxCommands are
// held, a further one is not entered.
HostCommandRegistration::HostCommandRegistration(const HostCommand& command) {
    if (commandCount < maxCommands) {
        commands[commandCount++] = &command;
    }
}

int main() {
    std::vector<std::wstring> arguments;
    if (!ReadArguments(arguments)) {
        WriteText(HostStream::err, L"swxhost: cannot read the command line\n");
        return 2;
    }
    if (arguments.empty()) {
        return PrintUsage();
    }
    // The bare word "help" counts only in first place; after a command's name it is an ordinary
    // argument.
    if (AsksForHelp(arguments[0]) || arguments[0] == L"help") {
        if (arguments.size() == 1) {
            WriteText(HostStream::out, WideFromAnsi(AllUsage()));
            return 0;
        }
        const HostCommand* command = FindCommand(arguments[1]);
        if (command == nullptr || arguments.size() > 2) {
            WriteText(HostStream::err, L"swxhost: no command '" + arguments[1] + L"'\n");
            return PrintUsage();
        }
        WriteText(HostStream::out, WideFromAnsi(CommandHelp(*command)));
        return 0;
    }
    const HostCommand* command = FindCommand(arguments[0]);
    if (command == nullptr) {
        WriteText(HostStream::err, L"swxhost: unknown command '" + arguments[0] + L"'\n");
        return PrintUsage();
    }
    const std::vector<std::wstring> rest(arguments.begin() + 1, arguments.end());
    // Help asked for anywhere before "--" wins over running the command: "update a.mp3 -h" only
    // prints help, while "update -- -h" hands both "--" and "-h" to the command.
    for (const std::wstring& argument : rest) {
        if (argument == L"--") {
            break;
        }
        if (AsksForHelp(argument)) {
            WriteText(HostStream::out, WideFromAnsi(CommandHelp(*command)));
            return 0;
        }
    }
    const int status = command->run(rest);
    // A command reports arguments it does not take by returning 2; its help then goes to stderr
    // and the status stays 2.
    if (status == 2) {
        PrintCommandUsage(*command);
    }
    return status;
}
