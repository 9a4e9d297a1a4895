#include "system/shared_data_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Names are formed in 100-byte texts: 12 characters of prefix leave 87 for the block's name.
const int objectNameSize = 100;

// True when the memory from view on holds at least size bytes. A mapping that another process
// created smaller than this block's size would otherwise be copied past.
bool ViewHolds(const void* view, uint32_t size) {
    MEMORY_BASIC_INFORMATION region = {};
    return VirtualQuery(view, &region, sizeof region) == sizeof region && region.RegionSize >= size;
}

// Takes the block's lock for one copy unless the calling thread holds it already.
class CopyLock {
public:
    explicit CopyLock(SharedDataBlock& block) : block_(block), took_(!block.IsLocked()) {
        if (took_) {
            block_.Lock();
        }
    }
    ~CopyLock() {
        if (took_) {
            block_.Unlock();
        }
    }
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

private:
    SharedDataBlock& block_;
    bool took_;
};
} // namespace

SharedDataBlock::SharedDataBlock(const char* name, uint32_t size, bool* ok)
    : size_(size), locker_(0) {
    char objectName[objectNameSize];
    std::snprintf(objectName, sizeof objectName, "SMutex_%s", name);
    mutex_.reset(new NamedMutex(objectName));
    std::snprintf(objectName, sizeof objectName, "SSharedData_%s", name);
    mapping_.Reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, objectName));
    if (mapping_.IsValid()) {
        view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, 0));
        if (view_.IsValid() && !ViewHolds(view_.Get(), size)) {
            view_.Reset();
        }
    }
    if (ok != nullptr) {
        *ok = mapping_.IsValid() && view_.IsValid();
    }
}

SharedDataBlock::SharedDataBlock(const char* name) : SharedDataBlock(name, sizeof(uint32_t)) {}

DWORD SharedDataBlock::Lock() {
    const DWORD result = mutex_->Wait();
    locker_.store(GetCurrentThreadId());
    return result;
}

BOOL SharedDataBlock::Unlock() {
    // Cleared before the mutex goes, so that the next locker's id cannot be overwritten.
    if (IsLocked()) {
        locker_.store(0);
    }
    return mutex_->Release();
}

bool SharedDataBlock::CopyIn(const void* source, uint32_t length) {
    const CopyLock lock(*this);
    if (!view_.IsValid()) {
        return false;
    }
    const uint32_t copied = std::min(length, size_);
    char* view = static_cast<char*>(view_.Get());
    std::memcpy(view, source, copied);
    std::memset(view + copied, 0, size_ - copied);
    return true;
}

bool SharedDataBlock::CopyOut(void* destination, uint32_t length) {
    const CopyLock lock(*this);
    if (!view_.IsValid()) {
        return false;
    }
    const uint32_t copied = std::min(length, size_);
    std::memcpy(destination, view_.Get(), copied);
    std::memset(static_cast<char*>(destination) + copied, 0, length - copied);
    return true;
}

bool SharedDataBlock::Write(const void* source) {
    return CopyIn(source, size_);
}

bool SharedDataBlock::Read(void* destination) {
    return CopyOut(destination, size_);
}

bool SharedDataBlock::WriteNumber(uint32_t value) {
    return CopyIn(&value, sizeof value);
}

uint32_t SharedDataBlock::ReadNumber() {
    uint32_t value = 0;
    CopyOut(&value, sizeof value);
    return value;
}
