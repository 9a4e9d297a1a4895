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

// The new file a plan makes of the old file's bytes data. Kept bytes that the plan changes as
// they are copied go through its rewriteKept in uneven pieces, so that its units straddle them,
// and must stay within its bound.
inline std::vector<uint8_t> Apply(const uint8_t* data, const WritePlan& plan) {
    std::vector<uint8_t> out = plan.head;
    const uint8_t* kept = data + plan.keepFrom;
    const std::size_t size = std::size_t(plan.keepTo - plan.keepFrom);
    if (!plan.rewriteKept) {
        out.insert(out.end(), kept, kept + size);
    } else {
        auto rewrite = plan.rewriteKept; // a copy, so that the plan can be carried out again
        for (std::size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 + 1) {
            Check(rewrite(kept + at, std::min(piece, size - at), false, out), "kept bytes changed");
        }
        Check(rewrite(nullptr, 0, true, out), "kept bytes end whole");
        Check(out.size() - plan.head.size() <= plan.rewrittenKeptBound, "within the plan's bound");
    }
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
