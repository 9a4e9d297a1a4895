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
// text is never null. A value the process has no memory for is the empty text with capacity 0,
// pointing at a shared buffer it does not own: a constructor or concatenation without memory
// gives it, and so does an assignment that has to grow and cannot, which releases the old value
// rather than keep it (a stale value would pass for the one assigned). The next assignment
// replaces it as any value.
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
    // True for the empty text a constructor or assignment left for want of memory.
    bool WithoutMemory() const { return capacity == 0; }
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
    // Copies length units and the terminator from source into the buffer, first growing it to
    // need units when it is smaller; the source may lie in the buffer.
    void Assign(const Unit* source, int32_t length, int32_t need);
    void Release();
};

extern template struct BasicText<NarrowUnits>;
extern template struct BasicText<WideUnits>;
