#pragma once

#include <cstddef>

#include "containers/basic_text.h"

// An owned ANSI text: capacity in bytes, Length() + 1 from a raw text; Compare gives -1, 0 or +1
// in unsigned-byte order.
using NarrowText = BasicText<NarrowUnits>;

static_assert(sizeof(NarrowText) == 8, "NarrowText is two 32-bit fields");
static_assert(offsetof(NarrowText, capacity) == 4, "NarrowText is {text, capacity}");
