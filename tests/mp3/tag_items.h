/*
 * Turns elements into the bytes of one tag and parses such bytes back, either to elements or to
 * raw frame bodies, so that tests can compare at both levels. Steps that report success are
 * checked with EXPECT, because gtest's ASSERT macros cannot be used in functions that return a
 * value.
 */
#pragma once

// Elements through the codec's writer and reader: items -> frames -> tag bytes -> items.

#include "mp3/mp3_bytes.h"
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/id3v2_writer.h"
#include "reference_codecs/tags/items_to_frames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mp3test {

inline Bytes Render(const std::vector<tags::TagItem>& items, int version) {
    Bytes frames, tag;
    EXPECT_TRUE(tags::RenderFrames(tags::ItemsToFrames(items, version), version, frames));
    EXPECT_TRUE(tags::RenderTag(frames, version, 0, tag));
    return tag;
}

inline std::vector<tags::TagItem> ReadItems(const Bytes& tag) {
    tags::Id3v2Tag parsed;
    EXPECT_TRUE(tags::ParseId3v2(tag.data(), tag.size(), parsed));
    return tags::FramesToItems(parsed);
}

// Frame id -> bodies of the frames with that id, in tag order.
inline std::map<std::string, std::vector<Bytes>> FramesOf(const Bytes& tag) {
    tags::Id3v2Tag parsed;
    EXPECT_TRUE(tags::ParseId3v2(tag.data(), tag.size(), parsed));
    // An id without frames has no key here, so callers ask count() before at().
    std::map<std::string, std::vector<Bytes>> frames;
    for (const tags::Id3Frame& f : parsed.frames) {
        frames[f.id].push_back(f.body);
    }
    return frames;
}

inline void ExpectSameItems(const std::vector<tags::TagItem>& actual,
                            const std::vector<tags::TagItem>& expected) {
    // Leaves this helper before the loop could index past a shorter list; the calling test itself
    // runs on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(actual[i].payload, expected[i].payload) << expected[i].name;
    }
}

} // namespace mp3test
