#pragma once

#include <gtest/gtest.h>

// Holds the five comparison operators of a text value against the sign of its order to right,
// taken both as a value and as a raw text.
template <typename Text, typename Unit>
void ExpectOperatorsFollowOrder(const Text& left, const Unit* right, int sign) {
    const Text value(right);
    EXPECT_EQ(left == value, sign == 0);
    EXPECT_EQ(left == right, sign == 0);
    EXPECT_EQ(left < value, sign < 0);
    EXPECT_EQ(left < right, sign < 0);
    EXPECT_EQ(left > value, sign > 0);
    EXPECT_EQ(left > right, sign > 0);
    EXPECT_EQ(left <= value, sign <= 0);
    EXPECT_EQ(left <= right, sign <= 0);
    EXPECT_EQ(left >= value, sign >= 0);
    EXPECT_EQ(left >= right, sign >= 0);
}
