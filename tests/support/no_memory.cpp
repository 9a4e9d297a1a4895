/*
 * Lets a test suite run out of memory without harming the program that started it. The parent sets
 * an environment variable and starts its own executable again with a filter for that suite; the
 * child knows itself by the variable. TakeAllMemory uses up the address space first, so that the
 * heap cannot grow, and then the heap.
 */
#include "support/no_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

namespace {
const char* const noMemoryVariable = "SWX_TEST_NO_MEMORY";
}

ChildResult RunSuiteWithoutMemory(const char* childSuite) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const ScopedEnvironmentVariable inChild(noMemoryVariable, "1");
    return RunChild(std::string("\"") + exe + "\" --gtest_filter=" + childSuite + ".*");
}

bool InChildWithoutMemory() {
    return std::getenv(noMemoryVariable) != nullptr;
}

bool TakeAllMemory() {
    const uintptr_t granularity = 0x10000;
    MEMORY_BASIC_INFORMATION range;
    for (uintptr_t at = 0;
         VirtualQuery(reinterpret_cast<void*>(at), &range, sizeof range) == sizeof range;) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(range.BaseAddress);
        const uintptr_t end = base + range.RegionSize;
        // Reservations begin on 64 KB boundaries, so a free range at 0x12000 is taken from
        // 0x20000; a lower start would be rounded down into the block before it.
        const uintptr_t first = (base + granularity - 1) & ~(granularity - 1);
        if (range.State == MEM_FREE && first < end) {
            VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_RESERVE, PAGE_NOACCESS);
        }
        // An end that wraps past the top of the address space would otherwise start the walk again
        // from the bottom.
        if (end <= at) {
            break;
        }
        at = end;
    }
    // Until a whole pass gets nothing: a heap may give back a little after a refusal.
    for (int pass = 0; pass < 10; ++pass) {
        bool took = false;
        // Halving from 1 MB down to a single byte fills ever smaller gaps; the blocks are never
        // freed.
        for (std::size_t size = 1 << 20; size > 0; size /= 2) {
            while (std::malloc(size) != nullptr) {
                took = true;
            }
        }
        if (!took) {
            return true;
        }
    }
    return false;
}

void EndChildWithReport(const char* report) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report, static_cast<DWORD>(std::strlen(report)),
              &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    for (;;) {
        Sleep(INFINITE);
    }
}
