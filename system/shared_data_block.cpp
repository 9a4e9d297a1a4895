#include "system/shared_data_block.h"

#include <cstdio>
#include <cstring>

namespace {
// Names are formed in 100-byte texts: 12 characters of prefix leave 87 for the block's name.
const int objectNameSize = 100;
} // namespace

SharedDataBlock::SharedDataBlock(const char* name, uint32_t size, bool* ok)
    : size_(size), locked_(false) {
    char objectName[objectNameSize];
    std::snprintf(objectName, sizeof objectName, "SMutex_%s", name);
    mutex_.reset(new NamedMutex(objectName));
    std::snprintf(objectName, sizeof objectName, "SSharedData_%s", name);
    mapping_.Reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, objectName));
    if (mapping_.IsValid()) {
        view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, 0));
    }
    if (ok != nullptr) {
        *ok = mapping_.IsValid() && view_.IsValid();
    }
}

SharedDataBlock::SharedDataBlock(const char* name) : SharedDataBlock(name, sizeof(uint32_t)) {}

DWORD SharedDataBlock::Lock() {
    const DWORD result = mutex_->Wait();
    locked_ = true;
    return result;
}

BOOL SharedDataBlock::Unlock() {
    const BOOL result = mutex_->Release();
    locked_ = false;
    return result;
}

bool SharedDataBlock::Write(const void* source) {
    const bool wasLocked = locked_;
    if (!wasLocked) {
        Lock();
    }
    const bool copied = view_.IsValid();
    if (copied) {
        std::memcpy(view_.Get(), source, size_);
    }
    if (!wasLocked) {
        Unlock();
    }
    return copied;
}

bool SharedDataBlock::Read(void* destination) {
    const bool wasLocked = locked_;
    if (!wasLocked) {
        Lock();
    }
    const bool copied = view_.IsValid();
    if (copied) {
        std::memcpy(destination, view_.Get(), size_);
    }
    if (!wasLocked) {
        Unlock();
    }
    return copied;
}

bool SharedDataBlock::WriteNumber(uint32_t value) {
    return Write(&value);
}

uint32_t SharedDataBlock::ReadNumber() {
    uint32_t value = 0;
    Read(&value);
    return value;
}
