/*
 * Builds display text from numbers. A fixed-point value is scaled by a power of ten, clamped to 32
 * bits and printed as whole digits, then the point is slid in. Byte counts choose a unit first and
 * end in that same routine.
 */
#include "system/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
int32_t TruncateToInt32(double product) {
    // NaN fails both comparisons below, and casting it or an out-of-range double to an integer is
    // undefined.
    if (std::isnan(product)) {
        return 0;
    }
    if (product >= 2147483647.0) {
        return INT32_MAX;
    }
    if (product <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(product);
}
} // namespace

void FormatFixed(float value, int decimals, char* out) {
    if (value == 0.0f) {
        std::strcpy(out, "0");
        return;
    }
    double factor = 1.0;
    for (int k = 0; k < decimals; ++k) {
        factor *= 10.0;
    }
    const int32_t scaled = TruncateToInt32(static_cast<double>(value) * factor);
    const int places = decimals > 0 ? decimals : 0;
    // Zeros in front keep one digit before the point: -0.05 with 2 decimals is "-0.05".
    const int length = std::sprintf(out, scaled < 0 ? "-%0*u" : "%0*u", places + 1,
                                    scaled < 0 ? 0u - static_cast<uint32_t>(scaled)
                                               : static_cast<uint32_t>(scaled));
    // Moves the decimals and the terminator right by one: 1.5 with 2 decimals is printed as "150"
    // and becomes "1.50".
    std::memmove(out + length - places + 1, out + length - places, places + 1);
    out[length - places] = '.';
}

void FormatSize(int64_t size, char* out) {
    const int64_t k = size / 1024;
    const int64_t m = k / 1024;
    const int64_t g = m / 1024;
    const char* unit = nullptr;
    double quotient = 0.0;
    if (g != 0) {
        // Dividing the next smaller unit keeps the fraction: 1536 MB gives 1.5, shown as "1.50
        // GB".
        quotient = static_cast<double>(m) / 1024.0;
        unit = " GB";
    } else if (m != 0) {
        quotient = static_cast<double>(k) / 1024.0;
        unit = " MB";
    } else if (k != 0) {
        quotient = static_cast<double>(size) / 1024.0;
        unit = " KB";
    } else {
        // With k at 0 the size is within 1023 of zero, so the cast loses nothing.
        std::sprintf(out, "%d bytes", static_cast<int>(size));
        return;
    }
    FormatFixed(static_cast<float>(quotient), 2, out);
    std::strcat(out, unit);
}

double Log10Abs(double value) {
    if (value == 0.0) {
        return 1e-20;
    }
    return std::log10(std::fabs(value));
}
