/*
 * Exercises a growing array of untyped pointers: growth in steps, insertion, removal, clearing and
 * sorting with a caller's comparator. Small integers cast to pointers serve as items, and Items
 * turns them back into numbers for comparison. Sorting is checked in three ways: by the exact
 * comparisons made, by items placed against an inaccessible page, and by agreement with std::sort.
 * Growth without memory is tried in a child process, whose report the parent test searches.
 */
#include "containers/pointer_array.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"
#include "support/no_memory.h"

namespace {

// The number itself becomes the pointer value, and nothing here dereferences it. Item(0) is
// therefore a null pointer, which the tests store like other items.
void* Item(intptr_t value) {
    return reinterpret_cast<void*>(value);
}
intptr_t Value(void* item) {
    return reinterpret_cast<intptr_t>(item);
}

std::vector<intptr_t> Items(const PointerArray& array) {
    std::vector<intptr_t> values;
    for (int32_t k = 0; k < array.count; ++k) {
        values.push_back(Value(array.items[k]));
    }
    return values;
}

void Fill(PointerArray& array, std::initializer_list<intptr_t> values) {
    for (intptr_t v : values) {
        array.Add(Item(v));
    }
}

bool __cdecl NumericLess(void* a, void* b) {
    return Value(a) < Value(b);
}
// Breaks the rules of an order on purpose: each item is less than each other one and than itself.
// A scan that relied on the comparator alone to stop it would run out of the range.
bool __cdecl AlwaysTrue(void*, void*) {
    return true;
}
// Makes all items look equal, the opposite extreme.
bool __cdecl AlwaysFalse(void*, void*) {
    return false;
}

// Global because a comparator has no parameter for context. A test must clear it before sorting,
// or calls from an earlier test remain.
std::vector<std::pair<intptr_t, intptr_t>> recordedCalls;
bool __cdecl RecordingLess(void* a, void* b) {
    recordedCalls.emplace_back(Value(a), Value(b));
    return Value(a) < Value(b);
}

// Runs Sort over items placed hard against an inaccessible page on one side.
void SortAgainstGuard(PointerLess less, int count, bool guardAfter) {
    GuardedBuffer memory(count * sizeof(void*), guardAfter);
    void** slots = static_cast<void**>(memory.data());
    for (int k = 0; k < count; ++k) {
        // Descending numbers, such as 3, 2, 1 for a count of 3, so that NumericLess has to move
        // items.
        slots[k] = Item(count - k);
    }
    PointerArray array;
    // The array borrows slots it did not allocate, so its three fields are set by hand and must
    // agree with each other.
    array.items = slots;
    array.capacity = count;
    array.count = count;
    // Both bounds are inclusive, hence count - 1.
    array.Sort(less, 0, count - 1);
    array.items = nullptr; // the slots belong to the guarded buffer
    array.capacity = 0;
    array.count = 0;
}

} // namespace

TEST(PointerArray, NewArrayIsEmptyWithoutSlots) {
    PointerArray array;
    EXPECT_EQ(array.growStep, 8);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.count, 0);
    // Slots are allocated by the first add, not by the constructor.
    EXPECT_EQ(array.items, nullptr);
}

TEST(PointerArray, GrowsEightSlotsAtATimeKeepingItems) {
    PointerArray array;
    EXPECT_EQ(array.Add(Item(100)), 1);
    EXPECT_EQ(array.capacity, 8);
    // Seven more adds fill the first eight slots without growth. The ninth item brings the
    // capacity to 16 and the seventeenth to 24.
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(array.Add(Item(100 + k)), k + 1);
    }
    EXPECT_EQ(array.capacity, 8);
    EXPECT_EQ(array.Add(Item(108)), 9);
    EXPECT_EQ(array.capacity, 16);
    for (int k = 9; k < 17; ++k) {
        array.Add(Item(100 + k));
    }
    EXPECT_EQ(array.capacity, 24);
    std::vector<intptr_t> expected;
    for (int k = 0; k < 17; ++k) {
        expected.push_back(100 + k);
    }
    EXPECT_EQ(Items(array), expected);
}

TEST(PointerArray, InsertAtEdgesAndMiddle) {
    struct Case {
        int32_t index;
        std::vector<intptr_t> expected;
    };
    // Index 2 equals the count, the highest place an insert can name here, and appends.
    const Case cases[] = {{0, {9, 1, 2}}, {1, {1, 9, 2}}, {2, {1, 2, 9}}};
    for (const Case& c : cases) {
        PointerArray array;
        Fill(array, {1, 2});
        array.InsertAt(c.index, Item(9));
        EXPECT_EQ(Items(array), c.expected) << "index " << c.index;
        EXPECT_EQ(array.capacity, 8);
    }
}

TEST(PointerArray, InsertAtOnFullArrayGrowsFirst) {
    PointerArray array;
    Fill(array, {1, 2, 3, 4, 5, 6, 7, 8});
    // All eight slots are taken, so the array has to grow before the items move up; otherwise item
    // 8 would be written past the last slot.
    array.InsertAt(0, Item(0));
    EXPECT_EQ(array.capacity, 16);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PointerArray, InsertIntoEmptyArray) {
    PointerArray array;
    array.InsertAt(0, Item(5));
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{5}));
    EXPECT_EQ(array.capacity, 8);
}

TEST(PointerArray, RemoveAtKeepsOrderAndIgnoresOutOfRange) {
    PointerArray array;
    Fill(array, {1, 2, 3});
    // The nearest indexes outside 0..2 on either side; both calls must leave the items alone.
    array.RemoveAt(-1);
    array.RemoveAt(3);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{1, 2, 3}));
    array.RemoveAt(0);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{2, 3}));
    EXPECT_EQ(array.capacity, 8);
    array.RemoveAt(1);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{2}));
    array.RemoveAt(0);
    EXPECT_EQ(array.count, 0);
    // Removal keeps the slots even when no item is left; Clear, tested next, gives them up.
    EXPECT_NE(array.items, nullptr);
}

TEST(PointerArray, ClearReleasesSlotsAndRefills) {
    PointerArray array;
    Fill(array, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    array.Clear();
    // The step must survive Clear, because the next add grows by it.
    EXPECT_EQ(array.growStep, 8);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.Add(Item(7)), 1);
    EXPECT_EQ(array.capacity, 8);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{7}));
}

TEST(PointerArray, SortOfThreeFollowsThePartitionSteps) {
    PointerArray array;
    Fill(array, {3, 1, 2});
    recordedCalls.clear();
    array.Sort(RecordingLess, 0, 2);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{1, 2, 3}));
    // Pivot 1: 3 and 1 swap; then the right part 1..2 with pivot 3: 3 and 2 swap.
    const std::vector<std::pair<intptr_t, intptr_t>> expected = {
        {3, 1}, {1, 2}, {1, 1}, {3, 3}, {3, 2}};
    // Scans from the left pass the item first, scans from the right the pivot first. In 3, 1, 2
    // the left scan stops at once on (3,1); the right one passes 2 with (1,2) and stops on the
    // pivot with (1,1). The swap gives 1, 3, 2, and the part 3, 2 is handled likewise by (3,3) and
    // (3,2). A change in the choice of pivot or in the scans shows up here even if the result is
    // still sorted.
    EXPECT_EQ(recordedCalls, expected);
}

TEST(PointerArray, SortOfEmptyOrSingleArrayNeverCompares) {
    PointerArray array;
    recordedCalls.clear();
    // A last index of -1 is what count - 1 gives for an empty array, so Sort has to accept it.
    array.Sort(RecordingLess, 0, -1);
    Fill(array, {4});
    array.Sort(RecordingLess, 0, 0);
    EXPECT_TRUE(recordedCalls.empty());
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{4}));
}

TEST(PointerArray, DegenerateComparatorsStayInsideTheRange) {
    // A read outside first..last would touch the inaccessible page and end the test program.
    for (int count : {1, 2, 3, 7, 64, 1000}) {
        // Each run guards one side only, so both are needed to catch a scan that leaves the range
        // upwards or downwards. The resulting order is not checked, since two of the comparators
        // define none.
        for (bool guardAfter : {true, false}) {
            SortAgainstGuard(AlwaysTrue, count, guardAfter);
            SortAgainstGuard(AlwaysFalse, count, guardAfter);
            SortAgainstGuard(NumericLess, count, guardAfter);
        }
    }
}

TEST(PointerArray, SortsSubrangeOnly) {
    PointerArray array;
    // The outer 9 and 0 are out of order on purpose: a sort that touched index 0 or 4 would move
    // them.
    Fill(array, {9, 5, 4, 3, 0});
    array.Sort(NumericLess, 1, 3);
    EXPECT_EQ(Items(array), (std::vector<intptr_t>{9, 3, 4, 5, 0}));
}

TEST(PointerArray, RandomSortsAgreeWithStdSort) {
    // A fixed seed, so that a failing size and round come up again on the next run.
    std::mt19937 random(12345);
    // Each size up to 40, then steps of 37: 77, 114 and so on to 299.
    for (int size = 0; size <= 300; size += (size < 40 ? 1 : 37)) {
        for (int round = 0; round < 5; ++round) {
            // The first round draws from 0 to 3 only, which makes many duplicates. Equal numbers
            // cannot be told apart, so the result must match std::sort although equal items may
            // change places.
            std::uniform_int_distribution<int> value(0, round == 0 ? 3 : 1000000);
            PointerArray array;
            std::vector<intptr_t> model;
            for (int k = 0; k < size; ++k) {
                model.push_back(value(random));
                array.Add(Item(model.back()));
            }
            array.Sort(NumericLess, 0, array.count - 1);
            std::sort(model.begin(), model.end());
            ASSERT_EQ(Items(array), model) << "size " << size << " round " << round;
        }
    }
}

// A full array that cannot grow for want of memory is left as it was, and says so.
TEST(PointerArrayWithoutMemory, AddAndInsertAtRefuseAndLeaveTheArrayAsItWas) {
    // The child test skips itself in an ordinary run, so this one starts it by its suite name and
    // checks what it reports.
    const ChildResult child = RunSuiteWithoutMemory("PointerArrayWithoutMemoryChild");
    EXPECT_EQ(0u, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos,
              child.output.find("no memory: add 0, insert 0, count 8, capacity 8, items 1..8\n"))
        << child.output;
}

// Runs only in the child started above; nothing after TakeAllMemory may need memory.
TEST(PointerArrayWithoutMemoryChild, AddAndInsertAt) {
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    PointerArray array;
    // Fills all eight slots, so that the next add or insert must allocate.
    Fill(array, {1, 2, 3, 4, 5, 6, 7, 8});
    if (!TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    const int32_t added = array.Add(Item(9));
    const bool inserted = array.InsertAt(0, Item(0));
    bool itemsKept = true;
    for (int32_t k = 0; k < array.count; ++k) {
        // Slot k must still hold k + 1. An insert at 0 that moved the items before finding out
        // that it could not grow would be caught here.
        itemsKept = itemsKept && Value(array.items[k]) == k + 1;
    }
    char report[128];
    std::snprintf(report, sizeof report,
                  "no memory: add %d, insert %d, count %d, capacity %d, %s\n",
                  static_cast<int>(added), inserted ? 1 : 0, static_cast<int>(array.count),
                  static_cast<int>(array.capacity), itemsKept ? "items 1..8" : "items changed");
    EndChildWithReport(report);
}
