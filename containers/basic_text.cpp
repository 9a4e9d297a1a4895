/*
 * Implements an owned, zero-terminated text once for narrow and wide characters, with Units
 * supplying what differs. The constructors start from a shared empty buffer with capacity 0 and,
 * like the assignments, leave copying and growing to Assign. Length is not stored but measured up
 * to the terminator on each call. Failed allocation shows only as capacity 0, so callers ask
 * WithoutMemory.
 */
#include "containers/basic_text.h"

#include <algorithm>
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

// What a value without memory points at: capacity 0 leaves no room to write into it, and it is
// never freed.
template <typename Unit> Unit* Unowned() {
    // One static buffer per unit type; Release recognises it by its address, so text must point to
    // exactly this one whenever nothing is owned.
    static Unit empty[1] = {};
    return empty;
}

// The units of a text with its terminator; the regions may overlap.
template <typename Unit> void MoveUnits(Unit* to, const Unit* from, int32_t units) {
    std::memmove(to, from, units * sizeof(Unit));
}
} // namespace

int32_t NarrowUnits::Compare(const char* left, const char* right) {
    const int result = std::strcmp(left, right);
    // strcmp promises only the sign, so the result is reduced to -1, 0 or 1.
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

template <typename Units> BasicText<Units>::BasicText() : text(Unowned<Unit>()), capacity(0) {
    // The source is the shared empty buffer, so only its terminator is copied. Need is 1 for
    // narrow and 2 for wide.
    Assign(text, 0, 1 + Units::spare);
}

template <typename Units>
BasicText<Units>::BasicText(const Unit* source) : text(Unowned<Unit>()), capacity(0) {
    const int32_t length = LengthOf(source);
    Assign(source, length, length + 1 + Units::spare);
}

template <typename Units>
BasicText<Units>::BasicText(const BasicText& source) : text(Unowned<Unit>()), capacity(0) {
    const int32_t length = source.Length();
    // A copy keeps the source's larger capacity. A wide text of length 5 and capacity 40 gives 40;
    // one whose capacity is 7 gives 7.
    Assign(source.text, length, std::max(source.capacity, length + 1 + Units::spare));
}

template <typename Units> BasicText<Units>::~BasicText() {
    Release();
}

template <typename Units> BasicText<Units>& BasicText<Units>::operator=(const BasicText& source) {
    if (this == &source) {
        return *this;
    }
    const int32_t length = source.Length();
    Assign(source.text, length, std::max(source.capacity, length + 1 + Units::spare));
    return *this;
}

template <typename Units> BasicText<Units>& BasicText<Units>::operator=(const Unit* source) {
    const int32_t length = LengthOf(source);
    Assign(source, length, length + 1 + Units::spare);
    return *this;
}

template <typename Units> int32_t BasicText<Units>::Length() const {
    return LengthOf(text);
}

template <typename Units>
BasicText<Units>::BasicText(const Unit* left, const Unit* right)
    : text(Unowned<Unit>()), capacity(0) {
    const int32_t leftLength = LengthOf(left);
    const int32_t rightLength = LengthOf(right);
    // Reserves room for both parts while copying only left. For narrow "ab" and "cde" need is 6,
    // and right then goes to offset 2 with its terminator, over left's.
    Assign(left, leftLength, leftLength + rightLength + 1 + Units::spare);
    if (!WithoutMemory()) {
        MoveUnits(text + leftLength, right, rightLength + 1);
    }
}

template <typename Units>
void BasicText<Units>::Assign(const Unit* source, int32_t length, int32_t need) {
    // Need is at least 1, so a value with capacity 0 does not take this path and the shared buffer
    // is not written.
    if (capacity >= need) {
        // A move: the source may be a part of this value's own text.
        MoveUnits(text, source, length + 1);
        return;
    }
    // Copied before the old buffer goes, in case the source lies in it.
    Unit* grown = Allocate<Unit>(need);
    if (grown != nullptr) {
        MoveUnits(grown, source, length + 1);
    }
    Release();
    text = grown != nullptr ? grown : Unowned<Unit>();
    capacity = grown != nullptr ? need : 0;
}

template <typename Units> void BasicText<Units>::Release() {
    if (text != Unowned<Unit>()) {
        std::free(text);
    }
}

// The header declares these two instantiations extern, so their code comes from here; another
// Units type needs its own line.
template struct BasicText<NarrowUnits>;
template struct BasicText<WideUnits>;
