#pragma once

// Elements through the tag layer: items -> frames -> tag bytes -> items, what the APE reader makes
// of a tag, and element lists described so that a whole list compares in one assertion.

#include "reference_codecs/tags/apev2.h"
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/id3v2_writer.h"
#include "reference_codecs/tags/items_to_frames.h"
#include "tags/tag_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tagtest {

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
    std::map<std::string, std::vector<Bytes>> frames;
    for (const tags::Id3Frame& f : parsed.frames) {
        frames[f.id].push_back(f.body);
    }
    return frames;
}

inline void ExpectSameItems(const std::vector<tags::TagItem>& actual,
                            const std::vector<tags::TagItem>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(actual[i].payload, expected[i].payload) << expected[i].name;
    }
}

// What the APE reader makes of a whole tag, which it must read.
inline std::vector<tags::TagItem> ApeItems(const Bytes& tag) {
    std::vector<tags::TagItem> items;
    EXPECT_TRUE(tags::ReadApeItems(tag.data(), tag.size(), items));
    return items;
}

// PRIV as the APE reader makes it of a binary item: the key as owner, the bytes.
inline Bytes ApeObject(const std::string& key, const Bytes& data) {
    return B(key) + Bytes{0} + data;
}

// "name=value" for each element, payloads in hex, so that a whole list compares in one assertion.
inline std::vector<std::string> Describe(const std::vector<tags::TagItem>& items) {
    std::vector<std::string> out;
    for (const tags::TagItem& item : items) {
        std::string text = item.name + "=" + item.value;
        if (!item.payload.empty()) {
            text += " +";
            for (uint8_t b : item.payload) {
                static const char hexDigits[] = "0123456789abcdef";
                text += hexDigits[b >> 4];
                text += hexDigits[b & 15];
            }
        }
        out.push_back(std::move(text));
    }
    return out;
}

inline std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace tagtest
