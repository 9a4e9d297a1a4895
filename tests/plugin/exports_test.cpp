// The plug-in loaded into this process as the host loads it. There is no codec folder beside
// the test program, so every tag job finds no codec.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "codec/codec_interface.h"
#include "codec/plugin_interface.h"
#include "support/guarded_buffer.h"
#include "support/no_memory.h"
#include "support/scratch.h"
#include "system/error_channel.h"
#include "system/owned_handle.h"
#include "system/shared_data_block.h"
#include "test_paths.h"

namespace {
// Checks what a host can observe of the DLL from outside: its export names, the answers of its
// entry points, its behaviour when memory runs out, the life of its shared error channel and its
// version resource. The fixture loads the DLL for each simple test and looks up entry points by
// name. The memory test has two halves joined by environment variables: the parent starts a child
// run of this program, the child uses up its memory, makes the call and prints a report, and the
// parent compares that text. It needs a child because the process is of little use afterwards.
const char* const pluginPath = SWX_STAGE_DIR "\\Compression\\swxtag.dll";

// The truth value as the host reads it: the one byte, which must be exactly 1.
typedef uint8_t(__cdecl* SendRawUnCompressedFilesByteProc)();

class PluginExports : public testing::Test {
protected:
    // A failed load is not reported here but leaves module_ null, so the tests assert on it before
    // they look up an entry point.
    PluginExports() : plugin_(LoadLibraryA(pluginPath)), module_(plugin_.Get()) {}

    // The caller supplies the function type, and nothing checks it against the export; name and
    // type must be kept in step.
    template <typename Proc> Proc Export(const char* name) const {
        return LookUpEntryPoint<Proc>(module_, name);
    }

    // Declared before module_, which is initialised from it; members are initialised in this
    // order.
    const LoadedLibrary plugin_;
    const HMODULE module_;
};

TEST_F(PluginExports, NineUndecoratedEntryPoints) {
    ASSERT_NE(nullptr, module_);
    for (const char* name :
         {"CreateNewCompressionObject", "DeleteCompressionObject", "ANewDataBlockArrived",
          "GetExtensionYouCreate", "SendRawUnCompressedFiles", "ShowConfigBit", "RemoveConfigBit",
          "DisableJustOrigFolder", "DisableConvFolderTo"}) {
        EXPECT_NE(nullptr, GetProcAddress(module_, name)) << name;
    }
    // The decorated forms must be absent: a leading underscore marks a C name, and "@12" would be
    // a stdcall name with three parameters of four bytes.
    EXPECT_EQ(nullptr, GetProcAddress(module_, "_CreateNewCompressionObject"));
    EXPECT_EQ(nullptr, GetProcAddress(module_, "CreateNewCompressionObject@12"));
}

TEST_F(PluginExports, FixedAnswers) {
    ASSERT_NE(nullptr, module_);
    // Exactly the room needed: ".IGNORE" is seven characters and a zero.
    GuardedBuffer buffer(8);
    Export<GetExtensionYouCreateProc>("GetExtensionYouCreate")(static_cast<char*>(buffer.data()));
    EXPECT_STREQ(".IGNORE", static_cast<char*>(buffer.data()));
    EXPECT_EQ(1, Export<SendRawUnCompressedFilesByteProc>("SendRawUnCompressedFiles")());
    // Starts with a value that is not an answer, so the 0 below proves that the call wrote it,
    // even for a null object.
    int32_t result = static_cast<int32_t>(0xdeadbeef);
    Export<ANewDataBlockArrivedProc>("ANewDataBlockArrived")(nullptr, 1, 2, 3, &result);
    EXPECT_EQ(0, result);
    // This call and the three after it have no result to check; the test is that they accept the
    // call and return.
    Export<DeleteCompressionObjectProc>("DeleteCompressionObject")(nullptr);
    Export<RemoveConfigBitProc>("RemoveConfigBit")();
    Export<DisableJustOrigFolderProc>("DisableJustOrigFolder")();
    Export<DisableConvFolderToProc>("DisableConvFolderTo")();
}

TEST_F(PluginExports, ObjectIsReturnedAlsoWhenTheJobFails) {
    ASSERT_NE(nullptr, module_);
    // Starts away from the expected 3, so a result left unwritten would show.
    int32_t result = 0x55;
    void* object = Export<CreateNewCompressionObjectProc>("CreateNewCompressionObject")(
        "C:\\nowhere\\song.xyz", &result, 7);
    EXPECT_NE(nullptr, object);
    EXPECT_EQ(3, result);
    int32_t blockResult = -1;
    Export<ANewDataBlockArrivedProc>("ANewDataBlockArrived")(object, 0, 0, 0, &blockResult);
    EXPECT_EQ(0, blockResult);
    // A failed job still hands out an object, and the caller has to give it back to the plug-in.
    Export<DeleteCompressionObjectProc>("DeleteCompressionObject")(object);
}

// The host hears that a job short of memory failed, never that it was done, and why: with no
// memory for its object, and with room for the object alone, when the codec registry cannot be
// made (which is no codec's fault).
TEST(PluginWithoutMemory, AJobWithoutMemoryIsAFailureThatSaysSo) {
    const ScratchFolder scratch;
    const std::string path = scratch.WriteFile("song.mp3", "AUDIO\n");
    const ScopedEnvironmentVariable job("SWX_TEST_JOB_PATH", path);
    // The child reads room to decide whether to keep one small block for the object; outcome is
    // the matching part of its report.
    const struct {
        const char* room;
        const char* outcome;
    } cases[] = {{"none", "no object"}, {"object", "an object"}};
    for (const auto& c : cases) {
        const ScopedEnvironmentVariable room("SWX_TEST_ROOM", c.room);
        const ChildResult child = RunSuiteWithoutMemory("PluginWithoutMemoryChild");
        EXPECT_EQ(0u, child.exitCode) << child.output;
        // The report follows the test framework's own output, so the comparison starts at its
        // first words and runs to the end of the text.
        const std::size_t report = child.output.find("no memory: ");
        ASSERT_NE(std::string::npos, report) << child.output;
        EXPECT_EQ("no memory: result 3, " + std::string(c.outcome) +
                      "; the channel: Error: There was not enough memory to tag '" + path +
                      "'; it has been left as it was.\n",
                  child.output.substr(report))
            << c.room;
    }
    // Neither failed job may have touched the file.
    EXPECT_EQ("AUDIO\n", ReadWholeFile(path));
}

// Runs only in the child started above. Nothing here may need memory once it is all taken: the
// report is formatted on the stack.
TEST(PluginWithoutMemoryChild, CreateNewCompressionObject) {
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    // Loading the DLL, finding the entry point and opening the channel all come before the memory
    // is taken, since each may need some.
    const LoadedLibrary plugin(LoadLibraryA(pluginPath));
    ASSERT_TRUE(plugin.IsValid());
    const auto create = LookUpEntryPoint<CreateNewCompressionObjectProc>(
        plugin.Get(), "CreateNewCompressionObject");
    ASSERT_NE(nullptr, create);
    SharedDataBlock channel(errorChannelName, errorChannelSize);
    char message[errorChannelSize] = "";
    // Empties the channel first, so the text read later can't be left over from an earlier
    // message.
    channel.Write(message);
    char path[MAX_PATH] = "";
    GetEnvironmentVariableA("SWX_TEST_JOB_PATH", path, sizeof path);
    char room[16] = "";
    GetEnvironmentVariableA("SWX_TEST_ROOM", room, sizeof room);
    // The object holds no data: a block of one byte, given back once all else is taken.
    void* object = std::strcmp(room, "object") == 0 ? std::malloc(1) : nullptr;
    // Twice the channel size leaves room for the longest message together with the fixed words
    // around it.
    char report[2 * errorChannelSize];
    // If some memory is left, the report lacks the words the parent searches for, so the parent
    // fails instead of passing on an untested case.
    if (!TakeAllMemory()) {
        std::snprintf(report, sizeof report, "memory could not all be taken\n");
    } else {
        // Freed right before the call, so this block is what the plug-in finds. For the case
        // "none" the pointer is null and freeing it does nothing.
        std::free(object);
        int32_t result = 0x55;
        object = create(path, &result, 0);
        channel.Read(message);
        // Guarantees a terminator before the text is formatted, whatever the channel held.
        message[sizeof message - 1] = '\0';
        std::snprintf(report, sizeof report, "no memory: result %d, %s; the channel: %s\n",
                      static_cast<int>(result), object == nullptr ? "no object" : "an object",
                      message);
    }
    EndChildWithReport(report);
}

// Opens the mapping by name without creating it. The temporary handle is closed before the
// function returns, so the check itself doesn't keep the channel alive.
bool ErrorChannelExists() {
    const std::string name = std::string("SSharedData_") + errorChannelName;
    return OwnedHandle(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str())).IsValid();
}

// A named mapping lasts as long as any process holds a handle to it. If one exists already, its
// absence after unloading can't be tested, hence the skip.
TEST(PluginModule, ErrorChannelLivesFromLoadToUnload) {
    if (ErrorChannelExists()) {
        GTEST_SKIP() << "another process holds the error channel open";
    }
    LoadedLibrary plugin(LoadLibraryA(pluginPath));
    ASSERT_TRUE(plugin.IsValid());
    EXPECT_TRUE(ErrorChannelExists());
    // Unloading has to close the last handle, which makes the name disappear.
    plugin.Reset();
    EXPECT_FALSE(ErrorChannelExists());
}

// The key joins language 0809, UK English, and code page 04b0, which is 1200 or Unicode. A missing
// string comes back as readable text, so that the failed comparison explains itself.
std::string VersionString(const std::vector<char>& info, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string query = "\\StringFileInfo\\080904b0\\" + name;
    if (!VerQueryValueA(info.data(), query.c_str(), &value, &length) || value == nullptr) {
        return "<missing>";
    }
    return static_cast<const char*>(value);
}

TEST(PluginVersion, ResourceDescribesACompressionCodec) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(pluginPath, &handle);
    ASSERT_NE(0u, size);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(pluginPath, 0, size, info.data()));

    // VerQueryValue returns pointers into info, so the vector must live, unchanged, as long as
    // they are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major and the low word the minor number, so 0x00010000 means 1.0, in
    // line with the "1, 0, 0, 0" strings below.
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
    EXPECT_EQ(0u, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of language and code page, so a single translation is declared. Its
    // two words must match the key that VersionString uses.
    ASSERT_EQ(4u, length);
    EXPECT_EQ(0x0809, translation[0]);
    EXPECT_EQ(0x04b0, translation[1]);

    const struct {
        const char* name;
        const char* expected;
    } strings[] = {{"FileDescription", "Compression CODEC"},
                   {"CompanyName", "Corvantis"},
                   {"ProductName", "Sonarwell"},
                   {"FileVersion", "1, 0, 0, 0"},
                   {"ProductVersion", "1, 0, 0, 0"}};
    for (const auto& s : strings) {
        EXPECT_EQ(s.expected, VersionString(info, s.name)) << s.name;
    }
}
} // namespace
