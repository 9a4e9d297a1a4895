#pragma once

#include <windows.h>

#include "system/owned_handle.h"

// The mutex of the error channel, held by this thread for a test: through it the test stops the
// plug-in before its message, or comes between the plug-in and the host. A test that ends early
// lets go of it, or the mutex would stay with the thread, and every later message would wait.
class ChannelMutex {
public:
    ChannelMutex();
    ~ChannelMutex();
    ChannelMutex(const ChannelMutex&) = delete;
    ChannelMutex& operator=(const ChannelMutex&) = delete;

    // At most a minute; an owner that ended without letting go counts as gone.
    bool Take();
    void Give();

private:
    OwnedHandle handle_;
    bool held_ = false;
};
