// The MP3 codec's writes with the N-th file call failing, for N from 1 until the write completes
// without reaching it: once, from then on, and as a short write. After each, the file is the old
// one or the new one byte for byte, and nothing is left beside it once the next call has run.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/codec_interface.h"
#include "faults/fault_tree.h"
#include "mp3/mp3_bytes.h"
#include "support/scratch.h"
#include "support/temporary_registry_value.h"
#include "system/owned_handle.h"

using namespace mp3test;

namespace {

struct FaultyCodec {
    HMODULE module = LoadLibraryA((FaultTreeFolder() + "Playdeck\\Input\\mp3codec.dll").c_str());
    SetIDTagElementProc setElement =
        LookUpEntryPoint<SetIDTagElementProc>(module, "SetIDTagElement");
    GetIDTagElementProc getElement =
        LookUpEntryPoint<GetIDTagElementProc>(module, "GetIDTagElement");
    bool(__cdecl* deleteAllTags)(const char*) =
        LookUpEntryPoint<bool(__cdecl*)(const char*)>(module, "DeleteAllTags");
};

FaultyCodec& Codec() {
    static FaultyCodec codec;
    return codec;
}

const Bytes sampleAudio = Audio(30);

const std::vector<CodecWrite> writeCases = {
    {"in place into the padding",
     Tag(4, {Frame24("TIT2", Bytes{3, 'o', 'l', 'd'})}, 2000) + sampleAudio +
         Id3v1("old", "", "", 0, 0),
     [](const char* path) { return Codec().setElement(path, "TITLE", "A new title"); }},
    {"rewrite beside the old file",
     Tag(3, {Frame23("TIT2", Latin1Text("old"))}, 0) + sampleAudio + Id3v1("old", "", "", 0, 0),
     [](const char* path) {
         return Codec().setElement(path, "TXXX:big", std::string(3000, 'b').c_str());
     }},
    {"removal of every tag",
     Tag(3, {Frame23("TIT2", Latin1Text("old"))}, 0) + sampleAudio + Id3v1("old", "", "", 0, 0),
     [](const char* path) { return Codec().deleteAllTags(path); }},
};

} // namespace

// The codec as the write cases expect it: no ID3v1 tag of its own, in a folder of its own.
class CodecFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Codec().module, nullptr); }

    TemporaryRegistryValue id3v1{"Software\\Corvantis\\Sonarwell\\ID3", "WriteID3v1", REG_DWORD,
                                 nullptr, 0};
    ScratchFolder folder;
    const std::string path = folder.path() + "song.mp3";
};

TEST_F(CodecFileTest, EveryFailingCallLeavesTheOldFileOrTheNewOne) {
    ExpectEveryFailingCallLeavesTheOldFileOrTheNewOne(folder, "song.mp3", writeCases,
                                                      Codec().getElement);
}

// An in-place write would change every name of the file. With a second name (a link the user
// made), the write becomes a new file moved over this name and the other keeps the old bytes;
// with none, it stays in place.
TEST_F(CodecFileTest, AWriteInPlaceToAFileWithAnotherNameBecomesARewrite) {
    const std::string other = folder.path() + "other.mp3";
    const CodecWrite inPlace[] = {
        writeCases[0],
        {"a cut of the trailing tags", sampleAudio + Id3v1("old", "", "", 0, 0),
         [](const char* path) { return Codec().deleteAllTags(path); }},
    };
    for (const CodecWrite& write : inPlace) {
        const std::string before(write.file.begin(), write.file.end());
        folder.WriteFile("song.mp3", before);
        const std::string identity = FileIdentity(path);
        ASSERT_TRUE(write.run(path.c_str())) << write.what;
        const std::string after = ReadWholeFile(path);
        ASSERT_NE(after, before) << write.what;
        EXPECT_EQ(FileIdentity(path), identity) << write.what << ": not written in place";

        folder.WriteFile("song.mp3", before);
        ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr)) << write.what;
        ASSERT_TRUE(write.run(path.c_str())) << write.what;
        EXPECT_EQ(ReadWholeFile(path), after) << write.what;
        EXPECT_EQ(ReadWholeFile(other), before) << write.what << ": the other name changed";
        EXPECT_NE(FileIdentity(path), FileIdentity(other)) << write.what;
        EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"other.mp3", "song.mp3"}))
            << write.what;
        ASSERT_TRUE(DeleteFileA(other.c_str()));
    }
}

// An in-place write cut short whose record cannot be applied yet, because another program reads
// the file without letting it be written: the torn file is neither read nor written, and the
// record stays whole; once the other program lets go, the file is the old or the new one again
// and the write takes.
TEST_F(CodecFileTest, AnInterruptedWriteThatCannotBePutBackKeepsTheFileClosed) {
    FaultPlan plan;
    ASSERT_TRUE(plan.IsReady());
    const CodecWrite& write = writeCases[0];
    const std::string before(write.file.begin(), write.file.end());
    folder.WriteFile("song.mp3", before);
    ASSERT_TRUE(write.run(path.c_str()));
    const std::string after = ReadWholeFile(path);
    bool tested = false;
    for (LONG n = 1; n < 400 && !tested; ++n) {
        folder.WriteFile("song.mp3", before);
        plan.Arm(n, faultFromThenOn);
        write.run(path.c_str());
        const bool reached = plan.Struck();
        plan.Disarm();
        if (!reached) {
            break;
        }
        const std::vector<std::string> entries = FolderEntries(folder.path());
        const auto record = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
            return e.size() > 4 && e.compare(e.size() - 4, 4, ".jrn") == 0;
        });
        if (record == entries.end() || ReadWholeFile(path) == before) {
            write.run(path.c_str()); // the next write clears what this fault left
            continue;
        }
        tested = true;
        const std::string where = "call " + std::to_string(n);
        const std::string recordPath = folder.path() + *record;
        const std::string recordBytes = ReadWholeFile(recordPath);
        {
            const FileHandle reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(reader.IsValid()) << where;
            char name[tagNameBufferSize] = "unread", value[tagValueBufferSize] = "";
            Codec().getElement(path.c_str(), 0, name, value);
            EXPECT_STREQ(name, "")
                << where << ": the torn file was read as " << name << "=" << value;
            EXPECT_FALSE(write.run(path.c_str())) << where;
            EXPECT_EQ(ReadWholeFile(recordPath), recordBytes) << where << ": the record changed";
        }
        char name[tagNameBufferSize] = "", value[tagValueBufferSize] = "";
        Codec().getElement(path.c_str(), 0, name, value);
        const std::string whole = ReadWholeFile(path);
        EXPECT_TRUE(whole == before || whole == after) << where << ": not made whole";
        ASSERT_TRUE(write.run(path.c_str())) << where;
        EXPECT_EQ(ReadWholeFile(path), after) << where;
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"song.mp3"}) << where;
    }
    EXPECT_TRUE(tested) << "no fault left a torn file with its record";
}
