/*
 * Owns a NUL-terminated byte string in a malloc'd buffer and keeps the buffer's size beside it.
 * The constructors allocate, the assignments reuse the buffer while it is large enough and replace
 * it when it is not, and the destructor frees it. The + operators build their result with the
 * two-part constructor, and comparing two values goes through the raw-pointer overload.
 */
#include "containers/narrow_text.h"

#include <cstdlib>
#include <cstring>
#include <string.h>

namespace {

char* Allocate(int32_t capacity) {
    return static_cast<char*>(std::malloc(capacity));
}

// strcmp promises no more than the sign of its result, so it is folded here to -1, 0 or +1.
int32_t Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

NarrowText::NarrowText() : text(Allocate(1)), capacity(1) {
    text[0] = 0;
}

NarrowText::NarrowText(const char* source)
    : text(nullptr), capacity(static_cast<int32_t>(std::strlen(source)) + 1) {
    text = Allocate(capacity);
    std::memcpy(text, source, capacity);
}

// The copy gets the source's capacity, not one cut to its length: a 10-byte buffer now holding
// "ab" is copied as 10 bytes of capacity.
NarrowText::NarrowText(const NarrowText& source)
    : text(Allocate(source.capacity)), capacity(source.capacity) {
    std::strcpy(text, source.text);
}

NarrowText::NarrowText(const char* left, const char* right) : text(nullptr), capacity(0) {
    const std::size_t leftLength = std::strlen(left);
    const std::size_t rightLength = std::strlen(right);
    capacity = static_cast<int32_t>(leftLength + rightLength + 1);
    text = Allocate(capacity);
    std::memcpy(text, left, leftLength);
    // The extra byte is the terminator of right: "ab" and "cde" give capacity 6, filled by two
    // bytes and then four.
    std::memcpy(text + leftLength, right, rightLength + 1);
}

NarrowText::~NarrowText() {
    std::free(text);
}

NarrowText& NarrowText::operator=(const NarrowText& source) {
    if (this == &source) {
        return *this;
    }
    // Freeing before copying is possible because self-assignment has already returned. Comparing
    // capacities leaves strcpy room for whatever the source's buffer holds.
    if (source.capacity > capacity) {
        std::free(text);
        capacity = source.capacity;
        text = Allocate(capacity);
    }
    std::strcpy(text, source.text);
    return *this;
}

NarrowText& NarrowText::operator=(const char* source) {
    const int32_t need = static_cast<int32_t>(std::strlen(source)) + 1;
    if (capacity < need) {
        // Copied before the old buffer goes, in case the source lies in it.
        char* grown = Allocate(need);
        std::memcpy(grown, source, need);
        std::free(text);
        text = grown;
        capacity = need;
        return *this;
    }
    // memmove: the source may be a part of this value's own text.
    std::memmove(text, source, need);
    return *this;
}

int32_t NarrowText::Compare(const NarrowText& other) const {
    return Compare(other.text);
}

int32_t NarrowText::Compare(const char* other) const {
    return Sign(std::strcmp(text, other));
}

int32_t NarrowText::Length() const {
    return static_cast<int32_t>(std::strlen(text));
}

char* NarrowText::ToUpper() {
    return _strupr(text);
}

NarrowText operator+(const NarrowText& left, const NarrowText& right) {
    return NarrowText(left.text, right.text);
}

NarrowText operator+(const NarrowText& left, const char* right) {
    return NarrowText(left.text, right);
}

NarrowText operator+(const char* left, const NarrowText& right) {
    return NarrowText(left, right.text);
}
