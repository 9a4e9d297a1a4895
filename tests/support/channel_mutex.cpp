#include "support/channel_mutex.h"

#include <string>

#include "system/error_channel.h"

ChannelMutex::ChannelMutex()
    : handle_(CreateMutexA(nullptr, FALSE, (std::string("SMutex_") + errorChannelName).c_str())) {}

bool ChannelMutex::Take() const {
    const DWORD result = WaitForSingleObject(handle_.Get(), 60000);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void ChannelMutex::Give() const {
    ReleaseMutex(handle_.Get());
}
