#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <windows.h>

#include "system/named_mutex.h"
#include "system/owned_handle.h"

// A fixed-size block of named shared memory guarded by a named mutex. Every process that opens a
// name uses the same size; the memory holds the caller's bytes and nothing else. The lock belongs
// to the thread that took it, as the mutex does: threads of one process may share a block, and a
// copy by one thread never slips past another thread's lock.
class SharedDataBlock {
public:
    // The system objects are "SMutex_<name>" and "SSharedData_<name>"; a name may have at most
    // maxNameLength characters. ok, when given, tells whether the mapping and its view exist.
    SharedDataBlock(const char* name, uint32_t size, bool* ok = nullptr);
    // A block holding one 32-bit number.
    explicit SharedDataBlock(const char* name);
    SharedDataBlock(const SharedDataBlock&) = delete;
    SharedDataBlock& operator=(const SharedDataBlock&) = delete;

    static const int maxNameLength = 87;

    // Copy exactly size() bytes in or out, under the mutex unless this thread has locked the
    // block already.
    bool Write(const void* source);
    bool Read(void* destination);
    DWORD Lock();
    BOOL Unlock();
    // The number's four bytes, as far as the block holds them (the low bytes first); the rest of
    // a larger block is zeroed.
    bool WriteNumber(uint32_t value);
    // As many of the number's bytes as the block holds, the rest zero; 0 when it has no view.
    uint32_t ReadNumber();

    uint32_t size() const { return size_; }
    // Whether the calling thread holds the block's lock.
    bool IsLocked() const { return locker_.load() == GetCurrentThreadId(); }

private:
    // Copy length bytes or the block's size, whichever is less, and zero what is left of the
    // receiving side.
    bool CopyIn(const void* source, uint32_t length);
    bool CopyOut(void* destination, uint32_t length);

    // Destroyed in reverse order: the view goes before the mapping, the mutex last.
    std::unique_ptr<NamedMutex> mutex_;
    OwnedHandle mapping_;
    MappedView view_;
    uint32_t size_;
    // The thread between Lock and Unlock, 0 for none; only that thread clears it.
    std::atomic<DWORD> locker_;
};
