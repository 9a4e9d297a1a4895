#pragma once

#include "system/shared_data_block.h"

// The channel through which the plug-in hands the host one failure text: a shared block of
// errorChannelSize bytes holding a NUL-terminated narrow text.
inline constexpr char errorChannelName[] = "SWXSpecificError";
const uint32_t errorChannelSize = 260;

// The process's channel, opened by the library's static initialisation (before any attach
// handler runs) and closed when the library is unloaded.
SharedDataBlock& ErrorChannel();

// Formats a message about a file into a buffer of the channel's size, zero-filled after the text.
// format takes the path and then state, both as %s. When the text would not fit, the middle of
// the path gives way to "...": its start, the file name and the rest of the message (the reason
// and the file's state) reach the host. Only a file name too long for what is left loses its
// own middle.
void FormatFileMessage(char (&message)[errorChannelSize], const char* format, const char* path,
                       const char* state);
