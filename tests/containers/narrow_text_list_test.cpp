/*
 * Exercises a list of narrow texts through its own calls and the fields it shares with
 * PointerArray. Most tests fill a list, act on it, and compare the copy made by Texts with an
 * expected vector. Release of memory is seen from outside: the address of a very large text is
 * kept, and IsReleased asks the system about it afterwards. The sort mode is the process-wide
 * narrowSortIgnoreCase, which outlasts the list that set it. Refusal for want of memory is tested
 * in a child process, whose report the parent test searches.
 */
#include "containers/narrow_text_list.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/no_memory.h"

namespace {

// Copies the texts out, so the result stays valid when the list changes. Each slot must hold an
// item, because Text is called on it without a null check.
std::vector<std::string> Texts(const NarrowTextList& list) {
    std::vector<std::string> texts;
    for (int32_t k = 0; k < list.count; ++k) {
        texts.push_back(list.ItemAt(k)->Text());
    }
    return texts;
}

// Returns the list it was given, so that a call can follow at once, as in Fill(...).Sort(true).
NarrowTextList& Fill(NarrowTextList& list, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        list.Add(text);
    }
    return list;
}

// A text this long is its own mapping in the heap, which leaves the address space when freed.
const std::string bigText(700000, 'q');

// A failed query counts as not released, because the returned size must match as well. The answer
// means something only while nothing else has taken the address, so tests ask directly after the
// release.
bool IsReleased(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof(info)) == sizeof(info) && info.State != MEM_COMMIT;
}

struct SortCase {
    std::vector<const char*> input;
    bool ignoreCase;
    std::vector<std::string> expected;
};

TEST(NarrowTextList, SortOrdersByBytesOrIgnoringCase) {
    // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61), so "_b" follows "A" by bytes but precedes it
    // when both are compared in lower case. 0xE9 comes after 'z' only as an unsigned byte; as a
    // signed one it would be negative and come first. The case with "aa" avoids equal texts, whose
    // order is not fixed.
    const SortCase cases[] = {
        {{"b", "A", "a"}, false, {"A", "a", "b"}},
        {{"b", "A", "aa"}, true, {"A", "aa", "b"}},
        {{"A", "_b"}, false, {"A", "_b"}},
        {{"A", "_b"}, true, {"_b", "A"}},
        {{"\xE9", "z", "a"}, false, {"a", "z", "\xE9"}},
        {{"abc", "ab", "", "abd"}, false, {"", "ab", "abc", "abd"}},
        {{"one"}, true, {"one"}},
        {{}, false, {}},
    };
    for (const SortCase& c : cases) {
        NarrowTextList list;
        for (const char* text : c.input) {
            list.Add(text);
        }
        list.Sort(c.ignoreCase);
        // The comparator receives just two items, so the mode reaches it through this flag, which
        // keeps its value after the sort.
        EXPECT_EQ(narrowSortIgnoreCase, c.ignoreCase);
        EXPECT_EQ(Texts(list), c.expected);
    }
}

TEST(NarrowTextList, IgnoringCaseKeepsEqualTextsTogetherInSomeOrder) {
    NarrowTextList list;
    Fill(list, {"b", "A", "a"}).Sort(true);
    ASSERT_EQ(list.count, 3);
    EXPECT_STREQ(list.ItemAt(2)->Text(), "b");
    EXPECT_EQ(_stricmp(list.ItemAt(0)->Text(), "a"), 0);
    EXPECT_EQ(_stricmp(list.ItemAt(1)->Text(), "a"), 0);
    // The first two slots equal "a" when case is ignored; that they still differ shows both "A"
    // and "a" survived, not one of them twice.
    EXPECT_STRNE(list.ItemAt(0)->Text(), list.ItemAt(1)->Text());
}

TEST(NarrowTextList, ComparatorReadsTheProcessFlag) {
    NarrowText upper("B");
    NarrowText lower("a");
    // Set by hand, without Sort, to show that the comparator reads the flag at each call. "B"
    // (0x42) precedes "a" (0x61) by bytes and follows it when case is ignored.
    narrowSortIgnoreCase = false;
    EXPECT_TRUE(NarrowTextLess(&upper, &lower));
    EXPECT_FALSE(NarrowTextLess(&lower, &upper));
    narrowSortIgnoreCase = true;
    EXPECT_FALSE(NarrowTextLess(&upper, &lower));
    EXPECT_TRUE(NarrowTextLess(&lower, &upper));
    // An item must not be less than itself, or the order would not be strict.
    EXPECT_FALSE(NarrowTextLess(&lower, &lower));
}

TEST(NarrowTextList, AddAndInsertCopyTheCallersText) {
    NarrowTextList list;
    NarrowText mine("mine");
    // Add returns the new count, not the index of the item.
    EXPECT_EQ(list.Add(mine), 1);
    EXPECT_EQ(list.Add("last"), 2);
    list.InsertAt(0, NarrowText("first"));
    // Index 3 equals the count here, so this appends. The list goes from first, mine, last to
    // first, mine, last, end, and the next insert at 2 moves "last" and "end" up by one.
    list.InsertAt(3, NarrowText("end"));
    list.InsertAt(2, mine);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"first", "mine", "mine", "last", "end"}));
    EXPECT_NE(list.ItemAt(1), &mine);
    EXPECT_NE(list.ItemAt(1)->Text(), mine.Text());
    mine = "changed";
    EXPECT_STREQ(list.ItemAt(1)->Text(), "mine");
    // Four characters and the terminator.
    EXPECT_EQ(list.ItemAt(1)->capacity, 5);
}

TEST(NarrowTextList, RemoveAtReleasesOneItemAndIgnoresOutsideIndexes) {
    NarrowTextList list;
    Fill(list, {bigText.c_str(), "b", "c"});
    const char* first = list.ItemAt(0)->Text();
    // With three items, 3 is the first index past the end and -1 the last one before the start.
    for (int32_t outside : {-1, 3, 100}) {
        list.RemoveAt(outside);
    }
    EXPECT_EQ(list.count, 3);
    EXPECT_FALSE(IsReleased(first));

    list.RemoveAt(0);
    EXPECT_TRUE(IsReleased(first));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "c"}));
    // Removing index 0 moved "c" down from 2 to 1, so index 1 now names it.
    list.RemoveAt(1);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b"}));
}

TEST(NarrowTextList, FreeAllReleasesItemsAndLeavesAUsableList) {
    NarrowTextList list;
    Fill(list, {"a", bigText.c_str(), "c"});
    // The cast reaches the base class's Add, which stores the pointer itself. The null slot it
    // leaves has to be passed over when the items are released.
    static_cast<PointerArray&>(list).Add(nullptr);
    const char* big = list.ItemAt(1)->Text();
    list.FreeAll();
    EXPECT_TRUE(IsReleased(big));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.items, nullptr);

    // FreeAll dropped the slots too, so this add starts from none and gets the first eight again.
    Fill(list, {"again"});
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.capacity, 8);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"again"}));
}

TEST(NarrowTextList, DestroyingAListReleasesItsItems) {
    // Declared outside the block so that the address can still be queried after the list is gone.
    const char* big = nullptr;
    {
        NarrowTextList list;
        Fill(list, {"a", bigText.c_str()});
        static_cast<PointerArray&>(list).Add(nullptr);
        big = list.ItemAt(1)->Text();
        // Shows that the address was in use while the list lived, so the later check can be put
        // down to the destructor.
        ASSERT_FALSE(IsReleased(big));
    }
    EXPECT_TRUE(IsReleased(big));
}

// A list without memory for the copy of a text refuses the add and holds what it held: no item
// with a refused buffer, and no slot for it.
TEST(NarrowTextListWithoutMemory, AddsRefuseAndLeaveTheListAsItWas) {
    const ChildResult child = RunSuiteWithoutMemory("NarrowTextListWithoutMemoryChild");
    EXPECT_EQ(0u, child.exitCode) << child.output;
    // The exit code is not enough: a child that skipped its test would also end with 0. The line
    // shows that the three calls ran, each returned 0, and "a" and "b" stayed.
    EXPECT_NE(std::string::npos,
              child.output.find("no memory: add 0, add raw 0, insert 0, count 2, a b\n"))
        << child.output;
}

// Runs only in the child started above; nothing after TakeAllMemory may need memory.
TEST(NarrowTextListWithoutMemoryChild, Adds) {
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    NarrowTextList list;
    // Two items leave free slots among the first eight, so what gets refused below is the copy of
    // the text, not the growth of the array.
    Fill(list, {"a", "b"});
    const NarrowText text(bigText.c_str());
    // Room for an item but not for its text, given back once all else is taken (by an assignment
    // that cannot grow): each refused add releases its item, which leaves the room for the next.
    NarrowText itemRoom("1234567");
    // With memory left over a refusal would prove nothing, so the child ends with a line that the
    // parent does not accept.
    if (!TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    itemRoom = text;
    const int32_t added = list.Add(text);
    const int32_t addedRaw = list.Add(text.Text());
    const bool inserted = list.InsertAt(1, text);
    // A buffer on the stack, since a std::string might need the heap. The "-" below stands for a
    // missing item, so a wrong count shows in the report instead of causing a read past the end.
    char report[128];
    std::snprintf(report, sizeof report,
                  "no memory: add %d, add raw %d, insert %d, count %d, %s %s\n",
                  static_cast<int>(added), static_cast<int>(addedRaw), inserted ? 1 : 0,
                  static_cast<int>(list.count), list.count > 0 ? list.ItemAt(0)->Text() : "-",
                  list.count > 1 ? list.ItemAt(1)->Text() : "-");
    EndChildWithReport(report);
}

} // namespace
