// Cases without a codec run in this process, whose codec folder (beside the test program) does
// not exist. Cases with codecs run the probe program from a scratch install tree.
#include "codec/track_info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/scratch_install.h"
#include "test_paths.h"

namespace {

// Counts 100-nanosecond steps, in the same form as RecordBytes::TimeStamp, so the two compare
// directly. The halves are joined by shifting because a FILETIME need not be aligned for a 64-bit
// read.
uint64_t Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The record as bytes, read at the offsets codecs and callers rely on.
struct RecordBytes {
    std::vector<uint8_t> bytes;

    // Reads up to the first zero byte, so the field must be terminated and the offset must lie
    // inside the record.
    std::string Text(std::size_t offset) const {
        return reinterpret_cast<const char*>(&bytes[offset]);
    }
    // Puts a little-endian number together from its highest byte down. At offset 610 with width 2,
    // the bytes D4 07 give 0x07D4, which is 2004. The width may be at most 4, as higher bytes
    // would be shifted out.
    uint32_t Number(std::size_t offset, std::size_t width) const {
        uint32_t value = 0;
        for (std::size_t k = width; k-- > 0;) {
            value = (value << 8) | bytes[offset + k];
        }
        return value;
    }
    // The low half comes first, at 632, and the high half follows at 636.
    uint64_t TimeStamp() const {
        return (static_cast<uint64_t>(Number(636, 4)) << 32) | Number(632, 4);
    }
    std::string artist() const { return Text(0); }
    std::string title() const { return Text(100); }
    std::string album() const { return Text(200); }
    std::string path() const { return Text(300); }
    uint32_t extraInfo() const { return Number(560, 1); }
    uint32_t fileInfo1() const { return Number(562, 2); }
    int32_t fileInfo2() const { return static_cast<int32_t>(Number(564, 4)); }
    uint32_t year() const { return Number(610, 2); }
    uint32_t fileInfo3() const { return Number(612, 1); }
    // The fifth number lies before the fourth: 616 against 620.
    uint32_t fileInfo5() const { return Number(616, 4); }
    uint32_t fileInfo4() const { return Number(620, 4); }
    uint32_t trackNumber() const { return Number(644, 1); }
    // Every byte of [from, to) is zero.
    bool ZeroBetween(std::size_t from, std::size_t to) const {
        for (std::size_t k = from; k < to; ++k) {
            if (bytes[k] != 0) {
                return false;
            }
        }
        return true;
    }
};

// The record is filled with 0x5A first, so a zero found afterwards was written by ReadTrackInfo
// and was not there by chance. Artist and title must start out empty, because a record with either
// one set is left alone.
RecordBytes ReadInProcess(const std::string& path) {
    TrackInfo record;
    std::memset(&record, 0x5A, sizeof record);
    record.artist[0] = 0;
    record.title[0] = 0;
    // The path field runs from offset 300 to 560, so path may have at most 259 characters.
    std::strcpy(record.path, path.c_str());
    ReadTrackInfo(&record, nullptr, true);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    return RecordBytes{std::vector<uint8_t>(bytes, bytes + sizeof record)};
}

// A cuts value of -1 means that the probe printed no such line, which differs from a reported 0.
struct ProbeResult {
    RecordBytes record;
    std::string genre;
    int cuts;
};

// A scratch install tree with the chosen script codecs and the probe program.
class ProbeTree {
public:
    explicit ProbeTree(const std::vector<std::string>& codecs) : install_(codecs) {
        // The probe is put in the root of the tree because the codec folder is looked for beside
        // the running program.
        CopyFileA(SWX_FIXTURE_DIR "\\codec_access_probe.exe",
                  (install_.root() + "codec_access_probe.exe").c_str(), FALSE);
    }

    std::string File(const std::string& name, const std::string& script) const {
        return install_.scratch().WriteFile("music\\" + name, script);
    }

    // Runs the probe in a child process and rebuilds the record from its "genre=", "cuts=" and
    // "bytes=" lines; other lines are ignored. The flag becomes the argument "1" or "0" and says
    // whether the tag functions may be used.
    ProbeResult Read(const std::string& path, bool useTagFunctions) const {
        const ChildResult run =
            RunChild(Quoted(install_.root() + "codec_access_probe.exe") + " trackinfo " +
                     (useTagFunctions ? "1 " : "0 ") + Quoted(path));
        EXPECT_EQ(0u, run.exitCode) << run.output;
        ProbeResult result = {};
        result.cuts = -1;
        std::size_t at = 0;
        while (at < run.output.size()) {
            std::size_t end = run.output.find('\n', at);
            // The last line may lack a newline; it then ends with the output.
            end = end == std::string::npos ? run.output.size() : end;
            const std::string line = run.output.substr(at, end - at);
            if (line.compare(0, 6, "genre=") == 0) {
                result.genre = line.substr(6);
            } else if (line.compare(0, 5, "cuts=") == 0) {
                result.cuts = std::atoi(line.c_str() + 5);
            } else if (line.compare(0, 6, "bytes=") == 0) {
                // Two hex digits make one byte: "bytes=5a00" gives 5A from position 6 and 00 from
                // position 8. A single character left at the end is ignored.
                for (std::size_t k = 6; k + 1 < line.size(); k += 2) {
                    result.record.bytes.push_back(
                        static_cast<uint8_t>(std::strtoul(line.substr(k, 2).c_str(), nullptr, 16)));
                }
            }
            at = end + 1;
        }
        EXPECT_EQ(sizeof(TrackInfo), result.record.bytes.size()) << run.output;
        // The accessors index without a range check, so a short or missing dump is padded with
        // zeros; the failure is already noted by the line above.
        result.record.bytes.resize(sizeof(TrackInfo));
        return result;
    }

private:
    ScratchInstall install_;
};

} // namespace

TEST(TrackInfo, RecordWithArtistOrTitleIsLeftAloneButTheGenreIsEmptied) {
    // Round 0 sets only the artist and round 1 only the title, which shows that either one alone
    // is enough to leave the record untouched.
    for (int field = 0; field < 2; ++field) {
        TrackInfo record;
        std::memset(&record, 0x5A, sizeof record);
        std::strcpy(record.path, "C:\\Music\\Band - Song.mp3");
        std::strcpy(field == 0 ? record.artist : record.title, "Set");
        (field == 0 ? record.title : record.artist)[0] = 0;
        TrackInfo before = record;
        char genre[trackGenreSize];
        std::memset(genre, 'g', sizeof genre);
        ReadTrackInfo(&record, genre, true);
        // Compares the whole record, so even a fresh time stamp would count as a change.
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << field;
        EXPECT_EQ(0, genre[0]);
        // A null genre buffer is accepted, and the record stays as it was without the tag
        // functions too.
        ReadTrackInfo(&record, nullptr, false);
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << field;
    }
}

TEST(TrackInfo, WithoutCodecTheRecordIsZeroedStampedAndNamedFromTheFile) {
    // Taken on both sides of the call, so the stamp can be bounded without knowing its exact
    // value. The bounds are inclusive because the clock may not advance in between.
    const uint64_t before = Now();
    const RecordBytes record = ReadInProcess("C:\\Music\\Some Band - Some Song.mp3");
    const uint64_t after = Now();
    EXPECT_EQ("Some Band", record.artist());
    EXPECT_EQ("Some Song", record.title());
    EXPECT_EQ("C:\\Music\\Some Band - Some Song.mp3", record.path());
    EXPECT_TRUE(record.ZeroBetween(200, 300));
    // The zero checks leave out bytes 632 to 640, which hold the time stamp. The last range takes
    // in the track number at 644.
    EXPECT_TRUE(record.ZeroBetween(560, 632));
    EXPECT_TRUE(record.ZeroBetween(640, 648));
    EXPECT_GE(record.TimeStamp(), before);
    EXPECT_LE(record.TimeStamp(), after);
}

TEST(TrackInfo, FileNameFallbackSplitsAtTheFirstHyphenAndCutsLongParts) {
    // This makes 150 characters. The cut to 99 keeps the two spaces and 97 letters, and trimming
    // then leaves the 97 that the case expects.
    const std::string spaced = "  " + std::string(148, 'b');
    const std::string longTitle = " " + std::string(119, 'c');
    // Only the last extension is removed, so "Song.live" keeps its dot, and the dot in the folder
    // "Music.d" does not count as one. An artist part of spaces alone is trimmed to nothing, while
    // the title after the hyphen is still used.
    struct Case {
        std::string path, artist, title;
    } const cases[] = {
        {"C:\\Music\\Intro.wav", "", "Intro"},
        {"C:\\Music\\ -x.wav", "", "x"},
        {"C:\\Music\\Band - Song.live.mp3", "Band", "Song.live"},
        {"C:\\Music\\One-Two-Three.mp3", "One", "Two-Three"},
        {"C:\\Music.d\\NoExtension", "", "NoExtension"},
        // Cut to 99 characters first, trimmed afterwards.
        {"C:\\M\\" + spaced + "-T.mp3", std::string(97, 'b'), "T"},
        // Without a hyphen the cut name stays untrimmed.
        {"C:\\M\\" + longTitle + ".mp3", "", longTitle.substr(0, 99)},
    };
    for (const Case& c : cases) {
        const RecordBytes record = ReadInProcess(c.path);
        EXPECT_EQ(c.artist, record.artist()) << c.path;
        EXPECT_EQ(c.title, record.title()) << c.path;
    }
}

TEST(TrackInfo, TagPathStoresTagsAndFileNumbersAtTheirOffsets) {
    const ProbeTree tree({"script_full.dll"});
    // The tags and the other calls disagree on purpose. The !yt value 196612 is 3 * 65536 + 4,
    // which would mean track 3 and year 4, but the tags' 7 and 2004 must win. The false result
    // from GetTags must not discard the tags either.
    const std::string song =
        tree.File("Name - FromFile.sfa",
                  "TAG artist=First\nTAG Artist=Caf\xe9\nTAG title=Song\nTAG ALBUM=Album\n"
                  "TAG Genre=Rock\nTAG TRACK=7/12\nTAG YEAR= 2004\n!info 70000 -2 300 4 5\n"
                  "!yt 196612\n!sixth 9\n!fail GetTags\n");
    const ProbeResult result = tree.Read(song, true);
    const RecordBytes& record = result.record;
    // Names match without regard to case and the later tag wins, so Artist replaces artist=First.
    // The single byte E9 is stored as the UTF-8 pair C3 A9.
    EXPECT_EQ("Caf\xc3\xa9", record.artist());
    EXPECT_EQ("Song", record.title());
    EXPECT_EQ("Album", record.album());
    EXPECT_EQ("Rock", result.genre);
    // Reading stops at the slash, so "7/12" gives 7; the leading space in " 2004" does no harm.
    EXPECT_EQ(7u, record.trackNumber());
    EXPECT_EQ(2004u, record.year());
    // The field has two bytes, so 70000 is stored as 70000 - 65536 = 4464. The third number has
    // one byte, and 300 becomes 44 there.
    EXPECT_EQ(70000u & 0xFFFF, record.fileInfo1());
    EXPECT_EQ(-2, record.fileInfo2());
    EXPECT_EQ(300u & 0xFF, record.fileInfo3());
    EXPECT_EQ(4u, record.fileInfo4());
    EXPECT_EQ(5u, record.fileInfo5());
    // The script's !sixth value does not reach the record when the tags are read through the tag
    // functions.
    EXPECT_EQ(0u, record.extraInfo());
    EXPECT_EQ(song, record.path());
    EXPECT_TRUE(record.ZeroBetween(568, 610));
    EXPECT_EQ(0, result.cuts);

    const ProbeResult wide = tree.Read(tree.File("b.sfa", "TAG TRACK=300\nTAG year=abc\n"), true);
    // Track 300 does not fit its single byte and leaves 300 - 256 = 44. A year without digits
    // gives 0, and with no artist or title tag the title comes from the file name.
    EXPECT_EQ(44u, wide.record.trackNumber());
    EXPECT_EQ(0u, wide.record.year());
    EXPECT_EQ("b", wide.record.title());
}

TEST(TrackInfo, SingleCallPathSplitsYearAndTrack) {
    const ProbeTree tree({"script_full.dll", "script_no_short_info.dll", "script_no_clear.dll",
                          "script_track_info.dll"});
    const std::string script = "TAG ARTIST=Single\nTAG TITLE=Call\nTAG ALBUM=Al\nTAG GENRE=Jazz\n"
                               "!info 1 2 3 4 5\n!yt 198612\n!sixth 300\n";
    // The file extension decides which of the four codecs is used, so one script serves all cases.
    // The flag useTagFunctions only permits the tag functions; a codec that lacks what they need
    // still goes through the single call.
    struct Case {
        const char* file;
        bool useTagFunctions;
        bool singleCall;
    } const cases[] = {
        {"a.sfa", false, true}, // tag functions not allowed
        {"a.sns", true, true},  // no GetFileInfoShort1
        {"a.snc", true, false}, // no ClearTags and no GetTrackInfo: neither path
        {"a.sti", true, true},
    };
    for (const Case& c : cases) {
        const ProbeResult result = tree.Read(tree.File(c.file, script), c.useTagFunctions);
        const RecordBytes& record = result.record;
        if (c.singleCall) {
            EXPECT_EQ("Single", record.artist()) << c.file;
            EXPECT_EQ("Call", record.title()) << c.file;
            EXPECT_EQ("Al", record.album()) << c.file;
            EXPECT_EQ("Jazz", result.genre) << c.file;
            // Year and track arrive in one number, with the track in the upper 16 bits: 198612 is
            // 3 * 65536 + 2004.
            EXPECT_EQ(3u, record.trackNumber()) << c.file;
            EXPECT_EQ(2004u, record.year()) << c.file;
            // Only the low byte of the sixth number is kept, so 300 becomes 44.
            EXPECT_EQ(44u, record.extraInfo()) << c.file;
            EXPECT_EQ(1u, record.fileInfo1()) << c.file;
            EXPECT_EQ(5u, record.fileInfo5()) << c.file;
        } else {
            EXPECT_EQ("", record.artist()) << c.file;
            // With neither path open, no number or tag from the script arrives, and the file name
            // "a" alone supplies the title.
            EXPECT_EQ("a", record.title()) << c.file;
            EXPECT_EQ("", result.genre) << c.file;
            EXPECT_TRUE(record.ZeroBetween(560, 632)) << c.file;
        }
    }
    // 1999 is below 65536, so the upper half, and with it the track number, is 0.
    const ProbeResult yearOnly = tree.Read(tree.File("y.sti", "!yt 1999\n"), true);
    EXPECT_EQ(0u, yearOnly.record.trackNumber());
    EXPECT_EQ(1999u, yearOnly.record.year());
}

TEST(TrackInfo, FileNameFallbackRunsOnlyWhenTheCodecGaveNeitherArtistNorTitle) {
    const ProbeTree tree({"script_track_info.dll"});
    // An album alone does not stop the fallback. An artist or a title alone does, and the other
    // field then stays empty instead of being taken from the file name.
    struct Case {
        const char* file;
        const char* script;
        const char* artist;
        const char* title;
    } const cases[] = {
        {"Some Band - Some Song.sti", "TAG ALBUM=Kept\n", "Some Band", "Some Song"},
        {"A - B.sti", "TAG ARTIST=Solo\n", "Solo", ""},
        {"A - B.sti", "TAG TITLE=Alone\n", "", "Alone"},
    };
    for (const Case& c : cases) {
        const RecordBytes record = tree.Read(tree.File(c.file, c.script), true).record;
        EXPECT_EQ(c.artist, record.artist()) << c.script;
        EXPECT_EQ(c.title, record.title()) << c.script;
    }
}

TEST(TrackInfo, CodecFaultEndsTheFillingWhereItStands) {
    const ProbeTree tree({"script_full.dll"});
    for (bool useTagFunctions : {true, false}) {
        const uint64_t before = Now();
        const ProbeResult result =
            tree.Read(tree.File("Band - Song.sfa", "!info-fault\n!yt 5\n"), useTagFunctions);
        EXPECT_EQ(1, result.cuts);
        // The time stamp is there although the filling was cut short, so it must be set before the
        // codec is asked for its numbers.
        EXPECT_GE(result.record.TimeStamp(), before);
        // Neither the numbers nor the file name were stored.
        EXPECT_EQ("", result.record.artist());
        EXPECT_EQ("", result.record.title());
        EXPECT_TRUE(result.record.ZeroBetween(560, 632));
    }
    // A fault in GetTags ends only the tag read; the rest of the filling goes on.
    const ProbeResult tags =
        tree.Read(tree.File("Band - Song.sfa", "!info 1 2 3 4 5\nTAG ALBUM=Early\n!fault\n"), true);
    EXPECT_EQ(1, tags.cuts);
    EXPECT_EQ(1u, tags.record.fileInfo1());
    EXPECT_EQ("Band", tags.record.artist());
    EXPECT_EQ("", tags.record.album());
}
