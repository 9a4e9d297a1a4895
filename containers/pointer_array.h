#pragma once

#include <cstddef>
#include <cstdint>

// Comparator for PointerArray::Sort: true when a must come before b (false for equal items).
typedef bool(__cdecl* PointerLess)(void* a, void* b);

// Growable array of untyped 32-bit items. Its layout is shared with the input codecs, which grow
// and free the same slot arrays, so the slots come from the process's one C runtime (malloc/free).
// The array owns its slot array, never what the items point to.
struct PointerArray {
    int32_t growStep;
    int32_t capacity;
    int32_t count;
    void** items;

    PointerArray();
    ~PointerArray();
    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    // The new count; 0 when the process has no memory for a larger slot array, which leaves the
    // array as it was.
    int32_t Add(void* item);
    // False, and the array as it was, when it has to grow and there is no memory for it.
    bool InsertAt(int32_t index, void* item);
    void RemoveAt(int32_t index);
    void Clear();
    void Sort(PointerLess less, int32_t first, int32_t last);
};

static_assert(sizeof(void*) == 4, "the codec interface is 32-bit");
static_assert(sizeof(PointerArray) == 16, "PointerArray layout is shared with codecs");
static_assert(offsetof(PointerArray, growStep) == 0, "PointerArray layout is shared with codecs");
static_assert(offsetof(PointerArray, capacity) == 4, "PointerArray layout is shared with codecs");
static_assert(offsetof(PointerArray, count) == 8, "PointerArray layout is shared with codecs");
static_assert(offsetof(PointerArray, items) == 12, "PointerArray layout is shared with codecs");
