#pragma once

#include <string>
#include <vector>

// One subcommand of swxhost. Each command family lives in its own source file and registers
// itself with a static HostCommandRegistration, so adding a command touches no shared file.
struct HostCommand {
    const char* name;
    const char* usage; // arguments after the name, for the usage text
    const char* summary;
    // What `swxhost help NAME` adds below the usage line: options and details; may be empty.
    const char* help;
    // The arguments after the command's name, as the wide text of the command line; returns the
    // process exit status (0 done, 1 some failed, 2 usage, 3 none failed but some had no codec).
    int (*run)(const std::vector<std::wstring>& arguments);
};

class HostCommandRegistration {
public:
    explicit HostCommandRegistration(const HostCommand& command);
};
