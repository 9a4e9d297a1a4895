/*
 * Keeps heap-allocated NarrowText copies behind the untyped slots of PointerArray and owns them.
 * Adding clones the text and stores the pointer; removing deletes the object before the base
 * closes the gap. Sorting hands the case choice to the comparator through a global, since a
 * PointerLess receives two items and nothing else.
 */
#include "containers/narrow_text_list.h"

#include <cstring>
#include <string.h>

bool narrowSortIgnoreCase = false;

NarrowTextList::~NarrowTextList() {
    FreeAll();
}

int32_t NarrowTextList::Add(const NarrowText& text) {
    NarrowText* item = new NarrowText;
    *item = text;
    return PointerArray::Add(item);
}

int32_t NarrowTextList::Add(const char* text) {
    NarrowText* item = new NarrowText;
    *item = text;
    return PointerArray::Add(item);
}

void NarrowTextList::InsertAt(int32_t index, const NarrowText& text) {
    NarrowText* item = new NarrowText;
    *item = text;
    PointerArray::InsertAt(index, item);
}

void NarrowTextList::RemoveAt(int32_t index) {
    // The base checks the range as well, but the delete comes first and would already have read a
    // slot outside the list.
    if (index < 0 || index >= count) {
        return;
    }
    delete ItemAt(index);
    PointerArray::RemoveAt(index);
}

NarrowText* NarrowTextList::ItemAt(int32_t index) const {
    return static_cast<NarrowText*>(items[index]);
}

void NarrowTextList::FreeAll() {
    for (int32_t k = 0; k < count; ++k) {
        delete ItemAt(k);
    }
    Clear();
}

void NarrowTextList::Sort(bool ignoreCase) {
    narrowSortIgnoreCase = ignoreCase;
    // An empty list passes last = -1, which ends the base sort at once.
    PointerArray::Sort(NarrowTextLess, 0, count - 1);
}

bool __cdecl NarrowTextLess(void* a, void* b) {
    const char* left = static_cast<NarrowText*>(a)->Text();
    const char* right = static_cast<NarrowText*>(b)->Text();
    if (narrowSortIgnoreCase) {
        return _stricmp(left, right) < 0;
    }
    return std::strcmp(left, right) < 0;
}
