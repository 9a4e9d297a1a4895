#pragma once

#include <cstddef>

#include "containers/basic_text.h"

// An owned UTF-16 text: capacity in wide characters, with one spare beyond the terminator
// (Length() + 2 from a raw text); Compare gives wcscmp's result.
using WideText = BasicText<WideUnits>;

static_assert(sizeof(WideText) == 8, "WideText is two 32-bit fields");
static_assert(offsetof(WideText, capacity) == 4, "WideText is {text, capacity}");
