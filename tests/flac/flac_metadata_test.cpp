/*
 * Checks that a stream info body parses back into the numbers it was built from, including a
 * sample total wider than 32 bits, and that a zero sample rate or missing last byte is refused.
 */
#include "flac/flac_bytes.h"
#include "reference_codecs/flac/core/metadata_blocks.h"

#include <gtest/gtest.h>

using namespace flactest;

TEST(FlacMetadata, StreamInfoNumbersAndRefusals) {
    flac::StreamInfoNumbers info;
    ASSERT_TRUE(flac::ParseStreamInfo(StreamInfo(96000, 6, 24, 0x123456789ull), info));
    EXPECT_EQ(info.sampleRate, 96000u);
    EXPECT_EQ(info.channels, 6u);
    EXPECT_EQ(info.bitsPerSample, 24u);
    EXPECT_EQ(info.totalSamples, 0x123456789ull);

    EXPECT_FALSE(flac::ParseStreamInfo(StreamInfo(0), info));
    Bytes shorter = StreamInfo();
    shorter.pop_back();
    EXPECT_FALSE(flac::ParseStreamInfo(shorter, info));
}
