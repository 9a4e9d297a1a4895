#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tags {

// Random access to a file's bytes, so the parser can look at a tag at the start and the tags at
// the end without holding the audio in memory. A read past the end fails as a whole.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t position, void* buffer, std::size_t count) = 0;
};

// Bytes already in memory: tests, the fuzzer, and small files.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit MemorySource(const std::vector<uint8_t>& bytes)
        : data_(bytes.data()), size_(bytes.size()) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t position, void* buffer, std::size_t count) override;

private:
    const uint8_t* data_;
    std::size_t size_;
};

// Reads count bytes at position into a vector; empty on failure (and for a count of 0).
std::vector<uint8_t> ReadBytes(ByteSource& source, uint64_t position, std::size_t count);

inline uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint32_t ReadBigEndian16(const uint8_t* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
inline uint32_t ReadBigEndian24(const uint8_t* p) {
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}
inline uint32_t ReadLittleEndian32(const uint8_t* p) {
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
// Seven bits per byte; false when a byte has its top bit set (not a valid syncsafe number).
inline bool ReadSyncsafe32(const uint8_t* p, uint32_t& value) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) {
        return false;
    }
    value = (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
    return true;
}

inline void PutBigEndian32(uint32_t v, std::vector<uint8_t>& out) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void PutLittleEndian32(uint32_t v, std::vector<uint8_t>& out) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}
// The caller keeps v below 2^28; the top four bits would be lost.
inline void PutSyncsafe32(uint32_t v, std::vector<uint8_t>& out) {
    out.push_back(uint8_t((v >> 21) & 0x7F));
    out.push_back(uint8_t((v >> 14) & 0x7F));
    out.push_back(uint8_t((v >> 7) & 0x7F));
    out.push_back(uint8_t(v & 0x7F));
}

} // namespace tags
