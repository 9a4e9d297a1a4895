#pragma once

// Whole files through the tag core, as the codec drives it: scan, plan, and the bytes a plan
// leaves.

#include "mp3/mp3_bytes.h"
#include "reference_codecs/mp3/core/mp3_file.h"
#include "tags/tag_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mp3test {

inline mp3::Mp3Scan Scan(const Bytes& file) {
    tags::MemorySource source(file);
    mp3::Mp3Scan scan;
    EXPECT_TRUE(mp3::ScanMp3(source, scan));
    return scan;
}

// The bytes that a plan of either codec's lays over the old file.
template <class Plan> Bytes Apply(const Bytes& file, const Plan& plan) {
    return plan.head +
           Bytes(file.begin() + std::ptrdiff_t(plan.keepFrom),
                 file.begin() + std::ptrdiff_t(plan.keepTo)) +
           plan.tail;
}

// The file after the update that writes its own elements back, as the tag job does.
inline Bytes Update(const Bytes& file, int version, bool writeId3v1 = false) {
    tags::WriteSettings settings;
    settings.version = version;
    settings.writeId3v1 = writeId3v1;
    WritePlan plan;
    EXPECT_TRUE(mp3::PlanTagWrite(Scan(file), Scan(file).items, settings, plan));
    return Apply(file, plan);
}

// The bytes between the leading and the trailing tags.
inline Bytes BodyOf(const Bytes& file) {
    const mp3::Mp3Scan scan = Scan(file);
    return Bytes(file.begin() + std::ptrdiff_t(scan.headEnd),
                 file.begin() + std::ptrdiff_t(scan.trailing.bodyEnd));
}

inline std::string ValueOf(const mp3::Mp3Scan& scan, const std::string& name) {
    for (const tags::TagItem& item : scan.items) {
        if (item.name == name) {
            return item.value;
        }
    }
    return "<none>";
}

} // namespace mp3test
