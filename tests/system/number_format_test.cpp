/*
 * Checks the number texts against tables of exact strings: fixed decimals that are cut and not
 * rounded, byte sizes in bytes to GB, and the logarithm's answer for zero. The formatters write
 * into a caller's buffer, which the tests make 32 characters long.
 */
#include "system/number_format.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

// 12.345 with 2 decimals is about 1234.5 hundredths, cut to 1234 and written "12.34". With 0
// decimals the point stays, so 5.9 gives "5.". Both zeros give a bare "0" whatever the decimals.
TEST(FormatFixed, TruncatesToTheGivenDecimals) {
    const struct {
        float value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.0f, 2, "0"},
        {-0.0f, 3, "0"},
        {1.5f, 2, "1.50"},
        {12.345f, 2, "12.34"},
        {1023.999f, 2, "1023.99"},
        {1.999f, 2, "1.99"},
        {-1.999f, 2, "-1.99"},
        {123.456f, 3, "123.456"},
        {5.9f, 0, "5."},
        {-7.0f, 1, "-7.0"},
        // Magnitudes with fewer digits than decimals keep one digit before the point.
        {0.5f, 2, "0.50"},
        {-0.5f, 2, "-0.50"},
        {0.05f, 2, "0.05"},
        {-0.05f, 2, "-0.05"},
        {0.001f, 2, "0.00"},
        {0.00123f, 5, "0.00123"},
    };
    for (const auto& c : cases) {
        char out[32];
        // Filled with a letter so that a missing terminator shows up as trailing text in the
        // comparison.
        std::memset(out, 'Z', sizeof out);
        FormatFixed(c.value, c.decimals, out);
        EXPECT_STREQ(c.expected, out) << c.value << " with " << c.decimals;
    }
}

// The limit applies to the value after scaling: 1e30 with 2 decimals becomes 2147483647
// hundredths, "21474836.47", and with 0 decimals the same limit reads "2147483647.". NaN counts as
// 0 but keeps its decimals.
TEST(FormatFixed, ClampsAProductOutsideTheSigned32BitRange) {
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int decimals;
        const char* expected;
    } cases[] = {
        {3e9f, 0, "2147483647."},
        {-3e9f, 0, "-2147483648."},
        {1e30f, 2, "21474836.47"},
        {-1e30f, 2, "-21474836.48"},
        {infinity, 1, "214748364.7"},
        {-infinity, 1, "-214748364.8"},
        {std::numeric_limits<float>::quiet_NaN(), 2, "0.00"},
    };
    for (const auto& c : cases) {
        char out[32];
        FormatFixed(c.value, c.decimals, out);
        EXPECT_STREQ(c.expected, out) << c.value << " with " << c.decimals;
    }
}

// 2047 bytes are 1.999 KB, cut to "1.99 KB", and 1048575 bytes stay "1023.99 KB" and do not become
// a megabyte. GB is the largest unit, so 2^40 bytes give "1024.00 GB".
TEST(FormatSize, PicksTheLargestUnitFromWholeSmallerUnits) {
    const struct {
        int64_t size;
        const char* expected;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {-1023, "-1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {2047, "1.99 KB"},
        {1048575, "1023.99 KB"},
        {1048576, "1.00 MB"},
        // Megabytes come from whole kilobytes: 1.5 MB less one byte is 1535 KB, 1.49 MB.
        {1572863, "1.49 MB"},
        {1073741823, "1023.99 MB"},
        {1610612736, "1.50 GB"},
        {int64_t(1) << 40, "1024.00 GB"},
        {-1536, "-1.50 KB"},
    };
    for (const auto& c : cases) {
        char out[32];
        FormatSize(c.size, out);
        EXPECT_STREQ(c.expected, out) << c.size;
    }
}

// The true logarithm of zero is minus infinity. Callers get exactly 1e-20 instead, for either sign
// of zero, while other values give the logarithm of their magnitude.
TEST(Log10Abs, ZeroGivesATinyPositiveNumber) {
    EXPECT_EQ(1e-20, Log10Abs(0.0));
    EXPECT_EQ(1e-20, Log10Abs(-0.0));
    EXPECT_DOUBLE_EQ(3.0, Log10Abs(1000.0));
    EXPECT_DOUBLE_EQ(3.0, Log10Abs(-1000.0));
    EXPECT_DOUBLE_EQ(-2.0, Log10Abs(-0.01));
}
