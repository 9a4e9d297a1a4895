// The plug-in's update of an MP3, a FLAC, an Opus and an MP4 file with the N-th file call of the
// job failing (the plug-in's and the codec's calls counted together), for N from 1 until the job
// completes without reaching it: once, from then on, and as a short write. After each, the file is
// the old one, the new one, or the file without tags with the old tags in a journal beside it; the
// next update gives the new file, and nothing else is left in the folder. The same from the file
// without tags and its journal, which covers the journal's reading.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_tree.h"
#include "flac/flac_bytes.h"
#include "mp3/mp3_bytes.h"
#include "mp4/mp4_bytes.h"
#include "ogg/ogg_bytes.h"
#include "support/saved_tag_mode.h"
#include "support/scratch.h"
#include "system/error_channel.h"
#include "system/shared_data_block.h"
#include "system/side_files.h"

using namespace mp3test;

namespace {

struct Plugin {
    HMODULE module = LoadLibraryA((FaultTreeFolder() + "Compression\\swxtag.dll").c_str());
    void*(__cdecl* create)(const char*, int32_t*, int32_t) =
        reinterpret_cast<void*(__cdecl*)(const char*, int32_t*, int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(module, "CreateNewCompressionObject")));
    void(__cdecl* destroy)(void*) = reinterpret_cast<void(__cdecl*)(void*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DeleteCompressionObject")));

    int32_t Update(const std::string& path) {
        int32_t code = -1;
        destroy(create(path.c_str(), &code, 0));
        return code;
    }
};

std::string LastMessage(SharedDataBlock& channel) {
    char message[errorChannelSize];
    channel.Lock();
    const bool read = channel.Read(message);
    channel.Unlock();
    return read ? std::string(message) : std::string();
}

const Bytes pngBytes{0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A,
                     0x0A, 0x00, 0x00, 0x00, 0x0D, 0xFF, 0x00};
const Bytes sampleAudio = Audio(30);

DWORD WINAPI DoNothing(void*) {
    return 0;
}

std::string TaggedFile() {
    const Bytes file =
        Tag(3,
            {Frame23("TIT2", Latin1Text("Title")), Frame23("TPE1", Latin1Text("Artist")),
             Frame23("APIC",
                     Latin1Text("image/png") + Bytes{0, 3} + B("cover") + Bytes{0} + pngBytes)},
            64) +
        sampleAudio + Id3v1("Title", "Artist", "2001", 1, 1);
    return std::string(file.begin(), file.end());
}

// Tags with room to spare, so that the codec writes them back in place after the removal, and
// an ID3v1 tag at the end, whose fields the update moves into the comments: the file changes.
std::string TaggedFlacFile() {
    using namespace flactest;
    const Bytes file =
        Metadata({{0, StreamInfo()},
                  {4, Comments("vendor", {"TITLE=Title", "ARTIST=Artist", "ARTIST=Second"})},
                  {6, PictureBody(3, "image/png", "cover", pngBytes)},
                  {1, Bytes(1500, 0)}}) +
        flactest::Audio(6000) + mp3test::Id3v1("Title", "Artist", "2001", 1, 1);
    return std::string(file.begin(), file.end());
}

// A comment header of two pages ending in extra data, which no padding may follow: the removal
// and the write after it each make a new file whose audio pages are renumbered. The update
// writes the field's name in upper case, so that the new file differs from the old one.
std::string TaggedOpusFile() {
    using namespace oggtest;
    const Bytes file = WithCommentHeader(
        "opus_ffmpeg.opus",
        OpusHeader(Comments("v", {"title=" + std::string(70000, 't')}), {0x01, 'x'}));
    return std::string(file.begin(), file.end());
}

// Items in a faststart file with free space after them, so that the codec writes them back in
// place after the removal; the two artist items become one, so the update changes the file.
std::string TaggedMp4File() {
    using namespace mp4test;
    Layout layout;
    layout.udta = SampleUdta({TextItem("\xA9nam", "Title"),
                              TextItem("\xA9"
                                       "ART",
                                       "Artist"),
                              Atom("covr", Data(14, pngBytes)),
                              TextItem("\xA9"
                                       "ART",
                                       "Second")},
                             1500);
    const Bytes file = File(layout);
    return std::string(file.begin(), file.end());
}

struct UpdateCase {
    const char* name;  // of the file, whose extension picks the codec
    const char* codec; // under Playdeck\Input of the fault tree
    std::string (*tagged)();
};

const UpdateCase updateCases[] = {
    {"song.mp3", "mp3codec.dll", &TaggedFile},
    {"song.flac", "flaccodec.dll", &TaggedFlacFile},
    {"song.opus", "oggcodec.dll", &TaggedOpusFile},
    {"song.m4a", "mp4codec.dll", &TaggedMp4File},
};

struct Codec {
    explicit Codec(const UpdateCase& update)
        : module(LoadLibraryA((FaultTreeFolder() + "Playdeck\\Input\\" + update.codec).c_str())) {}
    ~Codec() { FreeLibrary(module); }
    template <class Proc> Proc EntryPoint(const char* name) const {
        return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    HMODULE module;
};

// What the codec's DeleteAllTags makes of a tagged file: what an update cut short between its
// two writes leaves.
std::string WithoutTags(const UpdateCase& update, const ScratchFolder& folder) {
    const Codec codec(update);
    const auto deleteAllTags = codec.EntryPoint<bool(__cdecl*)(const char*)>("DeleteAllTags");
    const std::string path = folder.WriteFile(update.name, update.tagged());
    const bool deleted = deleteAllTags != nullptr && deleteAllTags(path.c_str());
    return deleted ? ReadWholeFile(path) : std::string();
}

// What SetTags makes of the tagged file with its own tags: an update whose DeleteAllTags could
// not change the file, and whose SetTags merged the tags into the old ones.
std::string Merged(const UpdateCase& update, const ScratchFolder& folder) {
    const Codec codec(update);
    const auto getTags = codec.EntryPoint<GetTagsProc>("GetTags");
    const auto setTags = codec.EntryPoint<SetTagsProc>("SetTags");
    const auto clearTags = codec.EntryPoint<ClearTagsProc>("ClearTags");
    const std::string path = folder.WriteFile(update.name, update.tagged());
    TagList list;
    const bool merged = getTags(path.c_str(), &list, nullptr) && setTags(path.c_str(), &list);
    clearTags(&list);
    list.Clear();
    return merged ? ReadWholeFile(path) : std::string();
}

// Whether the codec's side file of this kind is beside the file.
bool SideFileExists(const std::string& path, const char* kind) {
    char side[MAX_PATH];
    return SideFilePath(path.c_str(), kind, side, sizeof side) &&
           GetFileAttributesA(side) != INVALID_FILE_ATTRIBUTES;
}

// The file as the codec finds it when it next opens it, faults disarmed: a write it left
// unfinished is put right first.
std::string AsTheCodecOpensIt(const UpdateCase& update, const std::string& path) {
    const Codec codec(update);
    const auto getTags = codec.EntryPoint<GetTagsProc>("GetTags");
    const auto clearTags = codec.EntryPoint<ClearTagsProc>("ClearTags");
    TagList list;
    if (getTags(path.c_str(), &list, nullptr)) {
        clearTags(&list);
    }
    list.Clear();
    return ReadWholeFile(path);
}

// The journal beside a file, empty when there is none.
std::string JournalIn(const ScratchFolder& folder) {
    for (const std::string& entry : FolderEntries(folder.path())) {
        if (entry.rfind("~swx", 0) == 0 && entry.size() > 5 &&
            entry.compare(entry.size() - 5, 5, sideJournal) == 0) {
            return folder.path() + entry;
        }
    }
    return std::string();
}

// One loop of updates with the N-th file call failing, each from the file start (and beside it
// journal, when not empty). Returns how often the failure left the file without tags and the
// old tags in the journal, whose bytes go to *kept.
int FailEachCallOfAnUpdate(Plugin& plugin, FaultPlan& plan, SharedDataBlock& channel,
                           const UpdateCase& update, const ScratchFolder& folder,
                           const std::string& start, const std::string& journal,
                           const std::string& bare, const std::string& after,
                           const std::string& merged, LONG mode, std::string* kept) {
    const std::string path = folder.path() + update.name;
    const std::vector<std::string> onlyTheFile{update.name};
    char journalName[MAX_PATH];
    EXPECT_TRUE(SideFilePath(path.c_str(), sideJournal, journalName, sizeof journalName));
    bool reached = true;
    int journaled = 0;
    for (LONG n = 1; reached && n < 400; ++n) {
        const std::string where = std::string(update.name) + (journal.empty() ? "" : " restored") +
                                  ", " + FaultModeName(mode) + ", call " + std::to_string(n);
        folder.WriteFile(update.name, start);
        if (!journal.empty()) {
            folder.WriteFile(std::string(journalName).substr(folder.path().size()), journal);
        }
        plan.Arm(n, mode);
        const int32_t code = plugin.Update(path);
        reached = plan.Struck();
        plan.Disarm();
        const std::string now = ReadWholeFile(path);
        const std::string message = code == 0 ? std::string() : LastMessage(channel);
        const std::string journalNow = JournalIn(folder);
        const bool saysKept = message.find("old tags are kept in a journal") != std::string::npos;
        if (code == 0) {
            EXPECT_TRUE(now == after || now == merged) << where << ": ok but not the new file";
        } else if (now == bare) {
            EXPECT_FALSE(journalNow.empty()) << where << ": the tags are gone and not journaled";
            // From the file without tags, a failure before the codec's first write leaves it
            // and its journal as they were.
            EXPECT_TRUE(saysKept ||
                        (start == bare && message.find("left as it was") != std::string::npos))
                << where << ": " << message;
            ++journaled;
            if (kept != nullptr && !journalNow.empty()) {
                *kept = ReadWholeFile(journalNow);
            }
        } else if (now != start && now != after) {
            // A write in place cut short is put right by the codec's next open, from the record
            // it left beside the file; until then no reader may be promised either file.
            const bool recorded = SideFileExists(path, sideRollback);
            EXPECT_TRUE(recorded) << where << ": neither old nor new, and no record beside it";
            const std::string opened = recorded ? AsTheCodecOpensIt(update, path) : now;
            EXPECT_TRUE(opened == start || opened == after || opened == bare)
                << where << ": neither old nor new once the codec opened it";
            if (opened == bare) {
                EXPECT_FALSE(journalNow.empty())
                    << where << ": the tags are gone and not journaled";
            }
        }
        if (saysKept) {
            EXPECT_FALSE(journalNow.empty())
                << where << ": said to be kept, but no journal: " << message;
        }
        if (mode != faultFromThenOn) {
            // Litter only from a file system that fails every call from some point on. Beside
            // the file stays what the next update needs or drops: the journal, and the codec's
            // record of a write whose record could not be removed (its next open undoes that
            // write).
            for (const std::string& entry : FolderEntries(folder.path())) {
                const bool forTheNextUpdate =
                    folder.path() + entry == journalNow ||
                    (entry.rfind("~swx", 0) == 0 && entry.find(".jrn") == entry.size() - 4);
                EXPECT_TRUE(entry == update.name || forTheNextUpdate)
                    << where << ": left " << entry;
            }
        }
        EXPECT_EQ(plugin.Update(path), 0) << where << ": " << LastMessage(channel);
        EXPECT_TRUE(ReadWholeFile(path) == after) << where << ": the next update";
        EXPECT_EQ(FolderEntries(folder.path()), onlyTheFile) << where << ": the next update";
        if (!reached) {
            EXPECT_EQ(code, 0) << where;
            EXPECT_GT(n, 10) << where << ": the job made too few file calls to be tested";
        }
    }
    EXPECT_FALSE(reached) << update.name << ", " << FaultModeName(mode)
                          << ": still failing after 400 calls";
    return journaled;
}

} // namespace

// The fault tree's plug-in in update mode, and the hook's plan.
class TagJobFaults : public testing::Test {
protected:
    void SetUp() override {
        SavedTagMode::Set(0);
        ASSERT_NE(plugin.module, nullptr);
        ASSERT_TRUE(plan.IsReady());
    }

    SavedTagMode savedMode;
    Plugin plugin;
    FaultPlan plan;
};

TEST_F(TagJobFaults, AnInterruptedUpdateLosesNoTagAndTheNextOnePutsThemBack) {
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    for (const UpdateCase& update : updateCases) {
        ScratchFolder folder;
        const std::string before = update.tagged();
        const std::string bare = WithoutTags(update, folder);
        ASSERT_FALSE(bare.empty()) << update.name;
        const std::string merged = Merged(update, folder);
        ASSERT_FALSE(merged.empty()) << update.name;
        const std::string path = folder.WriteFile(update.name, before);
        ASSERT_EQ(plugin.Update(path), 0) << update.name << ": " << LastMessage(channel);
        const std::string after = ReadWholeFile(path);
        ASSERT_NE(after, before) << update.name;
        ASSERT_EQ(FolderEntries(folder.path()), std::vector<std::string>{update.name});
        std::string journal;
        for (const LONG mode : {faultOnce, faultFromThenOn, faultShortWrite}) {
            EXPECT_GT(FailEachCallOfAnUpdate(plugin, plan, channel, update, folder, before, "",
                                             bare, after, merged, mode, &journal),
                      0)
                << update.name << ", " << FaultModeName(mode)
                << ": no failure fell between the two writes";
        }
        ASSERT_FALSE(journal.empty()) << update.name;
        for (const LONG mode : {faultOnce, faultFromThenOn, faultShortWrite}) {
            FailEachCallOfAnUpdate(plugin, plan, channel, update, folder, bare, journal, bare,
                                   after, merged, mode, nullptr);
        }
    }
}

// What a kill between the two writes leaves: the bare audio, and the old tags in the journal.
TEST_F(TagJobFaults, WhatAnInterruptedUpdateJournaledIsRestoredByAnUpdateAndDroppedByARemove) {
    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.mp3", TaggedFile());
    ASSERT_EQ(plugin.Update(path), 0);
    const std::string after = ReadWholeFile(path);
    const std::string bare(sampleAudio.begin(), sampleAudio.end());
    // A journal as an update cut short leaves it: every call from the codec's first write on
    // fails, so the journal is made and the file keeps its tags; the journal stays with them.
    char journal[MAX_PATH];
    ASSERT_TRUE(SideFilePath(path.c_str(), sideJournal, journal, sizeof journal));
    const std::vector<std::string> onlyTheFile{"song.mp3"};
    for (const uint32_t mode : {0u, 1u}) {
        folder.WriteFile("song.mp3", TaggedFile());
        std::string journaled;
        for (LONG n = 1; n < 400 && journaled.empty(); ++n) {
            folder.WriteFile("song.mp3", TaggedFile());
            plan.Arm(n, faultOnce);
            plugin.Update(path);
            plan.Disarm();
            if (ReadWholeFile(path) == bare) {
                journaled = ReadWholeFile(journal);
            }
        }
        ASSERT_FALSE(journaled.empty());
        folder.WriteFile("song.mp3", bare);
        folder.WriteFile(std::string(journal).substr(folder.path().size()), journaled);
        SavedTagMode::Set(mode);
        // The plug-in reads the mode again at a thread attach.
        HANDLE thread = CreateThread(nullptr, 0, &DoNothing, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(plugin.Update(path), 0) << mode;
        EXPECT_TRUE(ReadWholeFile(path) == (mode == 0 ? after : bare)) << mode;
        EXPECT_EQ(FolderEntries(folder.path()), onlyTheFile) << mode;
        SavedTagMode::Set(0);
        thread = CreateThread(nullptr, 0, &DoNothing, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

// A FLAC update with a large cover, counted by the file-call hook: the journal, the removal and
// the new tags, each about the tags' size, and records that cost almost nothing; the file stays
// the same file. A later change of one field to a value of the same length writes that field,
// not the cover that stays where it is.
TEST_F(TagJobFaults, AFlacUpdateWritesInPlaceAtMostThreeTimesItsTags) {
    using namespace flactest;
    Bytes cover(1u << 20);
    for (std::size_t k = 0; k < cover.size(); ++k) {
        cover[k] = uint8_t((k * 2654435761u) >> 13);
    }
    std::vector<std::string> fields;
    for (int k = 0; k < 17; ++k) {
        fields.push_back("FIELD" + std::to_string(k) + "=value number " + std::to_string(k));
    }
    const Bytes comments = Comments("vendor", fields);
    const Bytes picture = PictureBody(3, "image/jpeg", "cover", cover);
    const Bytes file =
        Metadata({{0, StreamInfo()}, {4, comments}, {6, picture}, {1, Bytes(8192, 0)}}) +
        flactest::Audio(200000);
    const uint64_t tags = 2 * 4 + comments.size() + picture.size();
    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.flac", std::string(file.begin(), file.end()));
    const std::string identity = FileIdentity(path);
    plan.Arm(0, faultOnce);
    ASSERT_EQ(plugin.Update(path), 0);
    const LONG written = plan.Written();
    EXPECT_LE(uint64_t(written), 3 * tags + 65536) << "tags of " << tags << " bytes";
    EXPECT_GE(uint64_t(written), 2 * tags) << "the count sees the writes";
    EXPECT_EQ(FileIdentity(path), identity) << "not written in place";
    EXPECT_EQ(ReadWholeFile(path).size(), file.size());

    const Codec codec(updateCases[1]);
    const auto setElement = codec.EntryPoint<SetIDTagElementProc>("SetIDTagElement");
    plan.Arm(0, faultOnce);
    ASSERT_TRUE(setElement(path.c_str(), "FIELD3", "VALUE NUMBER 3"));
    EXPECT_LT(plan.Written(), 16384) << "more than the field was written";
    EXPECT_EQ(FileIdentity(path), identity);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"song.flac"});
}
