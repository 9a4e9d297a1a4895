#pragma once

#include <cstdint>

// Dialog measures designed at 96 dots per inch, scaled to the screen's resolution. The
// resolutions are read once per process; a later change is not seen.

// At 96 the value is unchanged; at any other resolution it also grows by 6 %.
int32_t ScaleX(int32_t value);
int32_t ScaleY(int32_t value);
