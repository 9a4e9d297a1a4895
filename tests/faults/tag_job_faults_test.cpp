// The plug-in's update of an MP3, a FLAC and an Opus file with the N-th file call of the job
// failing (the plug-in's and the codec's calls counted together), for N from 1 until the job
// completes without reaching it: once, from then on, and as a short write. After each, the file is
// the old one, the new one, or the file without tags with the old file kept beside it; the next
// update gives the new file, and nothing else is left in the folder.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/fault_tree.h"
#include "flac/flac_bytes.h"
#include "mp3/mp3_bytes.h"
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

// Tags with room to spare, so that the codec writes them back in place after the removal.
std::string TaggedFlacFile() {
    using namespace flactest;
    const Bytes file =
        Metadata({{0, StreamInfo()},
                  {4, Comments("vendor", {"TITLE=Title", "ARTIST=Artist", "ARTIST=Second"})},
                  {6, PictureBody(3, "image/png", "cover", pngBytes)},
                  {1, Bytes(1500, 0)}}) +
        flactest::Audio(6000);
    return std::string(file.begin(), file.end());
}

// A comment header of two pages ending in extra data, which no padding may follow: the removal
// and the write after it each make a new file whose audio pages are renumbered. The update
// writes the field's name in upper case, so that the new file differs from the old one.
std::string TaggedOpusFile() {
    using namespace oggtest;
    const Bytes sample = ReadSample("opus_ffmpeg.opus");
    ogg::OggStream stream;
    ogg::OggWritePlan plan;
    const std::string field = "title=" + std::string(70000, 't');
    const Bytes comments =
        B("OpusTags") + Bytes{1, 0, 0, 0} + B("v") + Bytes{1, 0, 0, 0} +
        Bytes{uint8_t(field.size()), uint8_t(field.size() >> 8), uint8_t(field.size() >> 16), 0} +
        B(field) + Bytes{0x01, 'x'};
    if (Scan(sample, stream) != ogg::ScanError::none ||
        !ogg::PlanHeaderPages(stream, comments, {false, 0, 0}, plan)) {
        return {};
    }
    const Bytes file = Apply(sample, plan);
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
};

// What the codec's DeleteAllTags makes of a tagged file: what an update cut short between its
// two writes leaves.
std::string WithoutTags(const UpdateCase& update, const ScratchFolder& folder) {
    const HMODULE codec =
        LoadLibraryA((FaultTreeFolder() + "Playdeck\\Input\\" + update.codec).c_str());
    const auto deleteAllTags = reinterpret_cast<bool(__cdecl*)(const char*)>(
        reinterpret_cast<void*>(GetProcAddress(codec, "DeleteAllTags")));
    const std::string path = folder.WriteFile(update.name, update.tagged());
    const bool deleted = deleteAllTags != nullptr && deleteAllTags(path.c_str());
    FreeLibrary(codec);
    return deleted ? ReadWholeFile(path) : std::string();
}

} // namespace

TEST(TagJobFaults, AnInterruptedUpdateLosesNoTagAndTheNextOnePutsThemBack) {
    SavedTagMode savedMode;
    SavedTagMode::Set(0);
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    FaultPlan plan;
    ASSERT_TRUE(plan.IsReady());
    for (const UpdateCase& update : updateCases) {
        ScratchFolder folder;
        const std::string before = update.tagged();
        const std::string bare = WithoutTags(update, folder);
        ASSERT_FALSE(bare.empty()) << update.name;
        const std::string path = folder.WriteFile(update.name, before);
        ASSERT_EQ(plugin.Update(path), 0) << update.name << ": " << LastMessage(channel);
        const std::string after = ReadWholeFile(path);
        ASSERT_NE(after, before) << update.name;
        const std::vector<std::string> onlyTheFile{update.name};
        ASSERT_EQ(FolderEntries(folder.path()), onlyTheFile);
        const std::string keptSuffix = std::string(".kept") + std::strrchr(update.name, '.');

        for (const LONG mode : {faultOnce, faultFromThenOn, faultShortWrite}) {
            bool reached = true;
            int kept = 0;
            for (LONG n = 1; reached && n < 400; ++n) {
                const std::string where = std::string(update.name) + ", " + FaultModeName(mode) +
                                          ", call " + std::to_string(n);
                folder.WriteFile(update.name, before);
                plan.Arm(n, mode);
                const int32_t code = plugin.Update(path);
                reached = plan.Struck();
                plan.Disarm();
                const std::string now = ReadWholeFile(path);
                const std::vector<std::string> entries = FolderEntries(folder.path());
                std::string keptFile;
                for (const std::string& entry : entries) {
                    if (entry.rfind("~swx", 0) == 0 && entry.size() > keptSuffix.size() &&
                        entry.compare(entry.size() - keptSuffix.size(), keptSuffix.size(),
                                      keptSuffix) == 0) {
                        keptFile = folder.path() + entry;
                    }
                }
                if (code == 0) {
                    EXPECT_TRUE(now == after) << where << ": ok but not the new file";
                } else if (now == bare) {
                    EXPECT_TRUE(!keptFile.empty() && ReadWholeFile(keptFile) == before)
                        << where << ": the tags are gone and the old file was not kept";
                    EXPECT_NE(LastMessage(channel).find("kept beside it and will be restored by "
                                                        "the next update"),
                              std::string::npos)
                        << where << ": " << LastMessage(channel);
                    ++kept;
                } else {
                    EXPECT_TRUE(now == before || now == after) << where << ": neither old nor new";
                }
                if (!keptFile.empty() &&
                    LastMessage(channel).find("kept beside it") != std::string::npos) {
                    EXPECT_EQ(ReadWholeFile(keptFile), before)
                        << where << ": said to be kept, but the kept file is not the old one";
                }
                if (mode != faultFromThenOn) {
                    // Litter only from a file system that fails every call from some point on.
                    // Beside the file stays what the next update needs: the kept file, and with
                    // it the codec's record of a write whose record could not be removed (its
                    // next open undoes that write).
                    for (const std::string& entry : entries) {
                        const bool forTheNextUpdate =
                            !keptFile.empty() && (folder.path() + entry == keptFile ||
                                                  (entry.rfind("~swx", 0) == 0 &&
                                                   entry.find(".jrn") == entry.size() - 4));
                        EXPECT_TRUE(entry == update.name || forTheNextUpdate)
                            << where << ": left " << entry;
                    }
                }
                EXPECT_EQ(plugin.Update(path), 0) << where << ": " << LastMessage(channel);
                EXPECT_TRUE(ReadWholeFile(path) == after) << where << ": the next update";
                EXPECT_EQ(FolderEntries(folder.path()), onlyTheFile)
                    << where << ": the next update";
                if (!reached) {
                    EXPECT_EQ(code, 0) << where;
                    EXPECT_GT(n, 10) << where << ": the job made too few file calls to be tested";
                }
            }
            EXPECT_FALSE(reached) << update.name << ", " << FaultModeName(mode)
                                  << ": still failing after 400 calls";
            EXPECT_GT(kept, 0) << update.name << ", " << FaultModeName(mode)
                               << ": no failure fell between the two writes";
        }
    }
}

// What a kill between the two writes leaves: the bare audio, and the old file under the kept name.
TEST(TagJobFaults, WhatAnInterruptedUpdateKeptIsRestoredByAnUpdateAndDroppedByARemove) {
    SavedTagMode savedMode;
    SavedTagMode::Set(0);
    Plugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    ScratchFolder folder;
    const std::string path = folder.WriteFile("song.mp3", TaggedFile());
    ASSERT_EQ(plugin.Update(path), 0);
    const std::string after = ReadWholeFile(path);
    const std::string bare(sampleAudio.begin(), sampleAudio.end());
    char kept[MAX_PATH];
    ASSERT_TRUE(SideFilePath(path.c_str(), ".kept.mp3", kept, sizeof kept));
    const std::vector<std::string> onlyTheFile{"song.mp3"};
    for (const uint32_t mode : {0u, 1u}) {
        folder.WriteFile("song.mp3", bare);
        folder.WriteFile(std::string(kept).substr(folder.path().size()), TaggedFile());
        SavedTagMode::Set(mode);
        // The plug-in reads the mode again at a thread attach.
        HANDLE thread = CreateThread(nullptr, 0, &DoNothing, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(plugin.Update(path), 0) << mode;
        EXPECT_TRUE(ReadWholeFile(path) == (mode == 0 ? after : bare)) << mode;
        EXPECT_EQ(FolderEntries(folder.path()), onlyTheFile) << mode;
    }
}
