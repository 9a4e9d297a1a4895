/*
 * Builds a buffer with one edge against an inaccessible page, so that a stray access there faults
 * at once.
 */
#include "support/guarded_buffer.h"

#include <windows.h>

namespace {
std::size_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
} // namespace

GuardedBuffer::GuardedBuffer(std::size_t size, bool guardAfter) : size_(size) {
    const std::size_t page = PageSize();
    // One page more than the rounded-up size, so that even size 0 has a data page: with 4096-byte
    // pages, 10 bytes get two, and with guardAfter data_ is base + 8182.
    const std::size_t dataPages = (size + page - 1) / page + 1;
    char* base = static_cast<char*>(
        VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    base_ = base;
    DWORD old;
    if (guardAfter) {
        VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old);
        data_ = base + dataPages * page - size;
    } else {
        VirtualProtect(base, page, PAGE_NOACCESS, &old);
        data_ = base + page;
    }
}

GuardedBuffer::~GuardedBuffer() {
    VirtualFree(base_, 0, MEM_RELEASE);
}
