#pragma once

#include <cstddef>

// A buffer that touches an inaccessible page: with guardAfter its last byte is followed by a
// PAGE_NOACCESS page, otherwise its first byte follows one. Reading or writing past that edge
// faults, so a test proves that a function stays inside the bytes it was given.
class GuardedBuffer {
public:
    GuardedBuffer(std::size_t size, bool guardAfter = true);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* base_;
    void* data_;
    std::size_t size_;
};
