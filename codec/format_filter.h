#pragma once

#include <cstddef>
#include <cstdint>

// The formats the codecs announced as a file dialog's filter: for each, its description and
// "*" + extension as two NUL-terminated texts, sorted by description without regard to case, the
// block ended by an empty text. Extensions of 7 characters or more are left out.
//
// Writes without a bound into an output the caller zero-filled, whose zero fill stands as the
// final empty text: it must hold, per listed format, description + extension + 3 bytes, plus 1.
void BuildFormatFilterList(char* output);
// The same into outputSize bytes that need not be zero-filled: stops before the first pair that
// would leave no room for the final empty text, which it always writes (outputSize > 0).
// Returns the number of pairs written.
int32_t BuildFormatFilterList(char* output, std::size_t outputSize);
