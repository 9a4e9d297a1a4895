#pragma once

#include <cstdint>

// value as a fixed-point text with decimals digits after the point, truncated towards zero
// (1.999 with 2 decimals gives "1.99"); exactly zero gives "0". The scaled value is clamped to
// the signed 32-bit range. out needs room for 12 characters or decimals + 3, whichever is more
// (sign, digits, point), plus the terminator.
void FormatFixed(float value, int decimals, char* out);
// A byte count in bytes, KB, MB or GB (powers of 1024), the units with two truncated decimals.
// out needs 20 bytes.
void FormatSize(int64_t size, char* out);
// The decimal logarithm of |value|; exactly zero gives 1e-20 rather than an infinity.
double Log10Abs(double value);
