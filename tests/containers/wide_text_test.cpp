/*
 * Exercises a single wide text that owns its buffer: capacity, assignment from its own characters,
 * concatenation, comparison and upper-casing in place. Capacity is counted in wchar_t units and
 * includes the terminator and one spare unit, so a new buffer has length + 2 units. Comparison
 * results are reduced to their sign before they are checked, and the operators are held to the
 * same table.
 */
#include "containers/wide_text.h"

#include <string>

#include <gtest/gtest.h>

#include "support/text_order.h"

namespace {

// Reduces a result to -1, 0 or 1, so the table fixes the direction of a comparison and not its
// size.
int Sign(int32_t value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(WideText, CapacityKeepsOneSpareUnitAndNeverShrinks) {
    WideText empty;
    EXPECT_STREQ(empty.Text(), L"");
    EXPECT_EQ(empty.capacity, 2);

    WideText value(L"abcdef");
    EXPECT_EQ(value.capacity, 8);
    // Needs 4 units by the length + 2 rule, fewer than the 8 present, so the buffer is kept.
    value = L"ab";
    EXPECT_STREQ(value.Text(), L"ab");
    EXPECT_EQ(value.capacity, 8);
    value = L"abcdefg";
    EXPECT_EQ(value.capacity, 9) << "grows at length + 2 although 8 units hold the text";
    value = L"abcdefgh";
    EXPECT_STREQ(value.Text(), L"abcdefgh");
    EXPECT_EQ(value.capacity, 10);
    EXPECT_EQ(value.Length(), 8);

    WideText copy(value);
    EXPECT_EQ(copy.capacity, 10);
    EXPECT_STREQ(copy.Text(), L"abcdefgh");
    EXPECT_NE(copy.Text(), value.Text());

    WideText small(L"x");
    small = value;
    EXPECT_EQ(small.capacity, 10);
    // Assignment from a smaller WideText also keeps the larger buffer.
    value = WideText(L"a");
    EXPECT_EQ(value.capacity, 10);
    EXPECT_STREQ(value.Text(), L"a");
}

TEST(WideText, AssignmentFromItselfOrItsOwnTextKeepsTheValue) {
    WideText value(L"abcdef");
    WideText& same = value;
    value = same;
    EXPECT_STREQ(value.Text(), L"abcdef");
    value = value.Text();
    EXPECT_STREQ(value.Text(), L"abcdef");
    // The source starts two units into the destination's own buffer, so the characters must be
    // read before they are overwritten or the buffer is released. Four characters need 6 units and
    // 8 are there, so the capacity does not change.
    value = value.Text() + 2;
    EXPECT_STREQ(value.Text(), L"cdef");
    EXPECT_EQ(value.capacity, 8);
}

TEST(WideText, ConcatenationMakesANewValueWithTwoSpareUnits) {
    const WideText ab(L"ab");
    const WideText sum = ab + L"cd";
    EXPECT_STREQ(sum.Text(), L"abcd");
    // Four characters plus two units, one of which holds the terminator.
    EXPECT_EQ(sum.capacity, 6);
    const WideText reversed = L"cd" + ab;
    EXPECT_STREQ(reversed.Text(), L"cdab");
    EXPECT_EQ(reversed.capacity, 6);
    const WideText both = ab + ab;
    EXPECT_STREQ(both.Text(), L"abab");
    EXPECT_EQ(both.capacity, 6);
    EXPECT_STREQ(ab.Text(), L"ab");
}

struct ComparisonCase {
    const wchar_t* left;
    const wchar_t* right;
    int sign;
};

TEST(WideText, ComparisonsFollowCodeUnitValues) {
    // In the last case the first units decide: 0xD83D is below 0xE000, although the pair stands
    // for U+1F600, which is above it.
    const ComparisonCase cases[] = {
        {L"abc", L"abd", -1},
        {L"abc", L"abc", 0},
        {L"ab", L"abc", -1},
        {L"", L"", 0},
        {L"A", L"a", -1},
        {L"\xE9", L"z", 1},
        {L"\x4E2D", L"\xE9", 1},
        // Code units, not code points: a surrogate sorts below U+E000.
        {L"\xD83D\xDE00", L"\xE000", -1},
    };
    for (const ComparisonCase& c : cases) {
        const WideText left(c.left);
        const WideText right(c.right);
        // The trace message is a narrow string, so the wide texts are turned into printable form
        // first.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.left)) + " vs " +
                     testing::PrintToString(std::wstring(c.right)));
        EXPECT_EQ(Sign(left.Compare(right)), c.sign);
        EXPECT_EQ(Sign(left.Compare(c.right)), c.sign);
        ExpectOperatorsFollowOrder(left, c.right, c.sign);
    }
}

TEST(WideText, ToUpperChangesTheOwnBufferAndReturnsIt) {
    WideText value(L"abc_1z");
    const wchar_t* before = value.Text();
    // The same address as before shows that the text was changed where it lies and not copied.
    EXPECT_EQ(value.ToUpper(), before);
    EXPECT_STREQ(value.Text(), L"ABC_1Z");
}

} // namespace
