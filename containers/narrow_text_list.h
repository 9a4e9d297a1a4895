#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/narrow_text.h"
#include "containers/pointer_array.h"

// A PointerArray whose items are NarrowText objects the list allocated and owns; handed to
// another module it is a plain PointerArray of owned text pointers. Null items are skipped
// wherever items are released.
struct NarrowTextList : PointerArray {
    NarrowTextList() = default;
    ~NarrowTextList();
    NarrowTextList(const NarrowTextList&) = delete;
    NarrowTextList& operator=(const NarrowTextList&) = delete;

    // The text is copied into a new item; returns the new count.
    int32_t Add(const NarrowText& text);
    int32_t Add(const char* text);
    // index must lie in 0..count.
    void InsertAt(int32_t index, const NarrowText& text);
    // An index outside the items is ignored.
    void RemoveAt(int32_t index);
    // index is not checked.
    NarrowText* ItemAt(int32_t index) const;
    // Releases every item and the slot array; the list stays usable.
    void FreeAll();
    // Not stable; reorders the item pointers only. Not reentrant across narrow lists: it sets
    // narrowSortIgnoreCase, which NarrowTextLess reads throughout.
    void Sort(bool ignoreCase);
};

static_assert(sizeof(NarrowTextList) == sizeof(PointerArray), "a text list is a PointerArray");
static_assert(offsetof(NarrowTextList, growStep) == 0, "a text list is a PointerArray");
static_assert(offsetof(NarrowTextList, items) == 12, "a text list is a PointerArray");

extern bool narrowSortIgnoreCase;

// The PointerLess of NarrowTextList::Sort: _stricmp order when narrowSortIgnoreCase is set,
// unsigned-byte order otherwise.
bool __cdecl NarrowTextLess(void* a, void* b);
