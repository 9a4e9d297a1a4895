#pragma once

// Ogg files for the codec's tests: the samples Debian's writers made (samples/), and the tools to
// take them apart and put them together again page by page.

#include "reference_codecs/ogg/core/ogg_page.h"
#include "reference_codecs/ogg/core/ogg_stream.h"
#include "reference_codecs/ogg/core/ogg_write_plan.h"
#include "tags/tag_bytes.h"
#include "test_paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace oggtest {

using namespace tagtest;

inline Bytes ReadSample(const std::string& name) {
    std::ifstream in(std::string(SWX_SOURCE_DIR "\\tests\\ogg\\samples\\") + name,
                     std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file's pages as stored, read by the page headers alone (no CRC checked).
inline std::vector<Bytes> SplitPages(const Bytes& file) {
    std::vector<Bytes> pages;
    for (std::size_t at = 0; at + ogg::pageHeaderSize <= file.size();) {
        std::size_t size = ogg::pageHeaderSize + file[at + 26];
        for (std::size_t s = 0; s < file[at + 26]; ++s) {
            size += file[at + ogg::pageHeaderSize + s];
        }
        pages.emplace_back(file.begin() + std::ptrdiff_t(at),
                           file.begin() + std::ptrdiff_t(std::min(at + size, file.size())));
        at += size;
    }
    return pages;
}

inline Bytes Join(const std::vector<Bytes>& pages) {
    Bytes file;
    for (const Bytes& page : pages) {
        file = file + page;
    }
    return file;
}

inline uint32_t SequenceOf(const Bytes& page) {
    return uint32_t(page[18]) | (uint32_t(page[19]) << 8) | (uint32_t(page[20]) << 16) |
           (uint32_t(page[21]) << 24);
}

// The page with its CRC made to match its bytes again, after a test changed them.
inline Bytes Resealed(Bytes page) {
    const uint32_t crc = ogg::PageCrc(page.data(), page.size());
    for (int i = 0; i < 4; ++i) {
        page[ogg::crcOffset + i] = uint8_t(crc >> (8 * i));
    }
    return page;
}

inline ogg::ScanError Scan(const Bytes& file, ogg::OggStream& stream) {
    tags::MemorySource source(file);
    return ogg::ScanOgg(source, stream);
}

} // namespace oggtest

namespace oggtest {

// The new file a plan makes of the old one, its audio pages renumbered as the writer does.
inline Bytes Apply(const Bytes& file, const WritePlan& plan) {
    Bytes out = plan.head;
    const uint8_t* kept = file.data() + plan.keepFrom;
    const std::size_t keptSize = std::size_t(plan.keepTo - plan.keepFrom);
    if (!plan.rewriteKept) {
        return out + Bytes(kept, kept + keptSize);
    }
    auto rewrite = plan.rewriteKept; // a copy, so that the plan can be carried out again
    EXPECT_TRUE(rewrite(kept, keptSize, false, out));
    EXPECT_TRUE(rewrite(nullptr, 0, true, out));
    EXPECT_LE(out.size() - plan.head.size(), plan.rewrittenKeptBound);
    return out;
}

inline Bytes VorbisHeader(const Bytes& comments) {
    return B("\x03vorbis") + comments + Bytes{1};
}

// after: padding, or extra data when its first byte has its lowest bit set.
inline Bytes OpusHeader(const Bytes& comments, const Bytes& after = {}) {
    return B("OpusTags") + comments + after;
}

// The sample with packet as its comment header, laid out by the core's own tested page writer
// as layout says; inPlace, when given, learns whether the pages fill the sample's own.
inline Bytes WithCommentHeader(const char* sample, const Bytes& packet,
                               const ogg::CommentLayout& layout = {false, 0, 0},
                               bool* inPlace = nullptr) {
    const Bytes file = ReadSample(sample);
    ogg::OggStream stream;
    EXPECT_EQ(Scan(file, stream), ogg::ScanError::none) << sample;
    WritePlan plan;
    EXPECT_TRUE(ogg::PlanHeaderPages(stream, packet, layout, plan)) << sample;
    if (inPlace) {
        *inPlace = plan.inPlace;
    }
    return Apply(file, plan);
}

} // namespace oggtest
