#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

// 0 updates the tags of each file ("Update ID Tags"); any other value removes them all ("Remove
// All ID Tags"). Read from the settings key at every process and thread attach, which may
// happen while tag jobs run on other threads: atomic, and each job reads it once.
extern std::atomic<uint32_t> TagMode;
// The plug-in's own module, recorded at attach; its resources are found through it.
extern std::atomic<HINSTANCE> moduleInstance;

extern const char* const tagModeValueName;

// Records the module and reads TagMode from the settings key (0 when missing).
void LoadTagMode(HINSTANCE instance);
