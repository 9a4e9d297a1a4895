#pragma once

#include <cstdint>

// An owned ANSI text. The buffer grows only when an assignment needs more room and never
// shrinks, so capacity is always at least Length() + 1. Comparisons are case-sensitive on
// unsigned bytes, as strcmp.
struct NarrowText {
    char* text;
    int32_t capacity;

    NarrowText();
    explicit NarrowText(const char* source);
    NarrowText(const NarrowText& source);
    ~NarrowText();

    NarrowText& operator=(const NarrowText& source);
    NarrowText& operator=(const char* source);

    // -1, 0 or +1.
    int32_t Compare(const NarrowText& other) const;
    int32_t Compare(const char* other) const;
    bool operator==(const NarrowText& other) const { return Compare(other) == 0; }
    bool operator==(const char* other) const { return Compare(other) == 0; }
    bool operator<(const NarrowText& other) const { return Compare(other) < 0; }
    bool operator<(const char* other) const { return Compare(other) < 0; }
    bool operator>(const NarrowText& other) const { return Compare(other) > 0; }
    bool operator>(const char* other) const { return Compare(other) > 0; }
    bool operator<=(const NarrowText& other) const { return Compare(other) <= 0; }
    bool operator<=(const char* other) const { return Compare(other) <= 0; }
    bool operator>=(const NarrowText& other) const { return Compare(other) >= 0; }
    bool operator>=(const char* other) const { return Compare(other) >= 0; }

    int32_t Length() const;
    const char* Text() const { return text; }
    // Upper-cases the value's own buffer with the C runtime's _strupr and returns it.
    char* ToUpper();

private:
    NarrowText(const char* left, const char* right);
    friend NarrowText operator+(const NarrowText& left, const NarrowText& right);
    friend NarrowText operator+(const NarrowText& left, const char* right);
    friend NarrowText operator+(const char* left, const NarrowText& right);
};

static_assert(sizeof(NarrowText) == 8, "NarrowText is two 32-bit fields");

NarrowText operator+(const NarrowText& left, const NarrowText& right);
NarrowText operator+(const NarrowText& left, const char* right);
NarrowText operator+(const char* left, const NarrowText& right);
