#pragma once

#include "containers/basic_text_list.h"
#include "containers/narrow_text.h"

using NarrowTextList = BasicTextList<NarrowUnits>;

// Set by every NarrowTextList::Sort and read by NarrowTextLess during it.
extern bool narrowSortIgnoreCase;

// The PointerLess of NarrowTextList::Sort: _stricmp order when narrowSortIgnoreCase is set,
// unsigned-byte order otherwise.
bool __cdecl NarrowTextLess(void* a, void* b);
