#include "mp3/mp3_scan.h"
#include "reference_codecs/tags/trailing_tags.h"
#include "tags/tag_bytes.h"

using namespace mp3test;

namespace {

// An appended v2.4 tag: header, frames, footer.
Bytes Appended(const std::string& title) {
    const Bytes frames = Frame24("TIT2", Bytes{3} + B(title));
    const Bytes size = Syncsafe(uint32_t(frames.size()));
    return B("ID3") + Bytes{4, 0, 0x10} + size + frames + B("3DI") + Bytes{4, 0, 0x10} + size;
}

} // namespace

TEST(TrailingTags, ASecondTagOfAKindBelowTheFirstIsNoBodyAndMakesTheTagsUnreadable) {
    // Dropping the outer tag on an update would leave the inner one at the end of the file, a
    // tag then and not audio any more: so it is no audio now either, and nothing is written.
    const Bytes audio = Audio(3);
    const struct {
        const char* what;
        Bytes tags;
    } cases[] = {
        {"two appended ID3v2 tags", Appended("inner") + Appended("outer")},
        {"two APEv2 tags", ApeTag({{"Title", B("a")}}) + ApeTag({{"Title", B("b")}})},
        {"two Lyrics3v2 blocks", Lyrics3v2({{"ETT", "a"}}) + Lyrics3v2({{"ETT", "b"}})},
    };
    for (const auto& c : cases) {
        const Bytes file = audio + c.tags + Id3v1("t", "a", "2000", 1, 0);
        tags::MemorySource source(file);
        tags::TrailingTags tags;
        ASSERT_TRUE(tags::FindTrailingTags(source, 0, tags)) << c.what;
        EXPECT_EQ(tags.bodyEnd, audio.size()) << c.what;
        EXPECT_TRUE(tags.repeatedKind) << c.what;
        const mp3::Mp3Scan scan = Scan(file);
        EXPECT_FALSE(scan.tagsReadable) << c.what;
        EXPECT_EQ(Apply(file, mp3::PlanRemoval(scan)), audio) << c.what;
    }
    // One of each kind is the ordinary case.
    tags::MemorySource source(audio + ApeTag({{"Title", B("a")}}) + Lyrics3v2({{"ETT", "b"}}) +
                              Appended("c"));
    tags::TrailingTags tags;
    ASSERT_TRUE(tags::FindTrailingTags(source, 0, tags));
    EXPECT_EQ(tags.bodyEnd, audio.size());
    EXPECT_FALSE(tags.repeatedKind);
}
