#pragma once

#include <cstdint>

// The character rules of the two text families. They differ only here: the unit, the spare
// units a buffer keeps beyond the terminator (none for narrow texts, one for wide ones), how
// Compare reports and which runtime functions fold and upper-case.
struct NarrowUnits {
    using Unit = char;
    static constexpr int32_t spare = 0;
    // -1, 0 or +1, in unsigned-byte order as strcmp.
    static int32_t Compare(const char* left, const char* right);
    static int32_t CompareIgnoringCase(const char* left, const char* right);
    static char* ToUpper(char* text);
};

struct WideUnits {
    using Unit = wchar_t;
    static constexpr int32_t spare = 1;
    // wcscmp's own result: negative, zero or positive.
    static int32_t Compare(const wchar_t* left, const wchar_t* right);
    static int32_t CompareIgnoringCase(const wchar_t* left, const wchar_t* right);
    static wchar_t* ToUpper(wchar_t* text);
};

// An owned text of one family. capacity counts units and is at least Length() + 1 + spare for a
// value built from a raw text; the buffer grows only when an assignment needs more room and
// never shrinks. Comparisons are case-sensitive.
template <typename Units> struct BasicText {
    using Unit = typename Units::Unit;

    Unit* text;
    int32_t capacity;

    BasicText();
    explicit BasicText(const Unit* source);
    BasicText(const BasicText& source);
    ~BasicText();

    BasicText& operator=(const BasicText& source);
    BasicText& operator=(const Unit* source);

    int32_t Compare(const BasicText& other) const { return Units::Compare(text, other.text); }
    int32_t Compare(const Unit* other) const { return Units::Compare(text, other); }
    bool operator==(const BasicText& other) const { return Compare(other) == 0; }
    bool operator==(const Unit* other) const { return Compare(other) == 0; }
    bool operator<(const BasicText& other) const { return Compare(other) < 0; }
    bool operator<(const Unit* other) const { return Compare(other) < 0; }
    bool operator>(const BasicText& other) const { return Compare(other) > 0; }
    bool operator>(const Unit* other) const { return Compare(other) > 0; }
    bool operator<=(const BasicText& other) const { return Compare(other) <= 0; }
    bool operator<=(const Unit* other) const { return Compare(other) <= 0; }
    bool operator>=(const BasicText& other) const { return Compare(other) >= 0; }
    bool operator>=(const Unit* other) const { return Compare(other) >= 0; }

    int32_t Length() const;
    const Unit* Text() const { return text; }
    // Upper-cases the value's own buffer with the C runtime (_strupr, _wcsupr) and returns it.
    Unit* ToUpper() { return Units::ToUpper(text); }

    // A new value holding left followed by right, of exactly the capacity it needs.
    friend BasicText operator+(const BasicText& left, const BasicText& right) {
        return BasicText(left.text, right.text);
    }
    friend BasicText operator+(const BasicText& left, const Unit* right) {
        return BasicText(left.text, right);
    }
    friend BasicText operator+(const Unit* left, const BasicText& right) {
        return BasicText(left, right.text);
    }

private:
    BasicText(const Unit* left, const Unit* right);
};

extern template struct BasicText<NarrowUnits>;
extern template struct BasicText<WideUnits>;
