// The FLAC codec's writes with the N-th file call failing (the hook-carrying build in the fault
// tree), for N from 1 until the write completes without reaching it: once, from then on, and as
// a short write. After each, the file is the old one or the new one byte for byte, and nothing is
// left beside it once the next call has run.
#include "codec/codec_interface.h"
#include "faults/fault_tree.h"
#include "flac/flac_bytes.h"
#include "support/codec_dll.h"
#include "support/scratch.h"
#include "support/temporary_registry_value.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace flactest;

namespace {

CodecDll& Codec() {
    static CodecDll codec(SWX_BUILD_DIR "\\faults\\Playdeck\\Input\\flaccodec.dll");
    return codec;
}

void ReadFirstElement(const std::string& path) {
    char name[tagNameBufferSize], value[tagValueBufferSize];
    Codec().getElement(path.c_str(), 0, name, value);
}

struct Write {
    const char* what;
    Bytes file;
    bool (*run)(const char* path);
};

const Bytes sampleAudio = Audio(20000);
const Bytes id3v2Tag = mp3test::Tag(3, {mp3test::Frame23("TIT2", mp3test::Latin1Text("id3"))}, 50);

const Write writeCases[] = {
    {"in place into the padding",
     Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}, {1, Bytes(2000, 0)}}) +
         sampleAudio,
     [](const char* path) { return Codec().setElement(path, "TITLE", "A new title"); }},
    {"rewrite beside the old file",
     Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}}) + sampleAudio +
         mp3test::Id3v1("v1", "", "", 0, 255),
     [](const char* path) {
         return Codec().setElement(path, "BIG", std::string(3000, 'b').c_str());
     }},
    {"removal into padding, ID3 tags included",
     id3v2Tag + Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}}) + sampleAudio +
         mp3test::Id3v1("v1", "", "", 0, 255),
     [](const char* path) { return Codec().deleteAllTags(path); }},
};

} // namespace

TEST(FlacCodecFaults, EveryFailingCallLeavesTheOldFileOrTheNewOne) {
    ASSERT_NE(Codec().module, nullptr);
    TemporaryRegistryValue padding(codecSettingsKey, "Padding", REG_DWORD, nullptr, 0);
    FaultPlan plan;
    ScratchFolder folder;
    const std::string path = folder.path() + "song.flac";
    for (const Write& write : writeCases) {
        const std::string before(write.file.begin(), write.file.end());
        folder.WriteFile("song.flac", before);
        ASSERT_TRUE(write.run(path.c_str())) << write.what;
        const std::string after = ReadWholeFile(path);
        ASSERT_NE(after, before);
        for (const LONG mode : {faultOnce, faultFromThenOn, faultShortWrite}) {
            bool reached = true;
            for (LONG n = 1; reached && n < 400; ++n) {
                const std::string where = std::string(write.what) + ", " + FaultModeName(mode) +
                                          ", call " + std::to_string(n);
                folder.WriteFile("song.flac", before);
                plan.Arm(n, mode);
                const bool answered = write.run(path.c_str());
                reached = plan.Struck();
                plan.Disarm();
                if (mode == faultFromThenOn) {
                    // Even the clean-up failed: the next write finds and finishes what is left.
                    write.run(path.c_str());
                    EXPECT_EQ(ReadWholeFile(path), after) << where;
                } else {
                    // A reader's open puts back an in-place write that did not take.
                    ReadFirstElement(path);
                    const std::string now = ReadWholeFile(path);
                    EXPECT_TRUE(now == (answered ? after : before) || (!answered && now == after))
                        << where << (answered ? ": true but not the new file" : ": torn");
                }
                EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"song.flac"})
                    << where;
                if (!reached) {
                    EXPECT_TRUE(answered) << where;
                    EXPECT_GT(n, 3) << where << ": the write made too few file calls to be tested";
                }
            }
            EXPECT_FALSE(reached) << write.what << ": still failing after 400 calls";
        }
    }
}
