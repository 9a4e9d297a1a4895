#pragma once

#include "containers/basic_text_list.h"
#include "containers/wide_text.h"

using WideTextList = BasicTextList<WideUnits>;

// Set by every WideTextList::Sort and read by WideTextLess during it.
extern bool wideSortIgnoreCase;

// The PointerLess of WideTextList::Sort: _wcsicmp order when wideSortIgnoreCase is set,
// code-unit order (wcscmp) otherwise.
bool __cdecl WideTextLess(void* a, void* b);
