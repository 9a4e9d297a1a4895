/*
 * Feeds hand-built ID3v2 tags of versions 2.2, 2.3 and 2.4 through ParseId3v2 and then
 * FramesToItems, and checks the elements that come out. Read runs both steps and flattens the
 * result to strings, so most tests are tables of tag bytes against such strings. The picture test
 * calls the two functions itself because it compares payload bytes, of which Read reports just the
 * number.
 */
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "tags/tag_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace tagtest;

namespace {

// "name=value" for each element, so a whole tag compares in one assertion.
std::vector<std::string> Read(const Bytes& bytes) {
    tags::Id3v2Tag tag;
    if (!tags::ParseId3v2(bytes.data(), bytes.size(), tag)) {
        // The marker keeps a refused tag apart from one that parses but holds no elements.
        return {"<unparsed>"};
    }
    std::vector<std::string> out;
    for (const tags::TagItem& item : tags::FramesToItems(tag)) {
        // A payload adds '+' and its byte count, so a frame kept as two raw bytes with no text
        // reads "TIT2=+2".
        out.push_back(item.name + "=" + item.value +
                      (item.payload.empty() ? "" : "+" + std::to_string(item.payload.size())));
    }
    return out;
}

Bytes Deflate(const Bytes& data) {
    // compressBound gives the worst-case size; compress then stores the real one in size, and the
    // buffer is cut to it so that no unused bytes end up in the frame. EXPECT is used because
    // ASSERT cannot appear in a function that returns a value.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), uLong(data.size())), Z_OK);
    out.resize(size);
    return out;
}

// The expected strings are compared in order, and what names the row when it fails.
struct ParseCase {
    const char* what;
    Bytes tag;
    std::vector<std::string> expected;
};

} // namespace

TEST(Id3v2Tag, ReadsEveryVersionAndLayout) {
    const Bytes v23UnsyncBody = Frame23("TIT2", Bytes{0, 0xFF, 0xE0, 'x'}); // size counts 4 bytes
    // Offset 12 lies after the 10-byte frame header, the encoding byte and 0xFF, so the stuffed
    // zero lands between 0xFF and 0xE0. The v2.3 frame size still counts the 4 bytes from before
    // stuffing, so the zeros have to be removed from the whole tag before frames are measured.
    const Bytes v23Unsync =
        Wrap(3, 0x80,
             Bytes(v23UnsyncBody.begin(), v23UnsyncBody.begin() + 12) + Bytes{0x00} +
                 Bytes(v23UnsyncBody.begin() + 12, v23UnsyncBody.end()));
    // The v2.3 extended header size leaves out its own four bytes, so 6 is followed by 6 more; the
    // v2.4 size is syncsafe and includes them, so 6 is followed by 2. The plain size 200 is 0xC8,
    // whose high bit no syncsafe byte can have; it covers the encoding byte and 199 letters. In
    // v2.4 frame flags 0x40 adds a group id, 0x02 marks unsynchronisation and 0x01 adds a data
    // length, so 0x41 puts five bytes before the text.
    const ParseCase cases[] = {
        {"v2.2 three-letter frames",
         Tag(2, {Frame22("TT2", Latin1Text("Old")), Frame22("TP1", Latin1Text("Band"))}),
         {"TITLE=Old", "ARTIST=Band"}},
        {"v2.3 with padding", Tag(3, {Frame23("TALB", Latin1Text("Disc"))}, 100), {"ALBUM=Disc"}},
        {"v2.3 whole-tag unsynchronisation", v23Unsync, {"TITLE=\xC3\xBF\xC3\xA0x"}},
        {"v2.3 extended header",
         Wrap(3, 0x40, BigEndian32(6) + Bytes(6, 0) + Frame23("TIT2", Latin1Text("x"))),
         {"TITLE=x"}},
        {"v2.4 extended header",
         Wrap(4, 0x40, Syncsafe(6) + Bytes{1, 0} + Frame24("TIT2", Bytes{3, 'y'})),
         {"TITLE=y"}},
        {"v2.4 extended-header flag without an extended header",
         Wrap(4, 0x40, Frame24("TIT2", Bytes{3, 'y'})),
         {"TITLE=y"}},
        {"v2.3 extended-header flag without an extended header",
         Wrap(3, 0x40, Frame23("TIT2", Latin1Text("x"))),
         {"TITLE=x"}},
        {"a frame one byte past the tag is cut at its end",
         Wrap(3, 0,
              Frame23("TPE1", Latin1Text("a")) + B("TIT2") + BigEndian32(4) + Bytes{0, 0} +
                  Latin1Text("xy")),
         {"ARTIST=a", "TITLE=xy"}},
        {"v2.4 footer",
         Wrap(4, 0x10, Frame24("TIT2", Bytes{3, 'z'}) + B("3DI") + Bytes{4, 0, 0x10} + Syncsafe(12),
              10),
         {"TITLE=z"}},
        {"v2.4 frame unsynchronisation",
         Tag(4, {Frame24("TIT2", Bytes{0, 0xFF, 0x00, 'q'}, 0x02)}),
         {"TITLE=\xC3\xBFq"}},
        {"v2.4 group id and data length indicator",
         Tag(4, {Frame24("TALB", Bytes{7} + Syncsafe(3) + Bytes{3, 'A', 'B'}, 0x41)}),
         {"ALBUM=AB"}},
        {"v2.4 with plain 32-bit frame sizes",
         Tag(4, {B("TIT2") + BigEndian32(200) + Bytes{0, 0} + Bytes{3} + Bytes(199, 'y'),
                 Frame24("TPE1", Bytes{3, 'A'})}),
         {"TITLE=" + std::string(199, 'y'), "ARTIST=A"}},
        {"zero-length frames are skipped",
         Tag(3, {Frame23("TIT2", {}), Frame23("TALB", Latin1Text("a"))}),
         {"ALBUM=a"}},
        {"a compressed frame that does not inflate is kept as stored",
         Tag(3, {Frame23("TIT2", BigEndian32(9) + Bytes{0x78, 0x9C}, 0x80)}),
         {"TIT2#380=+6"}},
        {"a bogus encoding keeps the frame as bytes",
         Tag(4, {Frame24("TIT2", Bytes{9, 'a'})}),
         {"TIT2=+2"}},
        {"a comment without a language",
         Tag(3, {Frame23("COMM", Bytes{0, 0, 0, 0} + B("d") + Bytes{0} + B("text"))}),
         {"COMM:XXX:d=text"}},
        {"junk where padding belongs ends the frames",
         Tag(3, {Frame23("TIT2", Latin1Text("x")), B("xx\x01yz")}),
         {"TITLE=x"}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Read(c.tag), c.expected) << c.what;
    }
}

TEST(Id3v2Tag, RefusesTagsThatCannotBeReadInFull) {
    // The tag is complete here; the first row drops its last byte, so the header promises one byte
    // more than is there.
    const Bytes tooLong = Tag(3, {Frame23("TIT2", Latin1Text("x"))});
    // In the extended header rows the tag size of 20 matches the 4 + 16 bytes that follow, so only
    // the inner size is wrong. 0x0FFFFFFF is the largest value four syncsafe bytes can hold.
    const ParseCase cases[] = {
        {"tag size past the bytes", Bytes(tooLong.begin(), tooLong.end() - 1), {"<unparsed>"}},
        {"huge v2.3 extended header",
         TagHeader(3, 0x40, 20) + BigEndian32(0xFFFFFFF0) + Bytes(16, 0),
         {"<unparsed>"}},
        {"huge v2.4 extended header",
         TagHeader(4, 0x40, 20) + Syncsafe(0x0FFFFFFF) + Bytes(16, 0),
         {"<unparsed>"}},
        {"size with a high bit (not syncsafe)",
         B("ID3") + Bytes{3, 0, 0, 0x7F, 0xFF, 0x00, 0x7F},
         {"<unparsed>"}},
        {"truncated header", B("ID3") + Bytes{3, 0}, {"<unparsed>"}},
        {"unknown major version", TagHeader(5, 0, 0), {"<unparsed>"}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Read(c.tag), c.expected) << c.what;
    }
}

TEST(Id3v2Tag, DecodesAllFourTextEncodings) {
    // "Zoë 日" in each encoding.
    const Bytes utf16le = Bytes{0xFF, 0xFE, 'Z', 0, 'o', 0, 0xEB, 0, ' ', 0, 0xE5, 0x65};
    const Bytes utf16be = Bytes{0xFE, 0xFF, 0, 'Z', 0, 'o', 0, 0xEB, 0, ' ', 0x65, 0xE5};
    // This one has no byte order mark, since encoding 2 is big-endian by definition. Encoding 1
    // relies on the mark, which is why it is tried in both orders.
    const Bytes plainBe = Bytes{0, 'Z', 0, 'o', 0, 0xEB, 0, ' ', 0x65, 0xE5};
    const std::string expected = "TITLE=Zo\xC3\xAB \xE6\x97\xA5";
    EXPECT_EQ(Read(Tag(4, {Frame24("TIT2", Bytes{1} + utf16le)})),
              std::vector<std::string>{expected});
    EXPECT_EQ(Read(Tag(4, {Frame24("TIT2", Bytes{1} + utf16be)})),
              std::vector<std::string>{expected});
    EXPECT_EQ(Read(Tag(4, {Frame24("TIT2", Bytes{2} + plainBe)})),
              std::vector<std::string>{expected});
    EXPECT_EQ(Read(Tag(4, {Frame24("TIT2", Bytes{3} + B("Zo\xC3\xAB \xE6\x97\xA5"))})),
              std::vector<std::string>{expected});
    // Latin-1 has no code for the last character, so this row uses the shorter text. In the row
    // after it a lone UTF-8 lead byte becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(Read(Tag(3, {Frame23("TIT2", Bytes{0} + B("Zo\xEB"))})),
              std::vector<std::string>{"TITLE=Zo\xC3\xAB"});
    // Broken input still gives well-formed UTF-8.
    EXPECT_EQ(Read(Tag(4, {Frame24("TIT2", Bytes{3, 'a', 0xC3})})),
              std::vector<std::string>{"TITLE=a\xEF\xBF\xBD"});
}

TEST(Id3v2Tag, V22PictureBecomesApicWithMimeTypeAndSameBytes) {
    // The closing 0xFF 0x00 is what undoing unsynchronisation would shorten. The tag does not set
    // that flag, so both bytes must survive.
    const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0x00};
    const Bytes jpg{0xFF, 0xD8, 0xFF, 0xE0};
    tags::Id3v2Tag tag;
    // A v2.2 picture has a three-letter format where APIC has a MIME type. The description ends
    // with one zero byte in Latin-1 but two in UTF-16, so the second picture has an empty
    // description after its byte order mark.
    const Bytes bytes =
        Tag(2, {Frame22("PIC", Bytes{0} + B("PNG") + Bytes{3} + B("front") + Bytes{0} + png),
                Frame22("PIC", Bytes{1} + B("JPG") + Bytes{4, 0xFF, 0xFE, 0, 0} + jpg)});
    ASSERT_TRUE(tags::ParseId3v2(bytes.data(), bytes.size(), tag));
    const std::vector<tags::TagItem> items = tags::FramesToItems(tag);
    // Stops the test here on a wrong count, because the checks below index both elements.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "APIC:3:front");
    EXPECT_EQ(items[0].value, "image/png");
    EXPECT_EQ(items[0].payload, png);
    EXPECT_EQ(items[1].name, "APIC:4:");
    EXPECT_EQ(items[1].value, "image/jpeg");
    EXPECT_EQ(items[1].payload, jpg);
}

TEST(Id3v2Tag, CompressedFramesInflateAndEncryptedOnesStayAsStored) {
    const Bytes title = Latin1Text("Packed title");
    const Bytes packed = Deflate(title);
    // The length before compression, which is what the size fields in these frames state.
    const uint32_t n = uint32_t(title.size());
    // The extra fields differ by version: v2.3 puts a plain 32-bit size before the group id, v2.4
    // puts the group id before a syncsafe length. An encrypted frame keeps all its stored bytes,
    // so 4 for the size and 1 for the method are added to the packed data. Its name gains '#', the
    // major version and the flag byte in hex: "#3c0" is version 3 with flags 0xC0.
    const ParseCase cases[] = {
        {"v2.3: decompressed size, then the data",
         Tag(3, {Frame23("TIT2", BigEndian32(n) + packed, 0x80)}),
         {"TITLE=Packed title"}},
        {"v2.3 grouped: size, group id, data",
         Tag(3, {Frame23("TIT2", BigEndian32(n) + Bytes{9} + packed, 0xA0)}),
         {"TITLE=Packed title"}},
        {"v2.4: group id, data length, data",
         Tag(4, {Frame24("TIT2", Bytes{9} + Syncsafe(n) + packed, 0x49)}),
         {"TITLE=Packed title"}},
        {"v2.4 without a group: data length, data",
         Tag(4, {Frame24("TIT2", Syncsafe(n) + packed, 0x09)}),
         {"TITLE=Packed title"}},
        {"v2.3 encrypted and compressed",
         Tag(3, {Frame23("TIT2", BigEndian32(n) + Bytes{1} + packed, 0xC0)}),
         {"TIT2#3c0=+" + std::to_string(5 + packed.size())}},
        {"v2.4 encrypted",
         Tag(4, {Frame24("TIT2", Bytes{1} + title, 0x04)}),
         {"TIT2#404=+" + std::to_string(1 + title.size())}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Read(c.tag), c.expected) << c.what;
    }
}
