#include "system/named_mutex.h"

NamedMutex::NamedMutex(const char* name, bool* existed) : held_(false) {
    handle_.Reset(CreateMutexA(nullptr, FALSE, name));
    const DWORD error = GetLastError();
    if (existed != nullptr) {
        *existed = error == ERROR_ALREADY_EXISTS;
    }
}

DWORD NamedMutex::Wait() {
    if (!handle_.IsValid()) {
        return 0;
    }
    const DWORD result = WaitForSingleObject(handle_.Get(), INFINITE);
    held_ = true;
    return result;
}

bool NamedMutex::TryWait() {
    if (!handle_.IsValid() || WaitForSingleObject(handle_.Get(), 0) != WAIT_OBJECT_0) {
        return false;
    }
    held_ = true;
    return true;
}

BOOL NamedMutex::Release() {
    if (!handle_.IsValid()) {
        return 0;
    }
    const BOOL result = ReleaseMutex(handle_.Get());
    held_ = false;
    return result;
}
