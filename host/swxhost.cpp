// swxhost: a stand-in for the Sonarwell converter that drives the tag plug-in the way the
// converter does, plus commands that use the support library directly.
#include <cstdio>
#include <cstring>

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

int main(int argc, char** argv) {
    if (argc < 2) {
        return PrintUsage();
    }
    // Wine's C runtime asks the console about every character of unbuffered output; whole lines
    // go out at once instead, flushed where a later crash must not lose them.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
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
