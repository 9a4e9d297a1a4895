#include "containers/basic_text_list.h"

#include "containers/narrow_text_list.h"
#include "containers/wide_text_list.h"

namespace {
// A text the array has no slot for goes again at once: the list owns only what it holds.
template <typename Text> int32_t AddOrDelete(PointerArray& array, Text* item) {
    const int32_t added = array.PointerArray::Add(item);
    if (added == 0) {
        delete item;
    }
    return added;
}
} // namespace

bool narrowSortIgnoreCase = false;
bool wideSortIgnoreCase = false;

template <> bool& BasicTextList<NarrowUnits>::sortIgnoreCase = narrowSortIgnoreCase;
template <> bool& BasicTextList<WideUnits>::sortIgnoreCase = wideSortIgnoreCase;

template <typename Units> BasicTextList<Units>::~BasicTextList() {
    FreeAll();
}

template <typename Units> int32_t BasicTextList<Units>::Add(const Text& text) {
    Text* item = new Text;
    *item = text;
    return AddOrDelete(*this, item);
}

template <typename Units> int32_t BasicTextList<Units>::Add(const Unit* text) {
    Text* item = new Text;
    *item = text;
    return AddOrDelete(*this, item);
}

template <typename Units> void BasicTextList<Units>::InsertAt(int32_t index, const Text& text) {
    Text* item = new Text;
    *item = text;
    if (!PointerArray::InsertAt(index, item)) {
        delete item;
    }
}

template <typename Units> void BasicTextList<Units>::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) {
        return;
    }
    delete ItemAt(index);
    PointerArray::RemoveAt(index);
}

template <typename Units> void BasicTextList<Units>::FreeAll() {
    for (int32_t k = 0; k < count; ++k) {
        delete ItemAt(k);
    }
    Clear();
}

template <typename Units> void BasicTextList<Units>::Sort(bool ignoreCase) {
    sortIgnoreCase = ignoreCase;
    PointerArray::Sort(Less, 0, count - 1);
}

template <typename Units> bool __cdecl BasicTextList<Units>::Less(void* a, void* b) {
    const Unit* left = static_cast<Text*>(a)->Text();
    const Unit* right = static_cast<Text*>(b)->Text();
    if (sortIgnoreCase) {
        return Units::CompareIgnoringCase(left, right) < 0;
    }
    return Units::Compare(left, right) < 0;
}

template struct BasicTextList<NarrowUnits>;
template struct BasicTextList<WideUnits>;

bool __cdecl NarrowTextLess(void* a, void* b) {
    return NarrowTextList::Less(a, b);
}

bool __cdecl WideTextLess(void* a, void* b) {
    return WideTextList::Less(a, b);
}
