// The MP4 codec DLL as the plug-in meets it: loaded from the staged codec folder, driven through
// its exports on files in a scratch folder, with the host's real settings key.
#include "codec/codec_interface.h"
#include "mp4/mp4_bytes.h"
#include "support/codec_dll.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

using namespace mp4test;

namespace {

CodecDll& TheCodec() {
    return StagedCodec("mp4codec.dll");
}

// The first bytes mark it as a JPEG, matching the type 13 of its data atom and the "image/jpeg"
// expected when it is read.
const Bytes jpeg = Bytes{0xFF, 0xD8, 0xFF, 0xE0} + Bytes(300, 0x4A);

// Every kind of item a library holds, with free space after the ilst.
Bytes RichFile(bool moovFirst = true, std::size_t freeSpace = 2000) {
    // trkn and tmpo hold binary numbers of 16 bits: 0, 4 and 0, 11 give track 4 of 11, and 0, 128
    // gives a tempo of 128. The artist item carries three data atoms, which are to be read as
    // three elements of the same name.
    Layout layout;
    layout.moovFirst = moovFirst;
    layout.udta = Atom(
        "udta", Atom("chpl", Bytes(9, 0)) +
                    Meta(Ilst({TextItem("\xA9nam", "T\xC3\xADtulo"),
                               Atom("\xA9"
                                    "ART",
                                    Data(1, B("a1")) + Data(1, B("a2")) + Data(1, B("a3"))),
                               TextItem("\xA9"
                                        "alb",
                                        "Debut"),
                               TextItem("\xA9"
                                        "day",
                                        "1993"),
                               Atom("trkn", Data(0, Bytes{0, 0, 0, 4, 0, 11, 0, 0})),
                               TextItem("\xA9gen", "Pop"), Atom("tmpo", Data(21, Bytes{0, 128})),
                               Atom("covr", Data(13, jpeg)),
                               FreeformItem("com.apple.iTunes", "MOOD", Data(1, B("calm")))}) +
                         Free(freeSpace)));
    return File(layout);
}

// What RichFile has to be read as, in the order of its items. Tests below rely on the positions
// (TBPM is 8, MOOD is 10) and on the cover being the one element that is not text, so a new entry
// means changing them too.
const std::vector<CodecElement> richElements = {
    {"TITLE", "T\xC3\xADtulo", {}},
    {"ARTIST", "a1", {}},
    {"ARTIST", "a2", {}},
    {"ARTIST", "a3", {}},
    {"ALBUM", "Debut", {}},
    {"YEAR", "1993", {}},
    {"TRACK", "4/11", {}},
    {"GENRE", "Pop", {}},
    {"TBPM", "128", {}},
    {"APIC:3:", "image/jpeg", jpeg},
    {"----:com.apple.iTunes:MOOD", "calm", {}},
};

} // namespace

TEST(Mp4Codec, AnnouncesItsFormats) {
    // Fatal, since without a loaded module there are no exports to ask.
    ASSERT_NE(TheCodec().module, nullptr);
    EXPECT_EQ(AnnouncedFormats(TheCodec()),
              (std::vector<std::string>{".m4a MPEG-4 Audio", ".m4b MPEG-4 Audio Book",
                                        ".mp4 MPEG-4 Audio", ".m4r MPEG-4 Ringtone"}));
}

// Read, removed, written back as the tag job does: in place both times, every other byte the same.
TEST(Mp4Codec, UpdateIsLosslessAndStaysInPlace) {
    CodecWriteSettings settings;
    for (bool moovFirst : {true, false}) {
        SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
        ScratchFolder folder;
        const Bytes file = RichFile(moovFirst);
        const std::string path = folder.WriteFile("rich.m4a", Text(file));
        std::vector<CodecElement> elements;
        ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
        EXPECT_EQ(elements, richElements);

        ASSERT_TRUE(TheCodec().deleteAllTags(path.c_str()));
        ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
        EXPECT_TRUE(elements.empty());
        const Bytes removed = B(ReadWholeFile(path));
        // "calm" is the value of the last item in the ilst, while chpl is a neighbour of meta
        // inside udta: the first has to go and the second has to stay.
        EXPECT_FALSE(Contains(removed, "calm"));
        EXPECT_TRUE(Contains(removed, "chpl"));

        // Puts the tagged file back after the removal above. The identity is taken after this
        // write, as it is the update alone that must not replace the file.
        folder.WriteFile("rich.m4a", Text(file));
        const std::string identity = FileIdentity(path);
        ASSERT_TRUE(Update(TheCodec(), path));
        EXPECT_EQ(FileIdentity(path), identity) << "written in place";
        const Bytes updated = B(ReadWholeFile(path));
        // This covers the free atom too: it has to return to its old 2000 bytes, filled with zeros
        // as RichFile made it.
        EXPECT_EQ(updated, file) << "the same items in the same order make the same bytes";
        ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
        EXPECT_EQ(elements, richElements);
    }
}

TEST(Mp4Codec, LeavesFilesItDoesNotTakeUntouched) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    Layout video;
    video.handler = "vide";
    // In turn: nothing at all, plain text, a whole MP4 file behind a ten-byte ID3v2 header with an
    // empty body, and a file whose track is no sound track. The zeros are added as a counted
    // string because a literal would end at the first of them.
    const std::string contents[] = {"", "A text file with an .m4a name.\r\n",
                                    "ID3\x03" + std::string(6, '\0') + Text(RichFile()),
                                    Text(File(video))};
    for (const std::string& content : contents) {
        const std::string path = folder.WriteFile("not.m4a", content);
        // The same name is used each time, so the content is compared within the loop, before the
        // next file takes its place.
        ExpectEveryCallRefused(TheCodec(), path);
        EXPECT_EQ(ReadWholeFile(path), content);
    }
}

TEST(Mp4Codec, UnreadableTagsAreNotWrittenOverButCanBeRemoved) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    Layout layout;
    // The second item claims 400 bytes, far more than the ilst has left, and follows one that is
    // in order. The readable title must not lead to a write that would drop the rest.
    layout.udta = Atom("udta", Meta(Ilst({TextItem("\xA9nam", "kept"), BigEndian32(400) +
                                                                           B("\xA9"
                                                                             "ART") +
                                                                           Data(1, B("a"))})));
    const std::string original = Text(File(layout));
    const std::string path = folder.WriteFile("broken.m4a", original);
    ExpectUnreadableTagsKeptButRemovable(TheCodec(), path);
    // The chunk table still has to lead to the same media after all the helper has done to the
    // file.
    EXPECT_EQ(Chunks(B(ReadWholeFile(path))), MediaChunks());
}

TEST(Mp4Codec, ReadOnlyMissingAndBusyFilesAnswerFalse) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string original = Text(RichFile());
    const std::string path = folder.WriteFile("ro.m4a", original);
    // A fatal failure inside a helper ends just the helper; the macro makes it end the test as
    // well, so that the next check does not start from a file in an unknown state.
    ASSERT_NO_FATAL_FAILURE(ExpectReadOnlyFileReadButNotWritten(TheCodec(), path));
    ASSERT_NO_FATAL_FAILURE(ExpectBusyFileNotWritten(TheCodec(), path));
    ExpectMissingFileRefused(TheCodec(), folder.path() + "missing.m4a");
}

TEST(Mp4Codec, WritesIntoTheFreeSpaceWhenItFitsAndRewritesOtherwise) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    Layout layout;
    // A short title with 2000 bytes free behind it: room enough for a small change, but not for a
    // large one.
    layout.udta = SampleUdta({TextItem("\xA9nam", "old")}, 2000);
    const std::string path = folder.WriteFile("pad.m4a", Text(File(layout)));
    // "desc", the description item, does not fit: moov in front grows, the file is written anew.
    ASSERT_NO_FATAL_FAILURE(ExpectInPlaceWriteThenRewrite(TheCodec(), path, "desc"));
    EXPECT_EQ(Chunks(B(ReadWholeFile(path))), MediaChunks());
    // A configured padding is what a rewrite gets: the new free atom is exactly that.
    settings.Set("Padding", 4096);
    // The value has to be larger than the free space the last write left. If it fitted, the write
    // would go in place and shrink that space, and the padding would not come into play.
    ASSERT_TRUE(TheCodec().setElement(path.c_str(), "ALBUM", std::string(9000, 'a').c_str()));
    const Bytes written = B(ReadWholeFile(path));
    // The size 0x1000 is 4096 and counts the free atom's own header. The length 8 is given because
    // the text starts with zero bytes, and the literal is split so that the f of "free" is not
    // read as part of the last hex escape.
    EXPECT_TRUE(Contains(written, std::string("\x00\x00\x10\x00"
                                              "free",
                                              8)));
    EXPECT_EQ(Chunks(written), MediaChunks());
}

TEST(Mp4Codec, PerElementInterfaceCarriesTextOnly) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string path = folder.WriteFile("pe.m4a", Text(RichFile()));
    const auto seen = ElementsOneByOne(TheCodec(), path, 20);
    // Ten of the eleven elements.
    EXPECT_EQ(seen.size(), richElements.size() - 1) << "the cover is not offered as text";
    EXPECT_FALSE(TheCodec().setElement(path.c_str(), "APIC:3:", "image/jpeg"));
    EXPECT_TRUE(TheCodec().setElement(path.c_str(), "TBPM", "140"));
    // An empty value removes the element: MOOD is missing from the expected list below.
    EXPECT_TRUE(TheCodec().setElement(path.c_str(), "----:com.apple.iTunes:MOOD", ""));
    std::vector<CodecElement> elements;
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    std::vector<CodecElement> expected = richElements;
    // The higher position is erased first, so that 8 still names the tempo afterwards; the other
    // way round, MOOD would have moved to 9.
    expected.erase(expected.begin() + 10); // MOOD
    expected.erase(expected.begin() + 8);  // the old tempo; the new one comes last
    expected.push_back({"TBPM", "140", {}});
    EXPECT_EQ(elements, expected);
}

TEST(Mp4Codec, ReportsFileNumbersAndTrackInfo) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("info.m4a", Text(RichFile()));
    // The bit rate is 3200 bits over 2000 ms, cut down to 1 by the integer division; the duration
    // of 2000 ms comes from the track's header and not from the 400 bytes of media.
    EXPECT_EQ(
        FileNumbersOf(TheCodec(), path),
        (std::vector<int32_t>{44100, int32_t(chunkCount * chunkSize * 8 / 2000), 2, 2000, 16}));
    const CodecTrackInfo info = TrackInfoOf(TheCodec(), path);
    // Of the three artists, the first one is reported.
    EXPECT_EQ(info.artist, "a1");
    EXPECT_EQ(info.album, "Debut");
    EXPECT_EQ(info.genre, "Pop");
    // One number carries both: the year in the low 16 bits and the track above them, 1993 + 262144
    // = 264137. The total of 11 tracks is not part of it.
    EXPECT_EQ(info.yearAndTrack, 1993 + 65536 * 4);
    EXPECT_EQ(info.extra, 0);
}
