/*
 * Exercises a single text that owns its buffer: how the capacity grows, assignment from its own
 * characters, concatenation, comparison and upper-casing in place. Here capacity counts the
 * terminator, and a buffer is replaced only when the new text does not fit. The comparison test
 * runs one table through Compare and, by way of ExpectOperatorsFollowOrder, through the operators,
 * so that the two must agree.
 */
#include "containers/narrow_text.h"

#include <gtest/gtest.h>

#include "support/text_order.h"

namespace {

TEST(NarrowText, CapacityFollowsConstructionAndNeverShrinks) {
    NarrowText empty;
    EXPECT_STREQ(empty.Text(), "");
    // Even an empty text has a buffer, with room for the terminator.
    EXPECT_EQ(empty.capacity, 1);

    NarrowText value("abcdef");
    EXPECT_EQ(value.capacity, 7);
    // Needs 3 of the 7 bytes, so the buffer stays. The eight characters assigned next need 9 and
    // force a larger one.
    value = "ab";
    EXPECT_STREQ(value.Text(), "ab");
    EXPECT_EQ(value.capacity, 7);
    value = "abcdefgh";
    EXPECT_STREQ(value.Text(), "abcdefgh");
    EXPECT_EQ(value.capacity, 9);
    EXPECT_EQ(value.Length(), 8);

    NarrowText copy(value);
    EXPECT_EQ(copy.capacity, 9);
    EXPECT_STREQ(copy.Text(), "abcdefgh");
    EXPECT_NE(copy.Text(), value.Text());

    NarrowText small("x");
    small = value;
    EXPECT_EQ(small.capacity, 9);
    value = NarrowText("a");
    EXPECT_EQ(value.capacity, 9) << "a smaller source reuses the buffer";
    EXPECT_STREQ(value.Text(), "a");
}

TEST(NarrowText, AssignmentFromItselfOrItsOwnTextKeepsTheValue) {
    NarrowText value("abcdef");
    NarrowText& same = value;
    value = same;
    EXPECT_STREQ(value.Text(), "abcdef");
    value = value.Text();
    EXPECT_STREQ(value.Text(), "abcdef");
    // The source lies inside the destination's buffer and overlaps it. Releasing or overwriting
    // that buffer before the characters are read would spoil "cdef"; the 5 bytes needed fit in 7,
    // so the capacity stays.
    value = value.Text() + 2;
    EXPECT_STREQ(value.Text(), "cdef");
    EXPECT_EQ(value.capacity, 7);
}

TEST(NarrowText, ConcatenationMakesANewValueOfExactCapacity) {
    const NarrowText ab("ab");
    const NarrowText sum = ab + "cd";
    EXPECT_STREQ(sum.Text(), "abcd");
    // Two and two characters plus the terminator.
    EXPECT_EQ(sum.capacity, 5);
    const NarrowText reversed = "cd" + ab;
    EXPECT_STREQ(reversed.Text(), "cdab");
    EXPECT_EQ(reversed.capacity, 5);
    const NarrowText both = ab + ab;
    EXPECT_STREQ(both.Text(), "abab");
    EXPECT_EQ(both.capacity, 5);
    EXPECT_STREQ(ab.Text(), "ab");
}

struct ComparisonCase {
    const char* left;
    const char* right;
    // The exact result of Compare, not merely its sign: -1, 0 or 1.
    int32_t compare;
};

TEST(NarrowText, ComparisonsAreCaseSensitiveOnUnsignedBytes) {
    // 0x80 against 0x7F is the tightest check for unsigned bytes: 128 is above 127, while a signed
    // byte would read as -128. Where one text begins the other, the shorter comes first, as with
    // "ab" and "abc".
    const ComparisonCase cases[] = {
        {"abc", "abd", -1},     {"abc", "abc", 0}, {"abd", "abc", 1}, {"ab", "abc", -1},
        {"abc", "ab", 1},       {"", "", 0},       {"", "a", -1},     {"A", "a", -1},
        {"A", "_b", -1},        {"\xE9", "z", 1},  {"z", "\xE9", -1}, {"\x80", "\x7F", 1},
        {"zzzz", "zzzzzz", -1},
    };
    for (const ComparisonCase& c : cases) {
        const NarrowText left(c.left);
        const NarrowText right(c.right);
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        // Runs both overloads, the one taking a NarrowText and the one taking a plain pointer.
        for (int32_t result : {left.Compare(right), left.Compare(c.right)}) {
            EXPECT_EQ(result, c.compare);
        }
        ExpectOperatorsFollowOrder(left, c.right, c.compare);
    }
}

TEST(NarrowText, ToUpperChangesTheOwnBufferAndReturnsIt) {
    // '_' and '1' have no upper case and must come through unchanged.
    NarrowText value("abc_1z");
    const char* before = value.Text();
    EXPECT_EQ(value.ToUpper(), before);
    EXPECT_STREQ(value.Text(), "ABC_1Z");
}

} // namespace
