#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tags {

// A PRIV frame's body: the owner (Latin-1, terminated), then the owner's bytes. Owners are UTF-8
// here, as every text of an element is.
std::vector<uint8_t> PrivBody(const std::string& owner, const uint8_t* data, std::size_t size);

// The owner and the bytes after it; false when the owner has no terminator, in which case the
// whole body is the owner and data is empty.
bool SplitPrivBody(const std::vector<uint8_t>& body, std::string& owner,
                   std::vector<uint8_t>& data);

} // namespace tags
