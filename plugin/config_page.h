#pragma once

#include <cstdint>

#include <windows.h>

// Shows the configuration page as a child of the host's window; non-zero when it was placed.
int32_t ShowConfigPage(HWND parent);
