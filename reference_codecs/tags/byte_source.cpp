/*
 * Bounds-checked reads from memory, and a helper that loads a range into a vector.
 */
#include "reference_codecs/tags/byte_source.h"

#include <cstring>

namespace tags {

bool MemorySource::Read(uint64_t position, void* buffer, std::size_t count) {
    // Written as a subtraction because position + count could wrap.
    if (position > size_ || count > size_ - position) {
        return false;
    }
    // An empty source may have null data.
    if (count != 0) {
        std::memcpy(buffer, data_ + position, count);
    }
    return true;
}

std::vector<uint8_t> ReadBytes(ByteSource& source, uint64_t position, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    if (count == 0 || !source.Read(position, bytes.data(), count)) {
        bytes.clear();
    }
    return bytes;
}

} // namespace tags
