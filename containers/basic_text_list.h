#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/basic_text.h"
#include "containers/pointer_array.h"

// A PointerArray whose items are texts of one family that the list allocated (with the C runtime's
// malloc) and owns; handed to another module it is a plain PointerArray of owned text pointers.
// Null items are skipped wherever items are released.
template <typename Units> struct BasicTextList : PointerArray {
    using Text = BasicText<Units>;
    using Unit = typename Units::Unit;

    BasicTextList() = default;
    ~BasicTextList();
    BasicTextList(const BasicTextList&) = delete;
    BasicTextList& operator=(const BasicTextList&) = delete;

    // The text is copied into a new item; returns the new count, or 0 and the list as it was
    // when the process has no memory for the copy or for a larger slot array.
    int32_t Add(const Text& text);
    int32_t Add(const Unit* text);
    // index must lie in 0..count. False, and the list as it was, without memory as Add.
    bool InsertAt(int32_t index, const Text& text);
    // An index outside the items is ignored.
    void RemoveAt(int32_t index);
    // index is not checked.
    Text* ItemAt(int32_t index) const { return static_cast<Text*>(items[index]); }
    // Releases every item and the slot array; the list stays usable.
    void FreeAll();
    // Not stable; reorders the item pointers only. Not reentrant across lists of one family: it
    // sets the family's sort flag, which the family's comparator reads throughout.
    void Sort(bool ignoreCase);

    // The family's process-wide sort flag (narrowSortIgnoreCase, wideSortIgnoreCase).
    static bool& sortIgnoreCase;
    // The PointerLess of Sort: case-folded order when the flag is set, Compare's order otherwise.
    static bool __cdecl Less(void* a, void* b);
};

static_assert(sizeof(BasicTextList<NarrowUnits>) == sizeof(PointerArray),
              "a text list is a PointerArray");
static_assert(offsetof(BasicTextList<NarrowUnits>, growStep) == 0, "a text list is a PointerArray");
static_assert(offsetof(BasicTextList<NarrowUnits>, items) == 12, "a text list is a PointerArray");
static_assert(sizeof(BasicTextList<WideUnits>) == sizeof(PointerArray),
              "a text list is a PointerArray");

extern template struct BasicTextList<NarrowUnits>;
extern template struct BasicTextList<WideUnits>;
