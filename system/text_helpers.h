#pragma once

#include <cstddef>

#include "containers/narrow_text_list.h"

// Narrow, NUL-terminated texts changed in place; the buffers are the caller's.

// Copies source into a destination of size bytes (terminator included, size >= 1): a longer
// source is cut to size - 1 characters. The destination is always terminated.
void CopyBounded(char* destination, const char* source, std::size_t size);

// Removes leading and trailing spaces (character 32 only; tabs and other blanks stay).
void TrimSpaces(char* text);

// Carriage return + line feed becomes backslash + n, and back. The length never changes.
void EscapeLineBreaks(char* text);
void UnescapeLineBreaks(char* text);

// Each doubled backslash loses one (a run of n keeps n / 2 rounded up). With skipFirstTwo the
// first two characters are left as they are, so the pair that opens a network path stays.
void CollapseBackslashes(char* text, bool skipFirstTwo);

// Removes every run of spaces directly before a backslash.
void RemoveSpacesBeforeBackslash(char* text);

// Writes the built-in file-name replacement for *character into replacement, unless replacement
// already holds a text. Characters without a built-in replacement leave it empty.
void DefaultFileNameReplacement(const char* character, char* replacement);

// Replaces, in place and byte for byte, each character a file name can't hold: first by the
// user's table (findList item k, its first character or "[Space]" for a space, becomes the first
// character of replaceList item k; both lists must be given), then by the built-in replacements.
// With keepBackslashes a backslash stays, so a whole path can be cleaned. Trailing full stops are
// removed.
void MakeFileNameSafe(char* text, const NarrowTextList* findList, const NarrowTextList* replaceList,
                      bool keepBackslashes);
