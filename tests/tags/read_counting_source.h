#pragma once

#include "reference_codecs/tags/byte_source.h"

#include <cstdint>
#include <vector>

namespace tagtest {

// Bytes in memory that count the reads touching the bytes from watchFrom on.
class ReadCountingSource : public tags::MemorySource {
public:
    ReadCountingSource(const std::vector<uint8_t>& bytes, uint64_t watchFrom)
        : tags::MemorySource(bytes), watchFrom_(watchFrom) {}
    bool Read(uint64_t position, void* buffer, std::size_t count) override {
        if (position + count > watchFrom_) {
            ++watchedReads;
        }
        return tags::MemorySource::Read(position, buffer, count);
    }
    int watchedReads = 0;

private:
    uint64_t watchFrom_;
};

} // namespace tagtest
