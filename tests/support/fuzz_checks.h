#pragma once

// What the codec cores' libFuzzer targets share. Plain C++ without Win32 or GoogleTest: the
// targets are built natively with clang (tests/support/fuzz_smoke.sh).
#include "reference_codecs/common/write_plan.h"
#include "reference_codecs/tags/tag_item.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzzcheck {

// An invariant: a broken one aborts with its name, so that libFuzzer keeps the input.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The new file a plan makes of the old file's bytes data.
inline std::vector<uint8_t> Apply(const uint8_t* data, const WritePlan& plan) {
    std::vector<uint8_t> out = plan.head;
    out.insert(out.end(), data + plan.keepFrom, data + plan.keepTo);
    out.insert(out.end(), plan.tail.begin(), plan.tail.end());
    return out;
}

// The same elements in the same order, payloads included.
inline bool SameItems(const std::vector<tags::TagItem>& a, const std::vector<tags::TagItem>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const tags::TagItem& x, const tags::TagItem& y) {
                                                  return x.name == y.name && x.value == y.value &&
                                                         x.payload == y.payload;
                                              });
}

} // namespace fuzzcheck
