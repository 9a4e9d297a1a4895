#pragma once

#include <cstdint>

// An owned UTF-16 text; capacity counts wide characters and keeps one spare beyond the
// terminator (Length() + 2 from a raw text). The buffer grows only when an assignment needs more
// room and never shrinks. Comparisons are case-sensitive on code units, as wcscmp.
struct WideText {
    wchar_t* text;
    int32_t capacity;

    WideText();
    explicit WideText(const wchar_t* source);
    WideText(const WideText& source);
    ~WideText();

    WideText& operator=(const WideText& source);
    WideText& operator=(const wchar_t* source);

    // The sign of wcscmp's result.
    int32_t Compare(const WideText& other) const;
    int32_t Compare(const wchar_t* other) const;
    bool operator==(const WideText& other) const { return Compare(other) == 0; }
    bool operator==(const wchar_t* other) const { return Compare(other) == 0; }
    bool operator<(const WideText& other) const { return Compare(other) < 0; }
    bool operator<(const wchar_t* other) const { return Compare(other) < 0; }
    bool operator>(const WideText& other) const { return Compare(other) > 0; }
    bool operator>(const wchar_t* other) const { return Compare(other) > 0; }
    bool operator<=(const WideText& other) const { return Compare(other) <= 0; }
    bool operator<=(const wchar_t* other) const { return Compare(other) <= 0; }
    bool operator>=(const WideText& other) const { return Compare(other) >= 0; }
    bool operator>=(const wchar_t* other) const { return Compare(other) >= 0; }

    int32_t Length() const;
    const wchar_t* Text() const { return text; }
    // Upper-cases the value's own buffer with the C runtime's _wcsupr and returns it.
    wchar_t* ToUpper();

private:
    WideText(const wchar_t* left, const wchar_t* right);
    friend WideText operator+(const WideText& left, const WideText& right);
    friend WideText operator+(const WideText& left, const wchar_t* right);
    friend WideText operator+(const wchar_t* left, const WideText& right);
};

static_assert(sizeof(WideText) == 8, "WideText is two 32-bit fields");

WideText operator+(const WideText& left, const WideText& right);
WideText operator+(const WideText& left, const wchar_t* right);
WideText operator+(const wchar_t* left, const WideText& right);
