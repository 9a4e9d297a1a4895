#include "containers/basic_text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string.h>

namespace {
template <typename Unit> Unit* Allocate(int32_t capacity) {
    return static_cast<Unit*>(std::malloc(capacity * sizeof(Unit)));
}

int32_t LengthOf(const char* text) {
    return static_cast<int32_t>(std::strlen(text));
}

int32_t LengthOf(const wchar_t* text) {
    return static_cast<int32_t>(std::wcslen(text));
}

// The units of a text with its terminator; the regions may overlap.
template <typename Unit> void MoveUnits(Unit* to, const Unit* from, int32_t units) {
    std::memmove(to, from, units * sizeof(Unit));
}
} // namespace

int32_t NarrowUnits::Compare(const char* left, const char* right) {
    const int result = std::strcmp(left, right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int32_t NarrowUnits::CompareIgnoringCase(const char* left, const char* right) {
    return _stricmp(left, right);
}

char* NarrowUnits::ToUpper(char* text) {
    return _strupr(text);
}

int32_t WideUnits::Compare(const wchar_t* left, const wchar_t* right) {
    return std::wcscmp(left, right);
}

int32_t WideUnits::CompareIgnoringCase(const wchar_t* left, const wchar_t* right) {
    return _wcsicmp(left, right);
}

wchar_t* WideUnits::ToUpper(wchar_t* text) {
    return _wcsupr(text);
}

template <typename Units>
BasicText<Units>::BasicText() : text(Allocate<Unit>(1 + Units::spare)), capacity(1 + Units::spare) {
    text[0] = 0;
}

template <typename Units>
BasicText<Units>::BasicText(const Unit* source)
    : text(nullptr), capacity(LengthOf(source) + 1 + Units::spare) {
    text = Allocate<Unit>(capacity);
    MoveUnits(text, source, capacity - Units::spare);
}

template <typename Units>
BasicText<Units>::BasicText(const BasicText& source)
    : text(Allocate<Unit>(source.capacity)), capacity(source.capacity) {
    MoveUnits(text, source.text, source.Length() + 1);
}

template <typename Units> BasicText<Units>::~BasicText() {
    std::free(text);
}

template <typename Units> BasicText<Units>& BasicText<Units>::operator=(const BasicText& source) {
    if (this == &source) {
        return *this;
    }
    if (source.capacity > capacity) {
        std::free(text);
        capacity = source.capacity;
        text = Allocate<Unit>(capacity);
    }
    MoveUnits(text, source.text, source.Length() + 1);
    return *this;
}

template <typename Units> BasicText<Units>& BasicText<Units>::operator=(const Unit* source) {
    const int32_t length = LengthOf(source);
    const int32_t need = length + 1 + Units::spare;
    if (capacity < need) {
        // Copied before the old buffer goes, in case the source lies in it.
        Unit* grown = Allocate<Unit>(need);
        MoveUnits(grown, source, length + 1);
        std::free(text);
        text = grown;
        capacity = need;
        return *this;
    }
    // A move: the source may be a part of this value's own text.
    MoveUnits(text, source, length + 1);
    return *this;
}

template <typename Units> int32_t BasicText<Units>::Length() const {
    return LengthOf(text);
}

template <typename Units>
BasicText<Units>::BasicText(const Unit* left, const Unit* right) : text(nullptr), capacity(0) {
    const int32_t leftLength = LengthOf(left);
    const int32_t rightLength = LengthOf(right);
    capacity = leftLength + rightLength + 1 + Units::spare;
    text = Allocate<Unit>(capacity);
    MoveUnits(text, left, leftLength);
    MoveUnits(text + leftLength, right, rightLength + 1);
}

template struct BasicText<NarrowUnits>;
template struct BasicText<WideUnits>;
