/*
 * Checks the parsing and rendering of Vorbis comment packets and picture records, and the reading
 * of dimensions from image headers. Well-formed bytes are parsed, compared field by field and
 * rendered back to the same bytes. Bodies whose lengths or counts claim more than is present must
 * be refused.
 */
#include "reference_codecs/tags/vorbis_comment.h"
#include "tags/tag_bytes.h"

#include <gtest/gtest.h>

using namespace tagtest;

TEST(VorbisComment, CommentsRoundTripAndLyingLengthsAreRefused) {
    const Bytes body = Comments("reference libFLAC", {"TITLE=x", "ARTIST=\xE5\xB1\xB1"});
    tags::VorbisComments comments;
    ASSERT_TRUE(tags::ParseVorbisComments(body.data(), body.size(), comments));
    EXPECT_EQ(comments.vendor, "reference libFLAC");
    EXPECT_EQ(comments.fields, (std::vector<std::string>{"TITLE=x", "ARTIST=\xE5\xB1\xB1"}));
    EXPECT_EQ(tags::RenderVorbisComments(comments), body);

    // Each body is well formed up to the one length or count that its remaining bytes cannot
    // satisfy.
    const struct {
        const char* what;
        Bytes body;
    } bad[] = {
        {"vendor longer than the block", LittleEndian32(100) + B("abc")},
        {"count larger than the fields",
         LittleEndian32(1) + B("v") + LittleEndian32(2) + LittleEndian32(3) + B("A=1")},
        {"huge count", LittleEndian32(1) + B("v") + LittleEndian32(0xFFFFFFFF)},
        {"field longer than the block",
         LittleEndian32(0) + LittleEndian32(1) + LittleEndian32(0xFFFFFFF0) + B("A=1")},
        {"no count", LittleEndian32(1) + B("v")},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(tags::ParseVorbisComments(c.body.data(), c.body.size(), comments)) << c.what;
    }
}

TEST(VorbisComment, PictureKeepsEveryFieldAndRefusesOverflowingLengths) {
    const Bytes body = PictureBody(3, "image/png", "Обложка", {1, 2, 3, 4}, 640, 480);
    tags::PictureBlock picture;
    ASSERT_TRUE(tags::ParsePicture(body.data(), body.size(), picture));
    EXPECT_EQ(picture.pictureType, 3u);
    EXPECT_EQ(picture.mime, "image/png");
    EXPECT_EQ(picture.description, "Обложка");
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 480u);
    EXPECT_EQ(picture.depth, 24u);
    EXPECT_EQ(picture.data, (Bytes{1, 2, 3, 4}));
    // The colour count is not compared above; this byte comparison covers it too.
    EXPECT_EQ(tags::RenderPicture(picture), body);

    // Each length field in turn claims more than is there, up to wrapping a 32-bit sum.
    for (std::size_t at : {std::size_t(4), std::size_t(8 + 9), body.size() - 4 - 4}) {
        // The offsets are the length fields of the MIME type (4), the description (17, after 9
        // MIME bytes) and the data (8 from the end). In 32 bits, 8 + 0xFFFFFFFF would wrap to 7
        // and look in range; 100 is simply longer than the record.
        for (uint32_t claim : {0xFFFFFFFFu, 0xFFFFFFF0u, 100u}) {
            Bytes b = body;
            const Bytes c = BigEndian32(claim);
            std::copy(c.begin(), c.end(), b.begin() + std::ptrdiff_t(at));
            EXPECT_FALSE(tags::ParsePicture(b.data(), b.size(), picture)) << at << " " << claim;
        }
    }
    EXPECT_FALSE(tags::ParsePicture(body.data(), body.size() - 1, picture));
}

TEST(VorbisComment, ImageDimensionsFromTheImagesOwnHeader) {
    const Bytes pngHeader = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + BigEndian32(13) +
                            B("IHDR") + BigEndian32(300) + BigEndian32(200);
    // Bit depth 8 with colour type 6 (RGBA) gives 4 x 8 = 32 bits. Four zeros fill the CRC's
    // place.
    const Bytes rgba = pngHeader + Bytes{8, 6, 0, 0, 0} + Bytes(4, 0);
    // Colour type 3 is indexed: the 15 PLTE bytes at 3 per entry make the 5 colours expected
    // below.
    const Bytes indexed = pngHeader + Bytes{4, 3, 0, 0, 0} + Bytes(4, 0) + BigEndian32(3 * 5) +
                          B("PLTE") + Bytes(15, 0) + Bytes(4, 0);
    // The APP0 length of 4 counts its own two bytes, so the next marker follows two data bytes
    // later. The C2 frame header stores height 50 before width 70, and 3 components of 8 bits give
    // 24.
    const Bytes jpeg =
        Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC2, 0, 11, 8, 0, 50, 0, 70, 3, 0, 0, 0};
    // A colour resolution of 8 bits and a table of 32 colours.
    const Bytes gif = B("GIF89a") + Bytes{20, 0, 10, 0, 0x80 | 0x70 | 0x04, 0, 0};
    // In the GIF flags the low three bits hold 4, so the table has 2^(4+1) = 32 colours. The
    // colours field is 0 for images without a palette.
    const struct {
        const char* what;
        Bytes image;
        uint32_t width, height, depth, colors;
    } cases[] = {
        {"PNG RGBA", rgba, 300, 200, 32, 0},
        // An indexed image's pixels are palette colours of 24 bits, as flac and opusinfo say.
        {"PNG indexed", indexed, 300, 200, 24, 5},
        {"progressive JPEG after an APP0 segment", jpeg, 70, 50, 24, 0},
        {"GIF with a colour table", gif, 20, 10, 24, 32},
    };
    for (const auto& c : cases) {
        tags::PictureBlock p;
        ASSERT_TRUE(tags::ReadImageDimensions(c.image, p)) << c.what;
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
        EXPECT_EQ(p.depth, c.depth) << c.what;
        EXPECT_EQ(p.colors, c.colors) << c.what;
    }
    tags::PictureBlock p;
    // The cut PNG ends after its width, before the height; the JPEG's segment claims 200 bytes
    // that are not there.
    for (const Bytes& other : {B("BM not an image we read"), Bytes(rgba.begin(), rgba.begin() + 20),
                               Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 200}}) {
        EXPECT_FALSE(tags::ReadImageDimensions(other, p));
    }
}
