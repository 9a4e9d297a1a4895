// The Ogg codec DLL as the plug-in meets it: loaded from the staged codec folder, driven through
// its exports on the writers' samples in a scratch folder, with the host's real settings key.
#include "codec/codec_interface.h"
#include "ogg/ogg_bytes.h"
#include "reference_codecs/ogg/core/ogg_file.h"
#include "support/codec_dll.h"
#include "support/scratch.h"
#include "system/owned_handle.h"

#include <gtest/gtest.h>

#include <string>

using namespace oggtest;

namespace {

CodecDll& TheCodec() {
    return StagedCodec("oggcodec.dll");
}

Bytes BytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

ogg::OggStream StreamOf(const std::string& bytes) {
    ogg::OggStream stream;
    EXPECT_EQ(Scan(BytesOf(bytes), stream), ogg::ScanError::none);
    return stream;
}

// The audio pages but for their sequence numbers and CRCs.
std::vector<Bytes> AudioPages(const std::string& bytes) {
    const ogg::OggStream stream = StreamOf(bytes);
    std::vector<Bytes> pages =
        SplitPages(Bytes(bytes.begin() + std::ptrdiff_t(stream.headerEnd), bytes.end()));
    for (Bytes& page : pages) {
        std::fill(page.begin() + 18, page.begin() + 26, 0);
    }
    return pages;
}

} // namespace

TEST(OggCodec, AnnouncesOggAndOpus) {
    ASSERT_NE(TheCodec().module, nullptr);
    EXPECT_EQ(AnnouncedFormats(TheCodec()),
              (std::vector<std::string>{".ogg Ogg Vorbis", ".opus Ogg Opus"}));
}

// The tag job on both kinds: every element back, the audio pages as they were, and the update
// in place in the pages the comment header had.
TEST(OggCodec, UpdateIsLosslessAndStaysInPlace) {
    for (const char* sample : {"vorbis_spanning_comment.ogg", "opus_opusenc.opus"}) {
        SCOPED_TRACE(sample);
        ScratchFolder folder;
        CodecWriteSettings settings;
        const std::string original = Text(ReadSample(sample));
        const std::string path = folder.WriteFile(sample, original);
        const std::string identity = FileIdentity(path);
        std::vector<CodecElement> before, after;
        ASSERT_TRUE(ReadTags(TheCodec(), path, before));
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(Update(TheCodec(), path));
        EXPECT_EQ(FileIdentity(path), identity) << "written in place";
        const std::string bytes = ReadWholeFile(path);
        EXPECT_EQ(bytes.size(), original.size());
        EXPECT_EQ(bytes.substr(StreamOf(bytes).headerEnd),
                  original.substr(StreamOf(original).headerEnd));
        ASSERT_TRUE(ReadTags(TheCodec(), path, after));
        EXPECT_EQ(after, before);
    }
}

// A comment header that outgrows its pages makes a new file with more header pages; one that
// shrinks to fewer, fewer: the audio pages are renumbered as they are copied, their bodies,
// granule positions and flags as they were. Without padding configured, the shrinking leaves
// none.
TEST(OggCodec, HeaderPagesThatChangeInNumberRenumberTheAudioPages) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    settings.Set("Padding", 0);
    const std::string original = Text(ReadSample("opus_ffmpeg.opus"));
    const std::string path = folder.WriteFile("grow.opus", original);
    // Five values of 15,000 bytes (what the test reads back of a value is bounded) outgrow a page.
    const std::string big(15000, 'x');
    const char* names[] = {"BIG1", "BIG2", "BIG3", "BIG4", "BIG5"};
    for (const char* name : names) {
        ASSERT_TRUE(TheCodec().setElement(path.c_str(), name, big.c_str()));
    }
    std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(StreamOf(bytes).headerPageCount, 2u);
    EXPECT_EQ(AudioPages(bytes), AudioPages(original));
    EXPECT_EQ(SequenceOf(SplitPages(BytesOf(bytes)).back()),
              SequenceOf(SplitPages(BytesOf(original)).back()) + 1);
    std::vector<CodecElement> before, elements;
    ASSERT_TRUE(ReadTags(TheCodec(), folder.WriteFile("original.opus", original), before));
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    ASSERT_EQ(elements.size(), before.size() + 5);
    EXPECT_EQ(elements.back(), (CodecElement{"BIG5", big, {}}));

    for (const char* name : names) {
        ASSERT_TRUE(TheCodec().setElement(path.c_str(), name, ""));
    }
    bytes = ReadWholeFile(path);
    EXPECT_EQ(StreamOf(bytes).headerPageCount, 1u);
    EXPECT_EQ(AudioPages(bytes), AudioPages(original));
    EXPECT_EQ(bytes.substr(StreamOf(bytes).headerEnd),
              original.substr(StreamOf(original).headerEnd));
    ASSERT_TRUE(ReadTags(TheCodec(), path, elements));
    EXPECT_EQ(elements, before);
}

TEST(OggCodec, LeavesFilesThatAreNotOneWholeStreamUntouched) {
    const Bytes vorbis = ReadSample("vorbis_ffmpeg.ogg");
    Bytes damaged = vorbis;
    damaged[damaged.size() - 20] ^= 1;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"junk.ogg", Bytes{0} + vorbis},
        {"id3v1.ogg", vorbis + B("TAG") + Bytes(125, ' ')},
        {"damaged.ogg", damaged},
        {"chained.opus", ReadSample("opus_ffmpeg.opus") + vorbis},
        {"empty.opus", {}},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        CodecWriteSettings settings;
        ExpectEveryCallRefused(TheCodec(), folder.WriteFile(c.name, Text(c.bytes)));
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{c.name});
    }
}

// Another program damages an audio page between the codec's calls and puts the file's
// last-write time back: the calls after a read and after a write in place still find the damage,
// as the file's change time tells them it is another version.
TEST(OggCodec, AudioPagesChangedBetweenCallsAreCheckedAgain) {
    const struct {
        const char* what;
        bool writeFirst;
    } cases[] = {{"after a read", false}, {"after a write in place", true}};
    for (const auto& c : cases) {
        ScratchFolder folder;
        CodecWriteSettings settings;
        const std::string path =
            folder.WriteFile("song.opus", Text(ReadSample("opus_opusenc.opus")));
        const std::string identity = FileIdentity(path);
        std::vector<CodecElement> elements;
        ASSERT_TRUE(ReadTags(TheCodec(), path, elements)) << c.what;
        if (c.writeFirst) {
            ASSERT_TRUE(TheCodec().setElement(path.c_str(), "TITLE", "new")) << c.what;
            ASSERT_EQ(FileIdentity(path), identity) << c.what << ": written in place";
        }
        // Past the file system's clock tick, so that the change time can move on.
        Sleep(50);
        const std::string bytes = ReadWholeFile(path);
        const uint8_t flipped = uint8_t(bytes[bytes.size() - 10] ^ 1);
        {
            FileHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file.IsValid()) << c.what;
            FILETIME written;
            ASSERT_TRUE(GetFileTime(file.Get(), nullptr, nullptr, &written)) << c.what;
            DWORD done = 0;
            ASSERT_NE(SetFilePointer(file.Get(), -10, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
            ASSERT_TRUE(WriteFile(file.Get(), &flipped, 1, &done, nullptr) && done == 1) << c.what;
            ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &written)) << c.what;
        }
        const std::string damaged = ReadWholeFile(path);
        EXPECT_FALSE(TheCodec().deleteAllTags(path.c_str())) << c.what;
        EXPECT_FALSE(TheCodec().setElement(path.c_str(), "TITLE", "x")) << c.what;
        EXPECT_EQ(ReadWholeFile(path), damaged) << c.what;
    }
}

// Lengths that lie in the comment header: nothing is read or written over, but the tags can be
// removed, which leaves an empty header the readers take.
TEST(OggCodec, UnreadableCommentsAreNotWrittenOverButCanBeRemoved) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    const std::string original = Text(WithCommentHeader(
        "opus_ffmpeg.opus", B("OpusTags") + LittleEndian32(0xFFFFFFFF) + B("vendor")));
    const std::string path = folder.WriteFile("lies.opus", original);
    std::vector<CodecElement> elements;
    EXPECT_FALSE(ReadTags(TheCodec(), path, elements));
    EXPECT_FALSE(TheCodec().setElement(path.c_str(), "TITLE", "t"));
    EXPECT_FALSE(Update(TheCodec(), path));
    EXPECT_EQ(ReadWholeFile(path), original);
    ASSERT_TRUE(TheCodec().deleteAllTags(path.c_str()));
    EXPECT_TRUE(ReadTags(TheCodec(), path, elements));
    EXPECT_TRUE(elements.empty());
}

TEST(OggCodec, ReadOnlyAndMissingFilesAnswerFalse) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    ExpectReadOnlyFileReadButNotWritten(
        TheCodec(), folder.WriteFile("ro.ogg", Text(ReadSample("vorbis_oggenc.ogg"))));
    ExpectMissingFileRefused(TheCodec(), folder.path() + "missing.opus");
}

TEST(OggCodec, WritesIntoTheOldPagesWhenTheyHoldItAndRewritesOtherwise) {
    ScratchFolder folder;
    CodecWriteSettings settings;
    // opusenc's file with a title alone, in the pages its padded comment header had.
    bool inPlace = false;
    const Bytes file =
        WithCommentHeader("opus_opusenc.opus", OpusHeader(Comments("v", {"TITLE=t"})),
                          {true, UINT64_MAX, 0}, &inPlace);
    ASSERT_TRUE(inPlace);
    ExpectInPlaceWriteThenRewrite(TheCodec(), folder.WriteFile("song.opus", Text(file)), "BIG");
}

TEST(OggCodec, ReportsFileNumbersAndTrackInfo) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("n.ogg", Text(ReadSample("vorbis_oggenc.ogg")));
    const std::vector<int32_t> numbers = FileNumbersOf(TheCodec(), path);
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(numbers[0], 44100);
    EXPECT_GT(numbers[1], 0);
    EXPECT_EQ(numbers[2], 2);
    EXPECT_EQ(numbers[3], 1500);
    EXPECT_EQ(numbers[4], 0);
    const CodecTrackInfo info = TrackInfoOf(TheCodec(), path);
    EXPECT_EQ(info.title, "Title");
    EXPECT_EQ(info.artist, "Artist one");
    EXPECT_EQ(info.numbers, numbers);
}
