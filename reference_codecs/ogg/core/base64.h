#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ogg {

// Base64 with the standard alphabet and '=' padding, as METADATA_BLOCK_PICTURE and COVERART
// fields carry images.
void AppendBase64(const uint8_t* bytes, std::size_t size, std::string& text);
// False for a text that is no base64: a character outside the alphabet, a length that is no
// multiple of four, padding anywhere but at the end.
bool DecodeBase64(const char* text, std::size_t size, std::vector<uint8_t>& bytes);

} // namespace ogg
