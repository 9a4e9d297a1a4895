#include "containers/narrow_text.h"
#include "containers/wide_text.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/no_memory.h"

namespace {

// Appends "name: value, capacity N;" where value is "null", "empty", "kept" (equal to kept) or
// "other".
template <typename Text>
int Describe(char* at, std::size_t room, const char* name, const Text& value,
             const typename Text::Unit* kept) {
    const char* held = value.Text() == nullptr ? "null"
                       : value == kept         ? "kept"
                       : value.Length() == 0   ? "empty"
                                               : "other";
    return std::snprintf(at, room, " %s: %s, capacity %d;", name, held,
                         static_cast<int>(value.capacity));
}

// Every way a value gets a buffer, once the process has none to give: shortText fits in roomy,
// longText fits in nothing made after the memory went.
template <typename Text>
int WithoutMemoryCases(char* at, std::size_t room, const typename Text::Unit* shortText,
                       const typename Text::Unit* longText) {
    Text shortValue(shortText);
    const Text longValue(longText);
    Text roomy(longText);
    Text grownFromRaw(shortText);
    if (!TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    Text fresh;
    const Text fromRaw(shortText);
    const Text copy(longValue);
    const Text sum = shortValue + longValue;
    shortValue = longValue;
    grownFromRaw = longText;
    roomy = shortText;
    const Text* const cases[] = {&fresh, &fromRaw, &copy, &sum, &shortValue, &grownFromRaw};
    const char* const names[] = {"default",         "raw",           "copy", "sum",
                                 "grown from text", "grown from raw"};
    int used = 0;
    for (std::size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        used += Describe(at + used, room - used, names[k], *cases[k], shortText);
    }
    used += Describe(at + used, room - used, "fits", roomy, shortText);
    // From what the refused assignments released.
    fresh = shortText;
    return used + Describe(at + used, room - used, "refilled", fresh, shortText);
}

// Without memory a text is the empty text with capacity 0, never a write through a refused
// block; an assignment that has to grow gives the same, one that fits still works, and a value
// left empty takes the next assignment that finds memory. Each family in a child of its own.
TEST(BasicTextWithoutMemory, ValuesAreEmptyRatherThanCrash) {
    const std::string lost = " default: empty, capacity 0; raw: empty, capacity 0; copy: empty, "
                             "capacity 0; sum: empty, capacity 0; grown from text: empty, "
                             "capacity 0; grown from raw: empty, capacity 0;";
    const struct {
        const char* suite;
        std::string report;
    } families[] = {
        {"NarrowTextWithoutMemoryChild",
         "narrow:" + lost + " fits: kept, capacity 37; refilled: kept, capacity 4;\n"},
        {"WideTextWithoutMemoryChild",
         "wide:" + lost + " fits: kept, capacity 38; refilled: kept, capacity 5;\n"},
    };
    for (const auto& family : families) {
        const ChildResult child = RunSuiteWithoutMemory(family.suite);
        EXPECT_EQ(0u, child.exitCode) << family.suite << ": " << child.output;
        EXPECT_NE(std::string::npos, child.output.find(family.report)) << child.output;
    }
}

// Run only in the children started above; nothing after TakeAllMemory may need memory.
TEST(NarrowTextWithoutMemoryChild, Cases) {
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    char report[512];
    int used = std::snprintf(report, sizeof report, "narrow:");
    used += WithoutMemoryCases<NarrowText>(report + used, sizeof report - used, "abc",
                                           "abcdefghijklmnopqrstuvwxyz0123456789");
    std::snprintf(report + used, sizeof report - used, "\n");
    EndChildWithReport(report);
}

TEST(WideTextWithoutMemoryChild, Cases) {
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    char report[512];
    int used = std::snprintf(report, sizeof report, "wide:");
    used += WithoutMemoryCases<WideText>(report + used, sizeof report - used, L"abc",
                                         L"abcdefghijklmnopqrstuvwxyz0123456789");
    std::snprintf(report + used, sizeof report - used, "\n");
    EndChildWithReport(report);
}

} // namespace
