#pragma once

#include "support/child_process.h"

// Tests of what code does once the process has no memory left run in a child process of the test
// program, which takes all memory and reports on stdout in a line of its own.

// Runs this test program's suite childSuite in a child process in which InChildWithoutMemory is
// true.
ChildResult RunSuiteWithoutMemory(const char* childSuite);
bool InChildWithoutMemory();
// Every free range of the address space reserved, then every block the C runtime's heap can still
// give taken: what is left is no memory at all. True when even one byte is refused at the end.
bool TakeAllMemory();
// Writes the report to stdout and ends the process at once, without its exit handlers, which
// would need memory.
[[noreturn]] void EndChildWithReport(const char* report);
