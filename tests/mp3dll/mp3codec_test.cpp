// The MP3 codec DLL as the plug-in meets it: loaded from the staged codec folder, driven through
// its exports on real files, with the host's real ID3 settings key.
#include "codec/codec_interface.h"
#include "mp3/mp3_bytes.h"
#include "support/codec_dll.h"
#include "support/scratch.h"
#include "system/side_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

using namespace mp3test;

namespace {

CodecDll& TheCodec() {
    return StagedCodec("mp3codec.dll");
}

// The four ID3 values as a test wants them.
struct Id3Settings : CodecSettingValues {
    // A test that leaves WriteVersion unset still expects a v2.4 tag, so 4 has to stay what an
    // unset version gives.
    Id3Settings() : CodecSettingValues({"WriteVersion", "WriteID3v1", "Padding", "KeepFileTime"}) {}
};

// The eight bytes of the PNG signature, then zeros, 0x0D and 0xFF, so a picture cut at a null byte
// would no longer compare equal. richElements copies this constant during static initialisation,
// so it has to stay defined above it.
const Bytes pngBytes{0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A,
                     0x0A, 0x00, 0x00, 0x00, 0x0D, 0xFF, 0x00};
// Forty frames, which ReportsFileNumbersAndTrackInfo expects back as the last of its file numbers,
// so a change here has to be made there too.
const Bytes sampleAudio = Audio(40);

// A v2.3 file as common tools write it: Latin-1 and UTF-16 texts, the v2.3 date frames, COMM,
// TXXX, a picture, POPM and PRIV, with an ID3v1 tag after the audio.
Bytes RichV23File(bool withV1 = true) {
    // The frames stand in the order of richElements, and TYER with TDAT comes back as one YEAR:
    // 1993 and 0507, day before month, give 1993-07-05. The title is UTF-16 with a little-endian
    // mark, so 0x1F 0x04 is U+041F, read back as UTF-8 D0 9F. The closing 256 is the padding.
    return Tag(3,
               {Frame23("TIT2", Bytes{1, 0xFF, 0xFE, 0x1F, 0x04, 0x40, 0x04, 0x38, 0x04}),
                Frame23("TPE1", Latin1Text("Bj\xF6rk")), Frame23("TALB", Latin1Text("Debut")),
                Frame23("TYER", Latin1Text("1993")), Frame23("TDAT", Latin1Text("0507")),
                Frame23("TRCK", Latin1Text("4/11")), Frame23("TCON", Latin1Text("(13)")),
                Frame23("COMM", Latin1Text("eng") + B("short") + Bytes{0} + B("A comment")),
                Frame23("TXXX", Latin1Text("MOOD") + Bytes{0} + B("bright")),
                Frame23("APIC",
                        Latin1Text("image/png") + Bytes{0, 3} + B("cover") + Bytes{0} + pngBytes),
                Frame23("POPM", B("me@example.org") + Bytes{0, 200, 0, 0, 0, 9}),
                Frame23("PRIV", B("com.example") + Bytes{0, 1, 2, 3, 0xFF})},
               256) +
           sampleAudio + (withV1 ? Id3v1("Pri", "Bjork", "1993", 4, 13) : Bytes());
}

// What ReadTags has to give for RichV23File, in file order: twelve frames make eleven elements,
// since year and date merge. Text is UTF-8 here even where the frame was Latin-1, so F6 in the
// artist became C3 B6. POPM and PRIV have no text form, so their value is empty and their bytes
// are in the payload.
const std::vector<CodecElement> richElements = {
    {"TITLE", "\xD0\x9F\xD1\x80\xD0\xB8", {}},
    {"ARTIST", "Bj\xC3\xB6rk", {}},
    {"ALBUM", "Debut", {}},
    {"YEAR", "1993-07-05", {}},
    {"TRACK", "4/11", {}},
    {"GENRE", "Pop", {}},
    {"COMM:eng:short", "A comment", {}},
    {"TXXX:MOOD", "bright", {}},
    {"APIC:3:cover", "image/png", pngBytes},
    {"POPM", "", B("me@example.org") + Bytes{0, 200, 0, 0, 0, 9}},
    {"PRIV", "", B("com.example") + Bytes{0, 1, 2, 3, 0xFF}},
};

// The audio part of a file: what lies between its ID3v2 tag and an ID3v1 tag at the end.
Bytes AudioOf(const std::string& bytes, bool v1) {
    std::size_t start = 0;
    if (bytes.compare(0, 3, "ID3") == 0) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        // The tag size is syncsafe, seven bits in each byte, and leaves out the ten header bytes:
        // 0, 0, 2, 1 means 2 * 128 + 1 = 257, so the audio starts at 267. Padding counts towards
        // that size; a v2.4 footer would not, and none is looked for.
        start = 10 + ((p[6] << 21) | (p[7] << 14) | (p[8] << 7) | p[9]);
    }
    // Whether an ID3v1 tag is there is the caller's word and is not checked against the bytes:
    // passing true for a file without one takes 128 bytes off the audio.
    const std::size_t end = bytes.size() - (v1 ? 128 : 0);
    return Bytes(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(end));
}

} // namespace

TEST(Mp3Codec, AnnouncesMp3Only) {
    // An assertion rather than an expectation, as the exports can be called only once the DLL is
    // loaded.
    ASSERT_NE(TheCodec().module, nullptr);
    // The whole list is compared, so a second announced format fails the test as much as a changed
    // description.
    EXPECT_EQ(AnnouncedFormats(TheCodec()), std::vector<std::string>{".mp3 MPEG Layer-3 Audio"});
}

TEST(Mp3Codec, UpdateRewritesInTheConfiguredVersionWithoutLoss) {
    ScratchFolder folder;
    Id3Settings settings;
    // An ID3v1 tag is created when configured and brought up to date when the file has one.
    for (const auto& [version, configured, hadV1] :
         {std::tuple{4, false, false}, std::tuple{3, true, false}, std::tuple{4, false, true}}) {
        // Every round starts from a v2.3 file, so version 3 writes it again in its own version and
        // version 4 converts it.
        settings.Set("WriteVersion", DWORD(version));
        settings.Set("WriteID3v1", configured ? 1 : 0);
        const Bytes file = RichV23File(hadV1);
        const std::string path = folder.WriteFile("rich.mp3", Text(file));
        // Either reason is enough: the first round writes no ID3v1 tag, the second creates one,
        // and the third keeps the old one although the setting is off.
        const bool withV1 = configured || hadV1;
        std::vector<CodecElement> elements = richElements, before, after;
        if (withV1) {
            // The ID3v1 tag shows up as an element of its own, last in the list, with no text and
            // just its marker as payload.
            elements.push_back({"ID3v1", "", B("TAG")});
        }
        ASSERT_TRUE(ReadTags(TheCodec(), path, before));
        // In the second round the update creates the tag, so it is missing from this first reading
        // though elements already lists it.
        EXPECT_EQ(before, hadV1 ? elements : richElements);

        ASSERT_TRUE(Update(TheCodec(), path)) << version;
        const std::string bytes = ReadWholeFile(path);
        // AudioOf reads bytes 6 to 9 of the header, so anything shorter has to stop the test here.
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("ID3") + char(version));
        // The size is tested first because compare throws when its start lies beyond the string,
        // which the wrapped subtraction would give for a short file.
        EXPECT_EQ(bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0, withV1);
        EXPECT_EQ(AudioOf(bytes, withV1), sampleAudio) << version;
        ASSERT_TRUE(ReadTags(TheCodec(), path, after));
        // With version 3 the full date has to survive a tag version that keeps the year and the
        // day in separate frames.
        EXPECT_EQ(after, elements) << version;
    }
}

TEST(Mp3Codec, DeleteAllTagsLeavesExactlyTheAudio) {
    ScratchFolder folder;
    Id3Settings settings;
    // Tags at both ends with ID3v1 last, then ID3v1 in front of an APE tag, then bare audio, where
    // removal still has to answer true although there is nothing to remove.
    const Bytes tags[] = {Tag(4, {Frame24("TIT2", Bytes{3, 'x'})}, 100) + sampleAudio + Ape(true) +
                              Id3v1("t", "a", "2000", 1, 1),
                          sampleAudio + Id3v1("t", "a", "2000", 1, 1) + Ape(false), sampleAudio};
    for (const Bytes& file : tags) {
        const std::string path = folder.WriteFile("del.mp3", Text(file));
        EXPECT_TRUE(TheCodec().deleteAllTags(path.c_str()));
        const std::string bytes = ReadWholeFile(path);
        EXPECT_EQ(B(bytes), sampleAudio);
        std::vector<CodecElement> none;
        // A file without tags is a successful reading of an empty list, not a failure.
        EXPECT_TRUE(ReadTags(TheCodec(), path, none));
        EXPECT_TRUE(none.empty());
    }
}

// Audio of several copy blocks and a partial last one: both rewrites of an update move it whole.
TEST(Mp3Codec, UpdateMovesLongAudioWhole) {
    ScratchFolder folder;
    Id3Settings settings;
    settings.Set("WriteID3v1", 1);
    Bytes audio;
    for (int k = 0; k < 80; ++k) {
        audio.insert(audio.end(), sampleAudio.begin(), sampleAudio.end());
    }
    // Eighty copies of forty frames. The bound makes the test fail, instead of quietly covering
    // less, should sampleAudio ever become shorter.
    ASSERT_GT(audio.size(), 1300000u);
    const Bytes file =
        Tag(3, {Frame23("TIT2", Latin1Text("Long"))}, 0) + audio + Id3v1("Long", "", "", 0, 0);
    const std::string path = folder.WriteFile("long.mp3", Text(file));
    ASSERT_TRUE(Update(TheCodec(), path));
    const std::string bytes = ReadWholeFile(path);
    // WriteVersion is not set here, so the v2.3 tag is also converted on the way.
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3") + char(4));
    EXPECT_TRUE(AudioOf(bytes, true) == audio);
}

TEST(Mp3Codec, LeavesFilesWithoutMpegAudioUntouched) {
    ScratchFolder folder;
    Id3Settings settings;
    // With this on, a codec that took such a file for MP3 would also add an ID3v1 tag, and the
    // comparison of the content below would show it.
    settings.Set("WriteID3v1", 1);
    // The last one is a complete ten-byte v2.3 header with size 0, followed by text: an ID3 tag
    // alone must not make a file count as MP3.
    const std::string contents[] = {"", "This is a text file with an .mp3 name.\r\n",
                                    "ID3\x03" + std::string(6, '\0') + "no audio here"};
    for (const std::string& content : contents) {
        const std::string path = folder.WriteFile("not.mp3", content);
        ExpectEveryCallRefused(TheCodec(), path);
        EXPECT_EQ(ReadWholeFile(path), content);
    }
}

TEST(Mp3Codec, AnUnreadableTagIsNotWrittenOverButCanBeRemoved) {
    ScratchFolder folder;
    Id3Settings settings;
    // The extended header claims more bytes than the tag has.
    const Bytes broken =
        Wrap(3, 0x40, BigEndian32(5000) + Bytes(6, 0) + Frame23("TIT2", Latin1Text("kept")));
    // The tag body has 25 bytes, 10 of extended header and 15 of frame, against the 5000 claimed.
    // The damage is inside the tag, so its outer size can still tell where the audio begins, which
    // removal depends on.
    const std::string original = Text(broken) + Text(sampleAudio);
    const std::string path = folder.WriteFile("broken.mp3", original);
    ExpectUnreadableTagsKeptButRemovable(TheCodec(), path);
    // The helper ends with the removal, so by now the file has to hold the audio alone.
    EXPECT_EQ(ReadWholeFile(path), Text(sampleAudio));
}

TEST(Mp3Codec, ReadOnlyAndMissingFilesAnswerFalse) {
    ScratchFolder folder;
    Id3Settings settings;
    const Bytes file = RichV23File();
    const std::string path = folder.WriteFile("ro.mp3", Text(file));
    // A fatal assertion inside a helper only leaves the helper. The wrapper makes it end this test
    // as well.
    ASSERT_NO_FATAL_FAILURE(ExpectReadOnlyFileReadButNotWritten(TheCodec(), path));

    ExpectMissingFileRefused(TheCodec(), folder.path() + "missing.mp3");
}

TEST(Mp3Codec, AFileInUseStaysAsItWas) {
    ScratchFolder folder;
    Id3Settings settings;
    const Bytes file =
        Tag(3, {Frame23("TIT2", Latin1Text("t"))}) + sampleAudio + Id3v1("t", "", "", 0, 0);
    const std::string original(file.begin(), file.end());
    const std::string path = folder.WriteFile("busy.mp3", original);
    // Held without any sharing: nothing can be opened. Held for reading by someone who shares
    // reading and writing but not deleting: the rewrite cannot replace it at the end.
    for (const DWORD share : {DWORD(0), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        HANDLE other =
            CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        // These are expectations, not assertions, so that a failure still reaches CloseHandle and
        // the file does not stay locked.
        EXPECT_FALSE(TheCodec().deleteAllTags(path.c_str())) << share;
        // The second handle shares writing, so a value that fitted the padding could still be
        // written in place. The 5000 characters call for a rewrite, whose final replacement is
        // what has to fail.
        EXPECT_FALSE(TheCodec().setElement(path.c_str(), "TXXX:x", std::string(5000, 'x').c_str()))
            << share;
        // Closed before the comparison, since the handle without sharing would keep ReadWholeFile
        // out as well.
        CloseHandle(other);
        EXPECT_EQ(ReadWholeFile(path), original) << share;
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"busy.mp3"})
            << "a file left behind";
    }
}

TEST(Mp3Codec, WritesInPlaceWhenThePaddingHoldsTheTagAndRewritesOtherwise) {
    ScratchFolder folder;
    Id3Settings settings;
    const Bytes file = Tag(4, {Frame24("TIT2", Bytes{3, 'o', 'l', 'd'})}, 2000) + sampleAudio;
    const std::string path = folder.WriteFile("pad.mp3", Text(file));
    ASSERT_NO_FATAL_FAILURE(ExpectInPlaceWriteThenRewrite(TheCodec(), path, "TXXX:big"));
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(AudioOf(bytes, false), sampleAudio);

    // Nothing is left beside it.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"pad.mp3"});

    // A configured padding is what a rewrite gets.
    settings.Set("Padding", 0);
    ASSERT_TRUE(TheCodec().setElement(path.c_str(), "ALBUM", "Disc"));
    const std::string tight = ReadWholeFile(path);
    // No padding is left: 10 bytes of tag header, a title frame of 29, a TXXX frame of 3015 with
    // its encoding byte, "big" and a null, and an album frame of 15 with its encoding byte and
    // four letters. That is 3069 bytes before the audio. The title and the 3000 bytes come from
    // the helper above, so other values there change this sum.
    EXPECT_EQ(tight.size(), 10 + (10 + 19) + (10 + 1 + 4 + 3000) + (10 + 5) + sampleAudio.size());
}

TEST(Mp3Codec, RewriteCarriesAttributesAndTimesOver) {
    ScratchFolder folder;
    Id3Settings settings;
    const Bytes file = Tag(3, {Frame23("TIT2", Latin1Text("t"))}) + sampleAudio;
    for (const bool keep : {true, false}) {
        settings.Set("KeepFileTime", keep ? 1 : 0);
        const std::string path = folder.WriteFile("time.mp3", Text(file));
        FILETIME old;
        ASSERT_TRUE(SetOldFileTimes(path, old));
        ASSERT_TRUE(
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

        ASSERT_TRUE(Update(TheCodec(), path));
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
        // Masked to the two bits set above, as the file may carry others that do not matter here.
        EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
                  DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        // One comparison covers both settings: the old time has to stay when keeping is on and has
        // to be gone when it is off.
        EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old) == 0, keep);
        EXPECT_EQ(ReadWholeFile(path).substr(0, 4), "ID3\x04");
        // Windows refuses to create a file over a hidden one unless the new one is hidden too, so
        // the attribute goes before the next round writes time.mp3 again.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(Mp3Codec, PerElementInterfaceStaysInsideItsBuffers) {
    ScratchFolder folder;
    Id3Settings settings;
    const std::string longValue(12000, 'v');
    const Bytes file = Tag(4, {Frame24("TIT2", Bytes{3} + B("Title")),
                               Frame24("TXXX", Bytes{3} + B("long") + Bytes{0} + B(longValue)),
                               Frame24("PRIV", B("owner") + Bytes{0, 1}),
                               Frame24("APIC", Bytes{3} + B("image/png") + Bytes{0, 3, 0}),
                               Frame24("TPE1", Bytes{3} + B(std::string(1500, 'n')))}) +
                       sampleAudio;
    const std::string path = folder.WriteFile("pe.mp3", Text(file));
    std::vector<std::pair<std::string, std::size_t>> seen;
    // The enumeration has to pass over PRIV and the empty picture and still reach ARTIST behind
    // them. The 12000 characters come back as 9999, what 10000 bytes hold beside a null, while the
    // 1500 come back whole.
    for (const auto& [name, value] : ElementsOneByOne(TheCodec(), path, 10)) {
        seen.push_back({name, value.size()});
    }
    // Frames of bytes are not offered as text, a picture without image data neither; long
    // values are cut to the buffers.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::size_t>>{
                        {"TITLE", 5}, {"TXXX:long", 9999}, {"ARTIST", 1500}}));

    // PRIV holds bytes, which a text cannot make, so the call is refused and the frame has to be
    // unchanged in the list below.
    EXPECT_FALSE(TheCodec().setElement(path.c_str(), "PRIV", "text"));
    // Text goes in as single bytes, E9 for the accented letter, and comes out of ReadTags as
    // UTF-8, C3 A9.
    EXPECT_TRUE(TheCodec().setElement(path.c_str(), "TITLE", "Caf\xE9"));
    // An empty text removes the element.
    EXPECT_TRUE(TheCodec().setElement(path.c_str(), "ARTIST", ""));
    std::vector<CodecElement> elements;
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    // The long value is whole after two writes: the cut belongs to reading element by element and
    // must not reach the file. TITLE was first and is now last, because a replaced element goes to
    // the end.
    EXPECT_EQ(elements, (std::vector<CodecElement>{{"TXXX:long", longValue, {}},
                                                   {"PRIV", "", B("owner") + Bytes{0, 1}},
                                                   {"APIC:3:", "image/png", {}},
                                                   {"TITLE", "Caf\xC3\xA9", {}}}));
}

TEST(Mp3Codec, ReportsFileNumbersAndTrackInfo) {
    ScratchFolder folder;
    const Bytes file = RichV23File();
    const std::string path = folder.WriteFile("info.mp3", Text(file));
    // Sample rate, kbit/s, channels, milliseconds and frames. Bits divided by kbit/s give
    // milliseconds, and the size is that of the audio alone, so counting the tags in would make
    // the time too long.
    EXPECT_EQ(FileNumbersOf(TheCodec(), path),
              (std::vector<int32_t>{44100, 128, 2, int32_t(sampleAudio.size() * 8 / 128), 40}));

    const CodecTrackInfo info = TrackInfoOf(TheCodec(), path);
    // This call answers in single-byte text, unlike the UTF-8 of ReadTags.
    EXPECT_EQ(info.artist, "Bj\xF6rk");
    EXPECT_EQ(info.album, "Debut");
    EXPECT_EQ(info.genre, "Pop");
    // Two numbers in one: the year in the low 16 bits and the track above them, here 262144 + 1993
    // = 264137. Of the date only the year counts, and of 4/11 only the 4.
    EXPECT_EQ(info.yearAndTrack, 1993 + 65536 * 4);
    EXPECT_EQ(info.numbers[0], 44100);

    // A missing file gives zeros in all five places.
    EXPECT_EQ(FileNumbersOf(TheCodec(), folder.path() + "missing.mp3"), std::vector<int32_t>(5, 0));
}

// Side files get their names in a bounded buffer and a long-path form, so a folder near the path
// limit still holds them; what a killed writer left is removed by the next write to that file.
TEST(Mp3Codec, SideFilesWorkNearThePathLimitAndStaleOnesGo) {
    ScratchFolder folder;
    Id3Settings settings;
    const Bytes file = Tag(4, {Frame24("TIT2", Bytes{3, 'o', 'l', 'd'})}, 2000) + sampleAudio;
    for (const std::size_t length : {std::size_t(249), std::size_t(253)}) {
        // Two nested folders fill the rest: with their two separators they add fill + 1
        // characters, so deep is 250 or 254 long. With a.mp3 the paths have 255 and 259
        // characters, and 259 is the most that fits MAX_PATH, 260 with the null.
        const std::size_t fill = length - folder.path().size();
        const std::string deep = folder.Make(std::string(fill / 2, 'd') + "\\" +
                                             std::string(fill - fill / 2 - 1, 'e') + "\\");
        ASSERT_EQ(deep.size(), length + 1);
        const std::string path = deep + "a.mp3";
        ASSERT_LT(path.size(), std::size_t(MAX_PATH));
        folder.WriteFile(path.substr(folder.path().size()), Text(file));
        char stale[MAX_PATH + 64];
        ASSERT_TRUE(SideFilePath(path.c_str(), sideNewFile, stale, sizeof stale));
        const std::wstring staleWide = L"\\\\?\\" + std::wstring(stale, stale + std::strlen(stale));
        // A killed writer's new file, hidden as the old file was: before a write in place and
        // before a rewrite.
        for (const char* value : {"in place", static_cast<const char*>(nullptr)}) {
            HANDLE leftover = CreateFileW(staleWide.c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
            ASSERT_NE(leftover, INVALID_HANDLE_VALUE) << length;
            // Closed at once, as an open handle without sharing would keep the codec from removing
            // the file.
            CloseHandle(leftover);
            // Proves that the leftover is there; otherwise the check after the write would pass
            // without any cleaning up.
            ASSERT_EQ(FolderEntries(deep).size(), 2u);
            // The title fits the 2000 bytes of padding and goes in place. The null value selects
            // TXXX:big, whose 3000 bytes do not fit and force a rewrite.
            EXPECT_TRUE(value ? TheCodec().setElement(path.c_str(), "TITLE", value)
                              : TheCodec().setElement(path.c_str(), "TXXX:big",
                                                      std::string(3000, 'b').c_str()))
                << length;
            EXPECT_EQ(FolderEntries(deep), std::vector<std::string>{"a.mp3"}) << length;
        }
        std::vector<CodecElement> elements;
        ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
        // The title written in place has to survive the rewrite that follows it.
        EXPECT_EQ(elements, (std::vector<CodecElement>{{"TITLE", "in place", {}},
                                                       {"TXXX:big", std::string(3000, 'b'), {}}}));
        EXPECT_EQ(AudioOf(ReadWholeFile(path), false), sampleAudio);
    }
}
