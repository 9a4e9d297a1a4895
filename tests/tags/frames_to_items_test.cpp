/*
 * Converts a v2.3 tag to v2.4 by reading it into elements and rendering those again, which shows
 * that the elements carry enough to rebuild frames under their newer names.
 */
#include "tags/tag_items.h"

using namespace tagtest;

TEST(FramesToItems, V23TagConvertsToV24Frames) {
    const Bytes v23 =
        Tag(3, {Frame23("TYER", Latin1Text("1987")), Frame23("TDAT", Latin1Text("3112")),
                Frame23("TIME", Latin1Text("2359")), Frame23("TORY", Latin1Text("1970")),
                Frame23("IPLS", Latin1Text("guitar") + Bytes{0} + B("Ann") + Bytes{0}),
                Frame23("TCON", Latin1Text("(17)(9)Heavy")),
                Frame23("TXXX", Latin1Text("TMOO") + Bytes{0} + B("dark")),
                Frame23("TRDA", Latin1Text("May 1st"))});
    const std::map<std::string, std::vector<Bytes>> frames = FramesOf(Render(ReadItems(v23), 4));
    // TDAT is day then month, so 1987, 3112 and 2359 join into one timestamp. The leading byte 3
    // marks UTF-8. TMOO is a real v2.4 frame and leaves TXXX, while TRDA has no successor and
    // moves into it.
    const std::map<std::string, std::vector<Bytes>> expected = {
        {"TDRC", {Bytes{3} + B("1987-12-31T23:59")}},
        {"TDOR", {Bytes{3} + B("1970")}},
        {"TIPL", {Bytes{3} + B("guitar") + Bytes{0} + B("Ann")}},
        {"TCON", {Bytes{3} + B("Rock") + Bytes{0} + B("Metal") + Bytes{0} + B("Heavy")}},
        {"TMOO", {Bytes{3} + B("dark")}},
        {"TXXX", {Bytes{3} + B("TRDA") + Bytes{0} + B("May 1st")}},
    };
    EXPECT_EQ(frames, expected);
}
