#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "system/named_mutex.h"
#include "system/owned_handle.h"

// A fixed-size block of named shared memory guarded by a named mutex. Every process that opens a
// name uses the same size; the memory holds the caller's bytes and nothing else.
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

    // Copy exactly size() bytes in or out, under the mutex unless the block is locked already.
    bool Write(const void* source);
    bool Read(void* destination);
    DWORD Lock();
    BOOL Unlock();
    bool WriteNumber(uint32_t value);
    // 0 when the block has no view.
    uint32_t ReadNumber();

    uint32_t size() const { return size_; }
    bool IsLocked() const { return locked_; }

private:
    // Destroyed in reverse order: the view goes before the mapping, the mutex last.
    std::unique_ptr<NamedMutex> mutex_;
    OwnedHandle mapping_;
    MappedView view_;
    uint32_t size_;
    bool locked_;
};
