/*
 * Owns a NUL-terminated wide string in a malloc'd buffer, with capacity counted in wchar_t units
 * that Allocate turns into bytes. Buffers sized from raw text get one unit more than the
 * terminator needs. Assignment reuses the buffer while its capacity suffices and replaces it
 * otherwise, and the + operators build their result with the two-part constructor.
 */
#include "containers/wide_text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string.h>

namespace {

wchar_t* Allocate(int32_t capacity) {
    return static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
}

int32_t LengthOf(const wchar_t* text) {
    return static_cast<int32_t>(std::wcslen(text));
}

} // namespace

WideText::WideText() : text(Allocate(2)), capacity(2) {
    text[0] = 0;
}

WideText::WideText(const wchar_t* source) : text(nullptr), capacity(LengthOf(source) + 2) {
    text = Allocate(capacity);
    // capacity - 1 is the length plus the terminator. For "abc" the capacity is 5: four units are
    // copied and the spare one stays unset.
    std::wmemcpy(text, source, capacity - 1);
}

WideText::WideText(const WideText& source)
    : text(Allocate(source.capacity)), capacity(source.capacity) {
    std::wcscpy(text, source.text);
}

WideText::WideText(const wchar_t* left, const wchar_t* right) : text(nullptr), capacity(0) {
    const int32_t leftLength = LengthOf(left);
    const int32_t rightLength = LengthOf(right);
    // "ab" and "cde" need 2 + 3 + 2 = 7 units; the second copy below brings the terminator along
    // with right.
    capacity = leftLength + rightLength + 2;
    text = Allocate(capacity);
    std::wmemcpy(text, left, leftLength);
    std::wmemcpy(text + leftLength, right, rightLength + 1);
}

WideText::~WideText() {
    std::free(text);
}

WideText& WideText::operator=(const WideText& source) {
    if (this == &source) {
        return *this;
    }
    // A larger buffer is kept when a smaller value is assigned. text and capacity must change
    // together, because the next assignment decides by capacity alone.
    if (source.capacity > capacity) {
        std::free(text);
        capacity = source.capacity;
        text = Allocate(capacity);
    }
    std::wcscpy(text, source.text);
    return *this;
}

WideText& WideText::operator=(const wchar_t* source) {
    const int32_t length = LengthOf(source);
    if (capacity < length + 2) {
        // Copied before the old buffer goes, in case the source lies in it.
        wchar_t* grown = Allocate(length + 2);
        std::wmemcpy(grown, source, length + 1);
        std::free(text);
        text = grown;
        capacity = length + 2;
        return *this;
    }
    // wmemmove: the source may be a part of this value's own text.
    std::wmemmove(text, source, length + 1);
    return *this;
}

int32_t WideText::Compare(const WideText& other) const {
    return Compare(other.text);
}

int32_t WideText::Compare(const wchar_t* other) const {
    // Passed on unfolded, unlike the narrow form, so callers should rely on the sign and not on
    // the size.
    return std::wcscmp(text, other);
}

int32_t WideText::Length() const {
    return LengthOf(text);
}

wchar_t* WideText::ToUpper() {
    return _wcsupr(text);
}

WideText operator+(const WideText& left, const WideText& right) {
    return WideText(left.text, right.text);
}

WideText operator+(const WideText& left, const wchar_t* right) {
    return WideText(left.text, right);
}

WideText operator+(const wchar_t* left, const WideText& right) {
    return WideText(left, right.text);
}
