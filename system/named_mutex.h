#pragma once

#include <windows.h>

#include "system/owned_handle.h"

// A system mutex shared by name between processes. The held flag belongs to this object, not to
// a thread: one object is used by one thread at a time.
class NamedMutex {
public:
    // Opens or creates the mutex, not initially owned. existed, when given, tells whether another
    // owner had created it already.
    explicit NamedMutex(const char* name, bool* existed = nullptr);
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void Close() { handle_.Reset(); }
    // Waits without time-out; an abandoned mutex is acquired too. Returns the wait result, 0 at
    // once when there is no handle.
    DWORD Wait();
    // True (and held) only when the mutex was free at once.
    bool TryWait();
    // Returns the platform's result; 0 when there is no handle.
    BOOL Release();
    bool IsHeld() const { return held_; }
    bool IsValid() const { return handle_.IsValid(); }

private:
    OwnedHandle handle_;
    bool held_;
};
