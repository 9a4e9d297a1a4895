// The FLAC codec DLL as the plug-in meets it: loaded from the staged codec folder, driven through
// its exports on files in a scratch folder, with the host's real settings key.
#include "codec/codec_interface.h"
#include "flac/flac_bytes.h"
#include "support/child_process.h"
#include "support/codec_dll.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <functional>

using namespace flactest;

namespace {

CodecDll& TheCodec() {
    return StagedCodec("flaccodec.dll");
}

// The chunk length 13 covers two 4-byte sizes, 64 and 32, plus the five bytes after them; the 40
// bytes of 0x5A are mere filler. richElements copies this value during static initialization, so
// it has to stay defined above that list.
const Bytes pngBytes = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + BigEndian32(13) +
                       B("IHDR") + BigEndian32(64) + BigEndian32(32) + Bytes{8, 2, 0, 0, 0} +
                       Bytes(40, 0x5A);
const Bytes sampleAudio = Audio(60000);

// Tag blocks (types 4 and 6) are mixed with the others, so a write that loses, alters or reorders
// a block shows up. The seek table's 36 bytes are two 18-byte points, and 396 is the length of a
// cue sheet's fixed part. With padding 0 there is still an empty padding block, which takes 4
// header bytes.
Bytes RichFile(std::size_t padding = 3000) {
    return Metadata({{0, StreamInfo(48000, 2, 24, 480000)},
                     {3, Bytes(36, 0x33)},
                     {4, Comments("reference libFLAC 1.4.2",
                                  {"TITLE=\xD0\x9F\xD1\x80\xD0\xB8", "ARTIST=a1", "ARTIST=a2",
                                   "ALBUM=Debut", "DATE=1993", "TRACKNUMBER=4", "TRACKTOTAL=11",
                                   "GENRE=Pop", "ALBUMARTIST=Various", "CUSTOM=c"})},
                     {2, B("abcd") + Bytes{0, 1, 2}},
                     {6, PictureBody(3, "image/png", "front", pngBytes, 64, 32)},
                     {5, Bytes(396, 0x55)},
                     {6, PictureBody(4, "image/png", "back", pngBytes, 64, 32)},
                     {1, Bytes(padding, 0)}}) +
           sampleAudio;
}

// What RichFile reads back as: DATE becomes YEAR, ALBUMARTIST becomes TPE2, and TRACKNUMBER 4 with
// TRACKTOTAL 11 becomes TRACK "4/11" while TRACKTOTAL stays listed. A picture is named by its type
// and description, with the MIME type as its text and the image as its payload. The order matters,
// since PerElementInterfaceCarriesTextOnly addresses entries by index.
const std::vector<CodecElement> richElements = {
    {"TITLE", "\xD0\x9F\xD1\x80\xD0\xB8", {}},
    {"ARTIST", "a1", {}},
    {"ARTIST", "a2", {}},
    {"ALBUM", "Debut", {}},
    {"YEAR", "1993", {}},
    {"TRACK", "4/11", {}},
    {"TRACKTOTAL", "11", {}},
    {"GENRE", "Pop", {}},
    {"TPE2", "Various", {}},
    {"CUSTOM", "c", {}},
    {"APIC:3:front", "image/png", pngBytes},
    {"APIC:4:back", "image/png", pngBytes},
};

// What lies after the metadata blocks.
Bytes AudioOf(const std::string& bytes) {
    flac::FlacScan scan;
    const Bytes b(bytes.begin(), bytes.end());
    // A file that does not scan gives an empty result, so a comparison with sampleAudio fails
    // instead of reading from a meaningless offset.
    if (!Scan(b, scan)) {
        return {};
    }
    // The copy runs to the end of the file, not to the scan's audioEnd, so an ID3v1 tag left
    // behind the audio makes the comparison fail too.
    return Bytes(b.begin() + std::ptrdiff_t(scan.audioStart), b.end());
}

} // namespace

TEST(FlacCodec, AnnouncesFlacOnly) {
    ASSERT_NE(TheCodec().module, nullptr);
    EXPECT_EQ(AnnouncedFormats(TheCodec()),
              std::vector<std::string>{".flac Free Lossless Audio Codec"});
}

TEST(FlacCodec, UpdateIsLosslessAndStaysInPlace) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const Bytes file = RichFile();
    const std::string path = folder.WriteFile("rich.flac", Text(file));
    const std::string identity = FileIdentity(path);
    std::vector<CodecElement> before, after;
    ASSERT_TRUE(ReadTags(TheCodec(), path, before));
    EXPECT_EQ(before, richElements);

    ASSERT_TRUE(Update(TheCodec(), path));
    EXPECT_EQ(FileIdentity(path), identity) << "written in place";
    const std::string bytes = ReadWholeFile(path);
    // The size can only stay the same because the padding takes up whatever the tags give back or
    // need.
    EXPECT_EQ(bytes.size(), file.size());
    EXPECT_EQ(AudioOf(bytes), sampleAudio);
    ASSERT_TRUE(ReadTags(TheCodec(), path, after));
    EXPECT_EQ(after, richElements);
    // Every block comes back byte for byte, the comments and pictures after the others.
    flac::FlacScan old, now;
    ASSERT_TRUE(Scan(file, old));
    ASSERT_TRUE(Scan(B(bytes), now));
    // These pointers refer into old.blocks, so old has to outlive them and stay unchanged.
    std::vector<const flac::MetadataBlock*> expected;
    // Two passes, first the other blocks and then the tag blocks, keep the order within each
    // group. Padding is not among the scanned blocks, so the old order 0, 3, 4, 2, 6, 5, 6 gives
    // 0, 3, 2, 5, 4, 6, 6.
    for (bool tags : {false, true}) {
        for (const flac::MetadataBlock& b : old.blocks) {
            if ((b.type == flac::VorbisComment || b.type == flac::Picture) == tags) {
                expected.push_back(&b);
            }
        }
    }
    // Has to be fatal, because the loop below indexes now.blocks by the expected count.
    ASSERT_EQ(now.blocks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(now.blocks[i].type, expected[i]->type) << "block " << i;
        EXPECT_EQ(now.blocks[i].body, expected[i]->body) << "block " << i;
    }
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"rich.flac"});
}

TEST(FlacCodec, ForeignTagsAreReadAndFoldedIntoTheCommentsInPlace) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const Bytes id3v2 = tagtest::Tag(3,
                                     {tagtest::Frame23("TIT2", tagtest::Latin1Text("v2 title")),
                                      tagtest::Frame23("TPE1", tagtest::Latin1Text("v2 artist"))},
                                     100);
    const Bytes file = id3v2 + Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=mine"})}}) +
                       sampleAudio + tagtest::Id3v1("v1", "", "2004", 0, 255);
    const std::string path = folder.WriteFile("id3.flac", Text(file));
    const std::string identity = FileIdentity(path);
    // The file's own comment wins over both ID3 titles, "v2 title" and "v1". The ID3 tags only
    // fill gaps: the artist comes from the ID3v2 tag and the year from the ID3v1 tag.
    const std::vector<CodecElement> expected = {
        {"TITLE", "mine", {}}, {"ARTIST", "v2 artist", {}}, {"YEAR", "2004", {}}};
    std::vector<CodecElement> elements;
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    EXPECT_EQ(elements, expected);

    ASSERT_TRUE(Update(TheCodec(), path));
    EXPECT_EQ(FileIdentity(path), identity) << "the ID3v2 tag's space became padding";
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.substr(0, 4), "fLaC");
    // Only the 128 bytes of the ID3v1 tag are cut from the end; the space of the tag in front
    // stays in the file, now behind the "fLaC" marker.
    EXPECT_EQ(bytes.size(), file.size() - 128);
    EXPECT_EQ(AudioOf(bytes), sampleAudio);
    // Both ID3 tags are gone by now, so the artist and year can only come from the comment block.
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    EXPECT_EQ(elements, expected);
}

TEST(FlacCodec, DeleteAllTagsKeepsEveryOtherBlockAndTheAudio) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const Bytes file = RichFile();
    const std::string path = folder.WriteFile("del.flac", Text(file));
    const std::string identity = FileIdentity(path);
    ASSERT_TRUE(TheCodec().deleteAllTags(path.c_str()));
    EXPECT_EQ(FileIdentity(path), identity);
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.size(), file.size());
    std::vector<CodecElement> none;
    EXPECT_TRUE(ReadTags(TheCodec(), path, none));
    EXPECT_TRUE(none.empty());
    flac::FlacScan scan;
    ASSERT_TRUE(Scan(B(bytes), scan));
    // Removal empties the comment block but does not drop it: the vendor string survives, and type
    // 4 is still in the list below.
    EXPECT_EQ(scan.vendor, "reference libFLAC 1.4.2");
    std::vector<int> types;
    for (const flac::MetadataBlock& b : scan.blocks) {
        types.push_back(b.type);
    }
    // RichFile's order without its two pictures, and with the comment block moved behind the
    // blocks that are not tags. The space freed is padding, which the scan does not list.
    EXPECT_EQ(types, (std::vector<int>{0, 3, 2, 5, 4}));
    EXPECT_EQ(AudioOf(bytes), sampleAudio);
}

// Removing the tags of a file that has none writes nothing, even with a second name (the link
// the plug-in keeps during an update), which would otherwise make it a copy of the whole file.
TEST(FlacCodec, DeleteAllTagsOfAFileWithoutTagsWritesNothing) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string path = folder.WriteFile("bare.flac", Text(RichFile()));
    ASSERT_TRUE(TheCodec().deleteAllTags(path.c_str()));
    const std::string bare = ReadWholeFile(path);
    const std::string other = folder.path() + "other.flac";
    // The link is made after the first removal, which does have tags to remove and so has to
    // write. Only the second removal is expected to leave the file alone.
    ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
    const std::string identity = FileIdentity(path);
    ASSERT_TRUE(TheCodec().deleteAllTags(path.c_str()));
    EXPECT_EQ(FileIdentity(path), identity) << "written anew";
    // Both names still lead to one file. Had the removal replaced the file under the first name,
    // the two identities would now differ.
    EXPECT_EQ(FileIdentity(other), identity);
    EXPECT_EQ(ReadWholeFile(path), bare);
}

TEST(FlacCodec, LeavesFilesThatAreNotFlacUntouched) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const Bytes bad = Metadata({{0, StreamInfo(0)}}) + sampleAudio;
    // The third content starts with a complete 10-byte ID3v2 header of size zero, so what follows
    // the tag is "OggS" instead of the FLAC marker. The last has the marker and a stream info
    // block, but with a sample rate of 0, which ParseStreamInfo refuses.
    const std::string contents[] = {"", "This is a text file with a .flac name.\r\n",
                                    "ID3\x03" + std::string(6, '\0') + "OggS no marker", Text(bad)};
    for (const std::string& content : contents) {
        const std::string path = folder.WriteFile("not.flac", content);
        ExpectEveryCallRefused(TheCodec(), path);
        EXPECT_EQ(ReadWholeFile(path), content);
    }
}

TEST(FlacCodec, UnreadableTagsAreNotWrittenOverButCanBeRemoved) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    // The comment body announces 1000 fields and ends after the first, "A=1", so the list cannot
    // be read in full although the block structure around it is sound.
    const Bytes lying =
        LittleEndian32(1) + B("v") + LittleEndian32(1000) + LittleEndian32(3) + B("A=1");
    const std::string original =
        Text(Metadata({{0, StreamInfo()}, {4, lying}, {1, Bytes(10, 0)}}) + sampleAudio);
    const std::string path = folder.WriteFile("broken.flac", original);
    ExpectUnreadableTagsKeptButRemovable(TheCodec(), path);
    EXPECT_EQ(AudioOf(ReadWholeFile(path)), sampleAudio);
}

TEST(FlacCodec, ReadOnlyMissingAndBusyFilesAnswerFalse) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string original = Text(RichFile());
    const std::string path = folder.WriteFile("ro.flac", original);
    // A fatal failure inside a helper only returns from that helper; this wrapper ends the test as
    // well, so the next step does not run on a file in an unexpected state.
    ASSERT_NO_FATAL_FAILURE(ExpectReadOnlyFileReadButNotWritten(TheCodec(), path));

    ASSERT_NO_FATAL_FAILURE(ExpectBusyFileNotWritten(TheCodec(), path));
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"ro.flac"});

    ExpectMissingFileRefused(TheCodec(), folder.path() + "missing.flac");
}

TEST(FlacCodec, WritesIntoThePaddingWhenItFitsAndRewritesOtherwise) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const Bytes file =
        Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}, {1, Bytes(2000, 0)}}) +
        sampleAudio;
    const std::string path = folder.WriteFile("pad.flac", Text(file));
    ASSERT_NO_FATAL_FAILURE(ExpectInPlaceWriteThenRewrite(TheCodec(), path, "BIG"));
    EXPECT_EQ(AudioOf(ReadWholeFile(path)), sampleAudio);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"pad.flac"});

    // A configured padding is what a rewrite gets.
    settings.Set("Padding", 0);
    // The 5000 bytes are more than the padding left by the previous rewrite, so the file is
    // rewritten again and the new setting takes effect.
    ASSERT_TRUE(TheCodec().setElement(path.c_str(), "ALBUM", std::string(5000, 'a').c_str()));
    const std::size_t comments =
        Comments("v", {"TITLE=A longer new title", "BIG=" + std::string(3000, 'b'),
                       "ALBUM=" + std::string(5000, 'a')})
            .size();
    // The marker, the stream info block with its 4-byte header and 34-byte body, the comment block
    // and the audio. Nothing is added for padding: a setting of 0 leaves out even the block's
    // header.
    EXPECT_EQ(ReadWholeFile(path).size(), 4 + (4 + 34) + (4 + comments) + sampleAudio.size());
}

// The padding blocks' bytes, headers included, of a file's metadata.
std::size_t PaddingOf(const std::string& file) {
    std::size_t padding = 0;
    // Walks the block headers without the codec's own scan, which does not list padding. It starts
    // behind the 4-byte marker, so the file must not have an ID3v2 tag in front. The loop
    // condition keeps each 4-byte header inside the file.
    for (std::size_t at = 4; at + 4 <= file.size();) {
        // The step through uint8_t matters where char is signed: 0x81 would otherwise widen to a
        // huge number and spoil the length.
        const auto byte = [&](std::size_t k) { return std::size_t(uint8_t(file[at + k])); };
        const std::size_t length = byte(1) << 16 | byte(2) << 8 | byte(3);
        // The low seven bits are the block type and the top bit marks the last block. A header of
        // 81 00 00 64 is thus a final padding block of 100 bytes, which adds 104 and ends the
        // walk.
        padding += (byte(0) & 0x7F) == 1 ? 4 + length : 0;
        if (byte(0) & 0x80) {
            break;
        }
        at += 4 + length;
    }
    return padding;
}

// The codec keeps the settings it read until the registry says they changed: every change
// between two calls, in this process or another, is seen by the next call, also when the key is
// deleted and made again.
TEST(FlacCodec, EachWriteUsesTheSettingsAsTheyAreNow) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string path = folder.WriteFile(
        "set.flac", Text(Metadata({{0, StreamInfo()}, {4, Comments("v", {})}}) + sampleAudio));
    // ASSERT_EQ returns from the lambda only; the ASSERT_NO_FATAL_FAILURE around step.change() is
    // what stops the test.
    const auto deleteKey = [] {
        ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, codecSettingsKey.c_str()), ERROR_SUCCESS);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        // Compared with PaddingOf, so the 4-byte block header is counted in.
        std::size_t padding;
    } steps[] = {
        {"a padding set", [&] { settings.Set("Padding", 100); }, 4 + 100},
        {"another padding", [&] { settings.Set("Padding", 300); }, 4 + 300},
        {"by another process",
         [&] {
             ASSERT_EQ(RunChild("C:\\windows\\system32\\reg.exe add "
                                "HKCU\\Software\\Corvantis\\Sonarwell\\ID3 /v Padding /t "
                                "REG_DWORD /d 50 /f")
                           .exitCode,
                       0u);
         },
         4 + 50},
        {"the key deleted and made again",
         [&] {
             // Both changes fall between two codec calls, so the next write has to find the new
             // key's 200 and neither the old 50 nor the default.
             deleteKey();
             settings.Set("Padding", 200);
         },
         4 + 200},
        {"the key deleted", deleteKey, 4 + 1024 + sampleAudio.size() / 200},
    };
    // Each step's value longer than the last step's padding holds, so that each write is a
    // rewrite with the configured padding.
    std::size_t album = 2000;
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(step.change()) << step.what;
        // The value grows by 2000 bytes a step, while the paddings set before the last step are at
        // most 300. A larger padding in the table needs a larger growth here, or the write would
        // fit in place and keep the old padding block's space.
        album += 2000;
        ASSERT_TRUE(TheCodec().setElement(path.c_str(), "ALBUM", std::string(album, 'a').c_str()))
            << step.what;
        EXPECT_EQ(PaddingOf(ReadWholeFile(path)), step.padding) << step.what;
    }
}

TEST(FlacCodec, KeepFileTimeHoldsTheLastWriteTimeInPlaceAndOnRewrite) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    for (const bool keep : {true, false}) {
        // 3000 leaves room for an in-place write, 0 forces a rewrite. The new title is 9 bytes
        // against 6, and taking those 3 from the empty padding block's 4 would leave a single
        // byte, too little for a block header.
        for (const std::size_t padding : {std::size_t(3000), std::size_t(0)}) {
            settings.Set("KeepFileTime", keep ? 1 : 0);
            const std::string path = folder.WriteFile("time.flac", Text(RichFile(padding)));
            FILETIME old;
            ASSERT_TRUE(SetOldFileTimes(path, old));
            ASSERT_TRUE(TheCodec().setElement(path.c_str(), "TITLE", "new title"));
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
            // Checks both directions: with the setting on the times must be equal, with it off
            // they must differ.
            EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old) == 0, keep)
                << keep << " " << padding;
        }
    }
}

TEST(FlacCodec, PerElementInterfaceCarriesTextOnly) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string path = folder.WriteFile("pe.flac", Text(RichFile()));
    const auto seen = ElementsOneByOne(TheCodec(), path, 20);
    EXPECT_EQ(seen.size(), richElements.size() - 2) << "pictures are not offered as text";
    // Index 5 matches richElements because the pictures, the only entries left out, come last
    // there.
    EXPECT_EQ(seen[5].first + "=" + seen[5].second, "TRACK=4/11");
    // Nor is a picture without image data, whose value is its MIME type.
    const std::string noData = folder.WriteFile(
        "nodata.flac", Text(Metadata({{0, StreamInfo()},
                                      {4, Comments("v", {"TITLE=t"})},
                                      {6, PictureBody(4, "image/jpeg", "none", {})}}) +
                            sampleAudio));
    const auto listed = ElementsOneByOne(TheCodec(), noData, 20);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first + "=" + listed[0].second, "TITLE=t");

    EXPECT_FALSE(TheCodec().setElement(path.c_str(), "APIC:3:front", "image/jpeg"));
    // The single byte E9 is not valid UTF-8 on its own; it is read back below as the UTF-8 pair C3
    // A9.
    EXPECT_TRUE(TheCodec().setElement(path.c_str(), "ARTIST", "Caf\xE9"));
    // An empty value removes the element, which is why CUSTOM is missing from the expected list.
    EXPECT_TRUE(TheCodec().setElement(path.c_str(), "CUSTOM", ""));
    std::vector<CodecElement> elements;
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    std::vector<CodecElement> expected = richElements;
    // The higher index goes first so that 1 and 2 still point at the two ARTIST entries. Nine
    // entries then remain, seven texts and two pictures, and inserting at 7 puts the one new
    // ARTIST behind the texts and before the pictures.
    expected.erase(expected.begin() + 9); // CUSTOM
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    expected.insert(expected.begin() + 7, CodecElement{"ARTIST", "Caf\xC3\xA9", {}});
    EXPECT_EQ(elements, expected);
}

TEST(FlacCodec, ReportsFileNumbersAndTrackInfo) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("info.flac", Text(RichFile()));
    // 480000 samples at 48 kHz: 10 s.
    EXPECT_EQ(FileNumbersOf(TheCodec(), path),
              (std::vector<int32_t>{48000, int32_t(sampleAudio.size() * 8 / 10000), 2, 10000, 24}));

    const CodecTrackInfo info = TrackInfoOf(TheCodec(), path);
    // Of the two ARTIST entries only the first is reported.
    EXPECT_EQ(info.artist, "a1");
    EXPECT_EQ(info.album, "Debut");
    EXPECT_EQ(info.genre, "Pop");
    // The year sits in the low 16 bits and the track in the high ones: 1993 + 4 * 65536 = 264137.
    // The track total of 11 is not part of it.
    EXPECT_EQ(info.yearAndTrack, 1993 + 65536 * 4);
    EXPECT_EQ(info.extra, 0);

    EXPECT_EQ(FileNumbersOf(TheCodec(), folder.path() + "missing.flac"),
              std::vector<int32_t>(5, 0));
}
