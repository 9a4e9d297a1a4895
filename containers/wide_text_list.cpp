/*
 * Holds owned WideText objects through the untyped slots of PointerArray. Texts are cloned on the
 * way in and deleted on removal or in FreeAll, which the destructor runs. Sort stores the case
 * choice in a global and passes WideTextLess to the base sort.
 */
#include "containers/wide_text_list.h"

#include <cwchar>
#include <string.h>

bool wideSortIgnoreCase = false;

WideTextList::~WideTextList() {
    FreeAll();
}

int32_t WideTextList::Add(const WideText& text) {
    WideText* item = new WideText;
    *item = text;
    // Returns the new count, so the added text sits at the result minus one.
    return PointerArray::Add(item);
}

int32_t WideTextList::Add(const wchar_t* text) {
    WideText* item = new WideText;
    *item = text;
    return PointerArray::Add(item);
}

void WideTextList::InsertAt(int32_t index, const WideText& text) {
    WideText* item = new WideText;
    *item = text;
    PointerArray::InsertAt(index, item);
}

void WideTextList::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) {
        return;
    }
    delete ItemAt(index);
    PointerArray::RemoveAt(index);
}

WideText* WideTextList::ItemAt(int32_t index) const {
    return static_cast<WideText*>(items[index]);
}

void WideTextList::FreeAll() {
    // The objects go first, because Clear frees the slots through which they are reached.
    for (int32_t k = 0; k < count; ++k) {
        delete ItemAt(k);
    }
    Clear();
}

void WideTextList::Sort(bool ignoreCase) {
    // Must be set before the base sort starts, since the comparator reads it at each comparison.
    wideSortIgnoreCase = ignoreCase;
    PointerArray::Sort(WideTextLess, 0, count - 1);
}

bool __cdecl WideTextLess(void* a, void* b) {
    const wchar_t* left = static_cast<WideText*>(a)->Text();
    const wchar_t* right = static_cast<WideText*>(b)->Text();
    if (wideSortIgnoreCase) {
        return _wcsicmp(left, right) < 0;
    }
    return std::wcscmp(left, right) < 0;
}
