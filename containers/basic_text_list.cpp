#include "containers/basic_text_list.h"

#include <cstdlib>
#include <new>

#include "containers/narrow_text_list.h"
#include "containers/wide_text_list.h"

namespace {
// Items come from the C runtime as the slot arrays do: on a refusal even the nothrow operator new
// throws and catches inside, which ends a process that has no memory left.
template <typename Text> void DeleteItem(Text* item) {
    if (item != nullptr) {
        item->~Text();
        std::free(item);
    }
}

// Null when the process has no memory for the item or its copy of the text.
template <typename Text, typename Source> Text* NewItem(const Source& source) {
    void* block = std::malloc(sizeof(Text));
    if (block == nullptr) {
        return nullptr;
    }
    Text* item = new (block) Text(source);
    if (item->WithoutMemory()) {
        DeleteItem(item);
        return nullptr;
    }
    return item;
}

// A text the array has no slot for goes again at once: the list owns only what it holds.
template <typename Text> int32_t AddOrDelete(PointerArray& array, Text* item) {
    if (item == nullptr) {
        return 0;
    }
    const int32_t added = array.PointerArray::Add(item);
    if (added == 0) {
        DeleteItem(item);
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
    return AddOrDelete(*this, NewItem<Text>(text));
}

template <typename Units> int32_t BasicTextList<Units>::Add(const Unit* text) {
    return AddOrDelete(*this, NewItem<Text>(text));
}

template <typename Units> bool BasicTextList<Units>::InsertAt(int32_t index, const Text& text) {
    Text* item = NewItem<Text>(text);
    if (item == nullptr) {
        return false;
    }
    if (!PointerArray::InsertAt(index, item)) {
        DeleteItem(item);
        return false;
    }
    return true;
}

template <typename Units> void BasicTextList<Units>::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) {
        return;
    }
    DeleteItem(ItemAt(index));
    PointerArray::RemoveAt(index);
}

template <typename Units> void BasicTextList<Units>::FreeAll() {
    for (int32_t k = 0; k < count; ++k) {
        DeleteItem(ItemAt(k));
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
