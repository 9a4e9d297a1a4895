#pragma once

// One subcommand of swxhost. Each command family lives in its own source file and registers
// itself with a static HostCommandRegistration, so adding a command touches no shared file.
struct HostCommand {
    const char* name;
    const char* usage; // arguments after the name, for the usage text
    const char* summary;
    // argv[0] is the command's name; returns the process exit status (0 ok, 1 failure, 2 usage).
    int (*run)(int argc, char** argv);
};

class HostCommandRegistration {
public:
    explicit HostCommandRegistration(const HostCommand& command);
};

// Prints the usage text of every registered command to stderr and returns 2.
int PrintUsage();
