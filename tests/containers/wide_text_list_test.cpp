/*
 * Exercises a list of wide texts along the lines of the narrow one: sorting, ownership of copies,
 * removal and release. Expected contents are compared through Texts, and release is observed by
 * querying the address of a very large text after its item is gone. Sorting depends on a
 * process-wide flag, wideSortIgnoreCase, a separate variable from the one the narrow list uses.
 */
#include "containers/wide_text_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::vector<std::wstring> Texts(const WideTextList& list) {
    std::vector<std::wstring> texts;
    for (int32_t k = 0; k < list.count; ++k) {
        texts.push_back(list.ItemAt(k)->Text());
    }
    return texts;
}

// A text this long is its own mapping in the heap, which leaves the address space when freed.
const std::wstring bigText(400000, L'q');

// Reserved or free pages both count as released; a failed query does not.
bool IsReleased(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof(info)) == sizeof(info) && info.State != MEM_COMMIT;
}

struct SortCase {
    std::vector<const wchar_t*> input;
    bool ignoreCase;
    std::vector<std::wstring> expected;
};

TEST(WideTextList, SortOrdersByCodeUnitsOrIgnoringCase) {
    // By code unit, 'z' (0x7A) precedes 0xE9, which precedes 0x4E2D. "_b" changes sides with the
    // mode because '_' lies between the upper-case and the lower-case letters.
    const SortCase cases[] = {
        {{L"b", L"A", L"a"}, false, {L"A", L"a", L"b"}},
        {{L"b", L"A", L"aa"}, true, {L"A", L"aa", L"b"}},
        {{L"A", L"_b"}, false, {L"A", L"_b"}},
        {{L"A", L"_b"}, true, {L"_b", L"A"}},
        {{L"\x4E2D", L"\xE9", L"z"}, false, {L"z", L"\xE9", L"\x4E2D"}},
        {{L"abc", L"ab", L"", L"abd"}, false, {L"", L"ab", L"abc", L"abd"}},
        {{L"one"}, true, {L"one"}},
        {{}, false, {}},
    };
    for (const SortCase& c : cases) {
        WideTextList list;
        for (const wchar_t* text : c.input) {
            list.Add(text);
        }
        list.Sort(c.ignoreCase);
        EXPECT_EQ(wideSortIgnoreCase, c.ignoreCase);
        EXPECT_EQ(Texts(list), c.expected);
    }
}

TEST(WideTextList, ComparatorReadsItsOwnFlag) {
    WideText upper(L"B");
    WideText lower(L"a");
    // The tests set the flag before they rely on it, since an earlier sort may have left either
    // value.
    wideSortIgnoreCase = false;
    EXPECT_TRUE(WideTextLess(&upper, &lower));
    EXPECT_FALSE(WideTextLess(&lower, &upper));
    wideSortIgnoreCase = true;
    EXPECT_FALSE(WideTextLess(&upper, &lower));
    EXPECT_TRUE(WideTextLess(&lower, &upper));
    EXPECT_FALSE(WideTextLess(&lower, &lower));
}

TEST(WideTextList, AddInsertAndRemoveKeepOrderAndOwnCopies) {
    WideTextList list;
    WideText mine(L"mine");
    EXPECT_EQ(list.Add(mine), 1);
    EXPECT_EQ(list.Add(bigText.c_str()), 2);
    list.InsertAt(0, WideText(L"first"));
    list.InsertAt(3, WideText(L"end"));
    EXPECT_NE(list.ItemAt(1)->Text(), mine.Text());
    // Four characters, the terminator and one spare unit.
    EXPECT_EQ(list.ItemAt(1)->capacity, 6);

    // The order is now first, mine, the large text, end, so index 2 is the large one. Its address
    // has to be read before the removal.
    const wchar_t* big = list.ItemAt(2)->Text();
    // The count, 4, is the first index past the end.
    list.RemoveAt(list.count);
    list.RemoveAt(-1);
    EXPECT_EQ(list.count, 4);
    list.RemoveAt(2);
    EXPECT_TRUE(IsReleased(big));
    EXPECT_EQ(Texts(list), (std::vector<std::wstring>{L"first", L"mine", L"end"}));
}

TEST(WideTextList, FreeAllAndDestructionReleaseEveryItem) {
    const wchar_t* big = nullptr;
    {
        WideTextList list;
        list.Add(bigText.c_str());
        big = list.ItemAt(0)->Text();
        list.FreeAll();
        EXPECT_TRUE(IsReleased(big));
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.capacity, 0);

        // The list is filled again after FreeAll, so the rest of the block tests the destructor on
        // a reused list.
        list.Add(L"a");
        list.Add(bigText.c_str());
        // Stores a null slot through the base class, which the destructor has to pass over.
        static_cast<PointerArray&>(list).Add(nullptr);
        big = list.ItemAt(1)->Text();
        ASSERT_FALSE(IsReleased(big));
    }
    EXPECT_TRUE(IsReleased(big));
}

} // namespace
