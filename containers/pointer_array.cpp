/*
 * Stores untyped pointers in a malloc'd slot array that grows by growStep slots when it is full.
 * InsertAt gets its room from Add and then shifts the items; Clear, which the destructor also
 * runs, releases the slots and leaves the array ready to be filled again. Sort reorders the
 * pointers in place with the caller's comparator.
 */
#include "containers/pointer_array.h"

#include <cstdlib>
#include <cstring>

PointerArray::PointerArray() : growStep(8), capacity(0), count(0), items(nullptr) {}

PointerArray::~PointerArray() {
    Clear();
}

int32_t PointerArray::Add(void* item) {
    if (items == nullptr || count == capacity) {
        // Linear growth: codecs that append to our lists expect exactly this behaviour.
        void** grown = static_cast<void**>(std::malloc((capacity + growStep) * sizeof(void*)));
        if (grown == nullptr) {
            return 0;
        }
        if (items != nullptr) {
            std::memcpy(grown, items, capacity * sizeof(void*));
            std::free(items);
        }
        capacity += growStep;
        items = grown;
    }
    items[count] = item;
    // The new item's index is one less than this count. A successful Add returns at least 1, which
    // leaves 0 free to mean failure.
    return ++count;
}

bool PointerArray::InsertAt(int32_t index, void* item) {
    if (Add(nullptr) == 0) {
        return false;
    }
    // Moves from the end down, so that no item is overwritten before it has been copied: x put at
    // 1 in a, b, c gives a, x, b, c.
    for (int32_t k = count - 1; k > index; --k) {
        items[k] = items[k - 1];
    }
    items[index] = item;
    return true;
}

void PointerArray::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) {
        return;
    }
    for (int32_t k = index; k < count - 1; ++k) {
        items[k] = items[k + 1];
    }
    --count;
}

void PointerArray::Clear() {
    if (items != nullptr) {
        std::free(items);
        items = nullptr;
    }
    count = 0;
    capacity = 0;
}

void PointerArray::Sort(PointerLess less, int32_t first, int32_t last) {
    // Hoare partition around the middle item's value; recursion on the left part, iteration on
    // the right. The comparator is asked before each bound test, so no scan leaves first..last.
    while (first < last) {
        // The pointer itself is kept, not its index, because the swaps may move it to another
        // slot.
        void* const pivot = items[(first + last) / 2];
        int32_t i = first;
        int32_t j = last;
        do {
            while (less(items[i], pivot)) {
                if (i >= last) {
                    break;
                }
                ++i;
            }
            while (less(pivot, items[j])) {
                if (j <= first) {
                    break;
                }
                --j;
            }
            // Both indexes step even when they meet, or the loop would not end at i == j. For 3,
            // 1, 2 the pivot is 1; the first swap gives 1, 3, 2 with i = 1 and j = 0, and the
            // right part 3, 2 is sorted next.
            if (i <= j) {
                void* swapped = items[i];
                items[i] = items[j];
                items[j] = swapped;
                ++i;
                --j;
            }
        } while (i <= j);
        if (first < j) {
            Sort(less, first, j);
        }
        if (i >= last) {
            return;
        }
        first = i;
    }
}
