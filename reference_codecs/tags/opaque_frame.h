#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tags {

// Moves a compressed or encrypted frame's header extras (the bytes stored after its frame
// header) into the order and form of the target version, 3 or 4, and its format flags into that
// version's: v2.3 stores [decompressed size][method][group], v2.4 [group][method][data length].
// The flags never say unsynchronised: the stored bytes are held with it undone. False when the
// stored bytes are too short for the extras their flags announce, or the size does not fit the
// target's field or has none there (v2.3 keeps the size of compressed frames only).
bool ConvertOpaqueFrame(std::vector<uint8_t>& stored, uint8_t& storedVersion, uint8_t& flags,
                        int version);

// The data of a compressed frame (zlib), inflated; false when it is no complete zlib stream or
// inflates to more than maxInflatedFrame bytes. Such a frame is kept as stored instead.
constexpr std::size_t maxInflatedFrame = 16u << 20;
bool InflateFrameData(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out);

} // namespace tags
