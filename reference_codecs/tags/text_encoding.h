#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tags {

// The four ID3v2 text encodings, by their encoding byte.
enum TextEncoding : uint8_t { Latin1 = 0, Utf16Bom = 1, Utf16BigEndian = 2, Utf8 = 3 };

// Decodes bytes in an ID3v2 encoding into UTF-8. Invalid sequences become U+FFFD, so a hostile
// tag still yields well-formed text; a UTF-16 text without a BOM is read as little-endian.
std::string DecodeText(const uint8_t* data, std::size_t size, TextEncoding encoding);

// Length of a terminated text at data (up to size) and the bytes it occupies with its terminator
// (one zero byte, or two on a 2-byte boundary for UTF-16). A missing terminator ends at size.
struct TextSpan {
    std::size_t length;
    std::size_t consumed;
};
TextSpan FindTextEnd(const uint8_t* data, std::size_t size, TextEncoding encoding);
// The terminated text at data, decoded; what follows its terminator is not read.
std::string DecodeTerminated(const uint8_t* data, std::size_t size, TextEncoding encoding);

// Appends text (UTF-8) in the given encoding, with a BOM for Utf16Bom; no terminator.
// Latin1 takes code points above U+00FF as '?'.
void EncodeText(const std::string& utf8, TextEncoding encoding, std::vector<uint8_t>& out);
void AppendTerminator(TextEncoding encoding, std::vector<uint8_t>& out);

// True when every code point of the UTF-8 text fits ISO-8859-1.
bool FitsLatin1(const std::string& utf8);

// Code points of a UTF-8 text (U+FFFD for bad sequences) and back.
std::u32string Utf8ToCodePoints(const std::string& utf8);
void AppendUtf8(char32_t codePoint, std::string& out);

// True when text is exactly count ASCII digits.
bool IsDigits(const std::string& text, std::size_t count);

} // namespace tags
