#pragma once

#include "system/shared_data_block.h"

// The channel through which the plug-in hands the host one failure text: a shared block of
// errorChannelSize bytes holding a NUL-terminated narrow text.
inline constexpr char errorChannelName[] = "SWXSpecificError";
const uint32_t errorChannelSize = 260;

// The process's channel, opened by the library's static initialisation (before any attach
// handler runs) and closed when the library is unloaded.
SharedDataBlock& ErrorChannel();
