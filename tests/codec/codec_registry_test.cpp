// The registry scans the codec folder beside the running program, so each case builds a scratch
// install tree and asks the probe program copied into it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "codec/codec_registry.h"
#include "support/no_memory.h"
#include "support/scratch_install.h"

namespace {
// The codec folder as the registry forms it: upper-cased install folder, then the fixed names.
std::string CodecPath(const ScratchInstall& install, const std::string& file) {
    // The result is compared letter by letter, so only the install folder may be upper-cased.
    // root() has to end with a backslash, as none is added here.
    return UpperCase(install.root()) + "Playdeck\\Input\\" + file;
}

// A failing exit code is recorded without ending the test, and the output is still returned, so
// the caller's comparison shows what the probe printed.
std::string Probe(const ScratchInstall& install, const std::string& arguments) {
    const ChildResult result = install.Probe(arguments);
    EXPECT_EQ(0u, result.exitCode) << result.output;
    return result.output;
}

// Splits at line feeds and drops one carriage return before each. A line feed at the very end adds
// no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // Without this a last line lacking its line feed would leave end at npos, and end + 1
        // would wrap to 0 and start the loop over for ever.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

TEST(CodecRegistry, EmptyOrMissingCodecFolderGivesEmptyRegistry) {
    ScratchInstall empty({});
    ScratchInstall missing({});
    RemoveTree(missing.codecFolder());
    // A folder without libraries and no folder at all must look the same to callers: no modules,
    // no match, and a list text that keeps just what it held before.
    for (const ScratchInstall* install : {&empty, &missing}) {
        EXPECT_EQ("", Probe(*install, "registry"));
        EXPECT_EQ(".fix -> (none) handled=0 file=0\n", Probe(*install, "find .fix"));
        EXPECT_EQ("count=0 text=pre\n", Probe(*install, "list pre"));
    }
}

TEST(CodecRegistry, ScanKeepsEveryLoadableLibraryAndTheFormatsOfCodecs) {
    ScratchInstall install(
        {"full_codec.dll", "formats_only_codec.dll", "not_a_codec.dll", "not_a_library.dll"});
    const std::vector<std::string> lines = Lines(Probe(install, "registry"));
    std::vector<std::string> modules;
    std::vector<std::string> formats;
    std::vector<std::string> skipped;
    // The conditional picks one of three vectors by the line's prefix, and the line is added to
    // that one. Lines that are neither module nor skipped count as formats, so an unexpected line
    // would show up in the format count below. The lengths 7 and 8 include the blank after the
    // word.
    for (const std::string& line : lines) {
        (line.compare(0, 7, "module ") == 0    ? modules
         : line.compare(0, 8, "skipped ") == 0 ? skipped
                                               : formats)
            .push_back(line);
    }
    // The order in which the folder is scanned isn't fixed, so the modules are sorted before they
    // are compared. not_a_codec.dll stays a module although it has no formats, while
    // not_a_library.dll was never loaded and appears only among the skipped.
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ((std::vector<std::string>{
                  "module " + CodecPath(install, "formats_only_codec.dll") + " formats=yes tags=no",
                  "module " + CodecPath(install, "full_codec.dll") + " formats=yes tags=yes",
                  "module " + CodecPath(install, "not_a_codec.dll") + " formats=no tags=no"}),
              modules);
    // Each codec's formats stay together and in its own order.
    const std::string full = CodecPath(install, "full_codec.dll");
    const std::vector<std::string> fullFormats = {
        "format .playlist|Long extension|" + full, "format .fix|Fixture audio|" + full,
        "format .dup|Shared extension (full codec)|" + full};
    const auto at = std::find(formats.begin(), formats.end(), fullFormats[0]);
    ASSERT_NE(formats.end(), at) << lines.size();
    ASSERT_LE(static_cast<std::size_t>(formats.end() - at), formats.size());
    EXPECT_EQ(fullFormats, std::vector<std::string>(at, at + 3));
    // Three formats come from full_codec.dll and one from formats_only_codec.dll; the other two
    // files add none.
    EXPECT_EQ(4u, formats.size());
    EXPECT_NE(formats.end(), std::find(formats.begin(), formats.end(),
                                       "format .fmt|Formats only|" +
                                           CodecPath(install, "formats_only_codec.dll")));
    // The libraries that give no formats, with the reason.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ((std::vector<std::string>{
                  "skipped " + CodecPath(install, "not_a_codec.dll") + "|exports no WhatFormats|0",
                  "skipped " + CodecPath(install, "not_a_library.dll") + "|cannot be loaded|" +
                      std::to_string(ERROR_BAD_EXE_FORMAT)}),
              skipped);
}

TEST(CodecRegistry, CodecFaultingInWhatFormatsIsLeftOutAndTheScanGoesOn) {
    ScratchInstall install({"full_codec.dll", "faulty_formats_codec.dll", "second_codec.dll"});
    const std::string faulty = CodecPath(install, "faulty_formats_codec.dll");
    for (const char* how : {"fault", "throw"}) {
        SCOPED_TRACE(how);
        // The probe is a child process and inherits the variable, which is how the codec learns
        // its mode. It has to be set before the probe starts and stay alive for both runs.
        const ScopedEnvironmentVariable mode("SWX_FIXTURE_FORMATS", how);
        const std::string registry = Probe(install, "registry");
        // Nothing of it stays, not even the format it announced before the fault.
        EXPECT_EQ(std::string::npos, registry.find(faulty + " formats=")) << registry;
        EXPECT_EQ(std::string::npos, registry.find(".flt")) << registry;
        EXPECT_NE(std::string::npos,
                  registry.find("skipped " + faulty + "|faulted in WhatFormats|1"))
            << registry;
        // The codec's runtime reports its throw first, on the same console.
        const std::string found = Probe(install, "find .flt .two .fix");
        const std::string expected = ".flt -> (none) handled=0 file=0\n.two -> " +
                                     CodecPath(install, "second_codec.dll") +
                                     " handled=1 file=1\n.fix -> " +
                                     CodecPath(install, "full_codec.dll") + " handled=1 file=1\n";
        // Only the tail is compared, because the runtime's message may stand in front. The size
        // check must come first and end the test: with a shorter output the subtraction would wrap
        // around and substr would throw.
        ASSERT_GE(found.size(), expected.size());
        EXPECT_EQ(expected, found.substr(found.size() - expected.size()));
    }
}

TEST(CodecRegistry, LookupsIgnoreCaseAndTheFirstCodecFoundWinsAnExtension) {
    ScratchInstall install({"full_codec.dll", "second_codec.dll"});
    // The scan order is the platform's; the registry's module order tells which came first.
    const std::vector<std::string> lines = Lines(Probe(install, "registry"));
    ASSERT_GE(lines.size(), 2u);
    const std::string fullPath = CodecPath(install, "full_codec.dll");
    const std::string secondPath = CodecPath(install, "second_codec.dll");
    // Both codecs announce .dup, so whichever was scanned first must own it, in either spelling.
    // .Fix, .playlist and .two have one codec each and don't depend on the order.
    const bool fullFirst = lines[0].find(fullPath) != std::string::npos;
    const std::string winner = fullFirst ? fullPath : secondPath;
    EXPECT_EQ(".dup -> " + winner + " handled=1 file=1\n" + ".DUP -> " + winner +
                  " handled=1 file=1\n" + ".Fix -> " + fullPath + " handled=1 file=1\n" +
                  ".two -> " + secondPath + " handled=1 file=1\n" + ".playlist -> " + fullPath +
                  " handled=1 file=1\n" + ". -> (none) handled=0 file=0\n",
              Probe(install, "find .dup .DUP .Fix .two .playlist ."));
}

TEST(CodecRegistry, ExtensionListSkipsLongExtensionsButCountsThem) {
    ScratchInstall install({"full_codec.dll"});
    // full_codec.dll announces .playlist, .fix and .dup. The first is left out of the text but
    // counted, hence 3 beside two patterns. The quoted empty argument stands for a text with
    // nothing in it yet.
    EXPECT_EQ("count=3 text=*.fix;*.dup\n", Probe(install, "list \"\""));
    EXPECT_EQ("count=3 text=Audio|*.fix;*.dup\n", Probe(install, "list Audio|"));
}

// The full text "pre*.fix;*.dup" has 14 characters and needs 15 bytes with its terminator. At 14
// the last pattern is dropped whole, together with its semicolon, leaving "pre*.fix", which needs
// 9. At 8 only "pre" remains. The count stays 3 whatever the size, so it tells nothing about how
// many patterns were written.
TEST(CodecRegistry, BoundedExtensionListNeverWritesPastItsBuffer) {
    ScratchInstall install({"full_codec.dll"});
    const struct {
        const char* size;
        const char* expected;
    } cases[] = {{"16", "pre*.fix;*.dup"},
                 {"15", "pre*.fix;*.dup"},
                 {"14", "pre*.fix"},
                 {"9", "pre*.fix"},
                 {"8", "pre"},
                 {"4", "pre"}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::string("count=3 text=") + c.expected + "\n",
                  Probe(install, std::string("list pre ") + c.size))
            << c.size;
    }
}

TEST(CodecRegistry, FormatListOfAFaultyCodecEnds) {
    ScratchInstall install({"endless_codec.dll"});
    const std::string path = CodecPath(install, "endless_codec.dll");
    {
        // Writes one format and then nothing: the emptied buffers end the list.
        EXPECT_EQ("module " + path + " formats=yes tags=no\nformat .end|Endless|" + path + "\n",
                  Probe(install, "registry"));
    }
    {
        const ScopedEnvironmentVariable mode("SWX_FIXTURE_FORMATS", "always");
        const std::vector<std::string> lines = Lines(Probe(install, "registry"));
        // One module line and 1000 formats, .e0 to .e999: the scan stops asking there, as this
        // codec would go on announcing.
        ASSERT_EQ(1001u, lines.size());
        EXPECT_EQ("format .e0|Made up|" + path, lines[1]);
        EXPECT_EQ("format .e999|Made up|" + path, lines[1000]);
    }
    {
        // Writes nothing at all: no format, not even a stale one.
        const ScopedEnvironmentVariable mode("SWX_FIXTURE_FORMATS", "silent");
        // formats=yes tells that the library exports WhatFormats, not that it delivered a format,
        // so the same library is listed as a module and as skipped.
        EXPECT_EQ("module " + path + " formats=yes tags=no\nskipped " + path +
                      "|announces no formats|0\n",
                  Probe(install, "registry"));
    }
    {
        const ScopedEnvironmentVariable mode("SWX_FIXTURE_FORMATS", "oversize");
        const std::vector<std::string> lines = Lines(Probe(install, "registry"));
        ASSERT_EQ(2u, lines.size());
        // The extension comes to 99 characters with its dot and the description to 259, so with
        // their terminators they fill 100 and 260 bytes.
        EXPECT_EQ("format ." + std::string(98, 'x') + "|" + std::string(259, 'd') + "|" + path,
                  lines[1]);
    }
}

TEST(CodecRegistry, DestroyUnloadsAndTheNextUseScansAgain) {
    ScratchInstall install({"full_codec.dll", "not_a_codec.dll"});
    // The 2 counts libraries, not formats: full_codec.dll alone has three formats, and
    // not_a_codec.dll is counted although it has none. An equal number afterwards shows that the
    // registry was built again from the folder.
    EXPECT_EQ("before=2 after=2\n", Probe(install, "destroy"));
}
// A process with no memory left gets no registry, and the next call tries again; creating it
// must not end the process.
TEST(CodecRegistryWithoutMemory, IsNullAndTheProcessGoesOn) {
    const ChildResult child = RunSuiteWithoutMemory("CodecRegistryWithoutMemoryChild");
    EXPECT_EQ(0u, child.exitCode) << child.output;
    // The exit code alone isn't enough: the child also ends in an orderly way when it reports
    // another outcome, so the exact line is required.
    EXPECT_NE(std::string::npos, child.output.find("no memory: no registry\n")) << child.output;
}

// Runs only in the child started above.
TEST(CodecRegistryWithoutMemoryChild, GetCodecRegistry) {
    // In an ordinary run of the whole program this test must step aside, because using up the
    // memory would upset the tests that follow.
    if (!InChildWithoutMemory()) {
        GTEST_SKIP() << "runs in a child process only";
    }
    // If the memory couldn't be used up the case proves nothing, so a different report is given
    // and the parent's search for its line fails.
    if (!TakeAllMemory()) {
        EndChildWithReport("memory could not all be taken\n");
    }
    // The reports are plain literals, since a std::string built at this point could need memory
    // that is no longer there.
    EndChildWithReport(GetCodecRegistry() == nullptr ? "no memory: no registry\n"
                                                     : "no memory: a registry\n");
}

} // namespace
