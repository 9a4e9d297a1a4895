#include "reference_codecs/ogg/core/ogg_page.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The CRC as its definition states it, a bit at a time.
uint32_t CrcBitByBit(uint32_t crc, const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

} // namespace

// Every length around the sixteen- and sixty-four-byte blocks, at every alignment, from any
// running CRC, and a page-sized run, give the CRC the definition gives: a wrong CRC would refuse
// every real file or seal a damaged page.
TEST(OggPage, CrcIsTheDefinitionsForEveryLengthAlignmentAndStart) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(70000);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size <= 300; ++size) {
            const uint32_t start = offset % 2 ? uint32_t(random()) : 0;
            ASSERT_EQ(ogg::UpdateCrc(start, bytes.data() + offset, size),
                      CrcBitByBit(start, bytes.data() + offset, size))
                << "offset " << offset << ", size " << size;
        }
    }
    const uint32_t start = 0x12345678u;
    EXPECT_EQ(ogg::UpdateCrc(start, bytes.data() + 3, 65307),
              CrcBitByBit(start, bytes.data() + 3, 65307));
    // A known value: "123456789" under this polynomial, without inversions.
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ogg::UpdateCrc(0, check, sizeof check), 0x89A1897Fu);
}
