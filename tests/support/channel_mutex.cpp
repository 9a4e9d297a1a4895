/*
 * Waits for a named mutex and keeps the outcome in held_, so the destructor releases it only while
 * held; Take and Give must run on one thread.
 */
#include "support/channel_mutex.h"

#include <string>

#include "system/error_channel.h"

ChannelMutex::ChannelMutex()
    : handle_(CreateMutexA(nullptr, FALSE, (std::string("SMutex_") + errorChannelName).c_str())) {}

ChannelMutex::~ChannelMutex() {
    if (held_) {
        Give();
    }
}

bool ChannelMutex::Take() {
    const DWORD result = WaitForSingleObject(handle_.Get(), 60000);
    held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return held_;
}

void ChannelMutex::Give() {
    ReleaseMutex(handle_.Get());
    held_ = false;
}
