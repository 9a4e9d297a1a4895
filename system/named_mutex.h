#pragma once

#include <atomic>

#include <windows.h>

#include "system/owned_handle.h"

// A system mutex shared by name between processes. Like the system mutex itself, it is held by a
// thread: IsHeld answers for the calling thread, so threads of one process may share the object.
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
    // True (and held) when the mutex was free at once, or abandoned by an owner that ended
    // without releasing it: the caller owns it then and must release it.
    bool TryWait();
    // Returns the platform's result; 0 when there is no handle.
    BOOL Release();
    bool IsHeld() const { return holder_.load() == GetCurrentThreadId(); }
    bool IsValid() const { return handle_.IsValid(); }

private:
    void NoteWaitResult(DWORD result);

    OwnedHandle handle_;
    // The thread that holds the mutex through this object, 0 for none. Only the holder changes
    // it, so a thread never sees its own id here unless it holds the mutex.
    std::atomic<DWORD> holder_;
};
