#include "system/named_mutex.h"

NamedMutex::NamedMutex(const char* name, bool* existed) : holder_(0) {
    handle_.Reset(CreateMutexA(nullptr, FALSE, name));
    const DWORD error = GetLastError();
    if (existed != nullptr) {
        *existed = error == ERROR_ALREADY_EXISTS;
    }
}

void NamedMutex::NoteWaitResult(DWORD result) {
    // An abandoned mutex passes to the waiter as if released: it is owned all the same.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        holder_.store(GetCurrentThreadId());
    }
}

DWORD NamedMutex::Wait() {
    if (!handle_.IsValid()) {
        return 0;
    }
    const DWORD result = WaitForSingleObject(handle_.Get(), INFINITE);
    NoteWaitResult(result);
    return result;
}

bool NamedMutex::TryWait() {
    if (!handle_.IsValid()) {
        return false;
    }
    const DWORD result = WaitForSingleObject(handle_.Get(), 0);
    NoteWaitResult(result);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

BOOL NamedMutex::Release() {
    if (!handle_.IsValid()) {
        return 0;
    }
    // Cleared while still held, so that the next holder's id cannot be overwritten.
    if (IsHeld()) {
        holder_.store(0);
    }
    return ReleaseMutex(handle_.Get());
}
