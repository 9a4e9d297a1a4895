// The codec's operator new and delete. Under Wine the heap takes blocks of about half a megabyte
// and more straight from the system and gives them back when they are freed, so every copy of a
// cover lands on fresh pages, each a page fault: most of an update's time. A few freed large
// blocks are kept for the next ones instead, up to a bound; smaller blocks are the heap's as
// before.
#include <cstdlib>
#include <new>

#include <malloc.h>
#include <windows.h>

namespace {

constexpr std::size_t largeBlock = 256u << 10;
constexpr int keptBlocks = 8;
constexpr std::size_t keptBytes = 32u << 20;

// The kept blocks, guarded by a spin lock: codec calls for different files run at once.
struct KeptBlocks {
    LONG lock = 0;
    void* blocks[keptBlocks] = {};
    std::size_t bytes = 0;
};
KeptBlocks kept;

class Held {
public:
    Held() {
        while (InterlockedExchange(&kept.lock, 1) != 0) {
            Sleep(0);
        }
    }
    ~Held() { InterlockedExchange(&kept.lock, 0); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// The smallest kept block that holds size bytes, taken out; null when none does.
void* TakeKept(std::size_t size) {
    const Held held;
    int best = -1;
    for (int k = 0; k < keptBlocks; ++k) {
        if (kept.blocks[k] != nullptr && _msize(kept.blocks[k]) >= size &&
            (best < 0 || _msize(kept.blocks[k]) < _msize(kept.blocks[best]))) {
            best = k;
        }
    }
    if (best < 0) {
        return nullptr;
    }
    void* block = kept.blocks[best];
    kept.blocks[best] = nullptr;
    kept.bytes -= _msize(block);
    return block;
}

// Keeps a freed large block when there is room; false when it is to be freed.
bool Keep(void* block) {
    const std::size_t size = _msize(block);
    const Held held;
    if (kept.bytes + size > keptBytes) {
        return false;
    }
    for (int k = 0; k < keptBlocks; ++k) {
        if (kept.blocks[k] == nullptr) {
            kept.blocks[k] = block;
            kept.bytes += size;
            return true;
        }
    }
    return false;
}

void* Allocate(std::size_t size) {
    void* block = size >= largeBlock ? TakeKept(size) : nullptr;
    return block != nullptr ? block : std::malloc(size > 0 ? size : 1);
}

void Release(void* block) {
    if (block != nullptr && !(_msize(block) >= largeBlock && Keep(block))) {
        std::free(block);
    }
}

} // namespace

void* operator new(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* block) noexcept {
    Release(block);
}

void operator delete[](void* block) noexcept {
    Release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
