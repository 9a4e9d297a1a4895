#pragma once

#include <windows.h>

#include "system/owned_handle.h"

// The mutex of the error channel, held by this thread for a test: through it the test stops the
// plug-in before its message, or comes between the plug-in and the host.
class ChannelMutex {
public:
    ChannelMutex();
    // At most a minute; an owner that ended without letting go counts as gone.
    bool Take() const;
    void Give() const;

private:
    OwnedHandle handle_;
};
