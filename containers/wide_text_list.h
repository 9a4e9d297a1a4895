#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/pointer_array.h"
#include "containers/wide_text.h"

// A PointerArray whose items are WideText objects the list allocated and owns; handed to
// another module it is a plain PointerArray of owned text pointers. Null items are skipped
// wherever items are released.
struct WideTextList : PointerArray {
    WideTextList() = default;
    ~WideTextList();
    WideTextList(const WideTextList&) = delete;
    WideTextList& operator=(const WideTextList&) = delete;

    // The text is copied into a new item; returns the new count.
    int32_t Add(const WideText& text);
    int32_t Add(const wchar_t* text);
    // index must lie in 0..count.
    void InsertAt(int32_t index, const WideText& text);
    // An index outside the items is ignored.
    void RemoveAt(int32_t index);
    // index is not checked.
    WideText* ItemAt(int32_t index) const;
    // Releases every item and the slot array; the list stays usable.
    void FreeAll();
    // Not stable; reorders the item pointers only. Not reentrant across wide lists: it sets
    // wideSortIgnoreCase, which WideTextLess reads throughout.
    void Sort(bool ignoreCase);
};

static_assert(sizeof(WideTextList) == sizeof(PointerArray), "a text list is a PointerArray");
static_assert(offsetof(WideTextList, growStep) == 0, "a text list is a PointerArray");
static_assert(offsetof(WideTextList, items) == 12, "a text list is a PointerArray");

extern bool wideSortIgnoreCase;

// The PointerLess of WideTextList::Sort: _wcsicmp order when wideSortIgnoreCase is set,
// code-unit order (wcscmp) otherwise.
bool __cdecl WideTextLess(void* a, void* b);
