// swxhost formats, info and tags, run from a scratch install tree with script fixture codecs.
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_install.h"

namespace {

// The text is a script that the fixture codec plays back, and the extension in the name decides
// which codec gets it: .sfa files go to script_full.dll, .spe files to script_per_element.dll.
std::string Music(const ScratchInstall& install, const std::string& name,
                  const std::string& script) {
    return install.scratch().WriteFile("music\\" + name, script);
}

} // namespace

TEST(LibraryCommands, FormatsPrintsSortedDescriptionAndPatternPairs) {
    // The no_clear library is installed last, yet its .snc line is expected before .sti, so the
    // order of this list must not show in the output.
    const ScratchInstall install(
        {"script_full.dll", "script_track_info.dll", "script_no_clear.dll"});
    const ChildResult run = install.Host("formats");
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("Script fixture .sfa\t*.sfa\nScript fixture .snc\t*.snc\n"
              "Script fixture .sti\t*.sti\n",
              run.output);
}

TEST(LibraryCommands, InfoPrintsEachRecordAndNamesTheFilesItCouldNotRead) {
    const ScratchInstall install({"script_full.dll"});
    // The script sets no artist or title; the record's "Band" and "Song" can come only from the
    // file name. The five !info numbers fill fileInfo1 to fileInfo5, and extraInfo stays 0.
    const std::string good =
        Music(install, "Band - Song.sfa",
              "TAG ALBUM=Album\nTAG GENRE=Pop\nTAG TRACK=3\nTAG YEAR=1999\n!info 1 2 3 4 5\n");
    const std::string faulting = Music(install, "bad.sfa", "!info-fault\n");
    const std::string unknown = Music(install, "notes.txt", "TAG ARTIST=x\n");
    // This path is put together but no file is written there, which gives the "cannot be read"
    // case.
    const std::string missing = install.root() + "music\\missing.sfa";
    // Fields come in a fixed order, not the script's: year stands before track although the script
    // sets TRACK first. The empty line at the end closes the record.
    const std::string record = "artist: Band\ntitle: Song\nalbum: Album\ngenre: Pop\nyear: 1999\n"
                               "track: 3\nfileInfo1: 1\nfileInfo2: 2\nfileInfo3: 3\n"
                               "fileInfo4: 4\nfileInfo5: 5\nextraInfo: 0\n\n";

    const ChildResult one = install.Host("info " + Quoted(good));
    EXPECT_EQ(0u, one.exitCode);
    EXPECT_EQ("== " + good + "\n" + record + "1 file: 1 read\n", one.output);

    // The readable file comes last, so its record also shows that the run goes on after a fault
    // and a missing file. With failures and a missing codec together, the failures decide the
    // status: 1, not 3.
    const ChildResult several = install.Host("info " + Quoted(unknown) + " " + Quoted(faulting) +
                                             " " + Quoted(missing) + " " + Quoted(good));
    EXPECT_EQ(1u, several.exitCode);
    EXPECT_EQ("no codec: " + unknown + ": no codec in " + UpperCase(install.root()) +
                  "Playdeck\\Input\\" + " announces '.txt' files\nfailed: " + faulting +
                  ": the codec faulted\nfailed: " + missing + ": cannot be read\n== " + good +
                  "\n" + record + "4 files: 1 read, 2 failed, 1 without a codec\n",
              several.output);
    // Only files of formats no codec handles: none failed, which has a status of its own.
    EXPECT_EQ(3u, install.Host("info " + Quoted(unknown)).exitCode);
}

TEST(LibraryCommands, TagsPrintsNarrowTagsWithPayloadSizes) {
    const ScratchInstall install({"script_full.dll", "script_per_element.dll"});
    // A tag without a value is still listed, as "COMMENT=", while the per-element file's "EMPTY="
    // is expected to be left out. For a payload the size is printed in place of the bytes.
    const std::string listed =
        Music(install, "a.sfa", "TAG ARTIST=Band\nTAG +COVER=3\nTAG COMMENT\n");
    const std::string perElement =
        Music(install, "b.spe", "TAG TITLE=Song\nTAG EMPTY=\nTAG YEAR=2001\n");
    // Neither "Lost" nor "Kept" may appear below: a file whose reading fails gives its failure
    // line and no tags, even where the script sets a tag before the fault.
    const std::string faulting = Music(install, "c.sfa", "TAG ARTIST=Lost\n!fault\n");
    const std::string refused = Music(install, "d.sfa", "TAG ARTIST=Kept\n!fail GetTags\n");

    const ChildResult good = install.Host("tags " + Quoted(listed) + " " + Quoted(perElement));
    EXPECT_EQ(0u, good.exitCode);
    EXPECT_EQ("== " + listed + "\nARTIST=Band\nCOVER=payload [3 bytes]\nCOMMENT=\n\n== " +
                  perElement + "\nTITLE=Song\nYEAR=2001\n\n2 files: 2 read\n",
              good.output);

    // Quiet leaves out the summary, not what was asked for.
    EXPECT_EQ("== " + listed + "\nARTIST=Band\nCOVER=payload [3 bytes]\nCOMMENT=\n\n",
              install.Host("tags -q " + Quoted(listed)).output);

    // The last file uses the same codec as the two failing ones, so the codec must still serve the
    // run after a fault.
    const ChildResult bad =
        install.Host("tags " + Quoted(faulting) + " " + Quoted(refused) + " " + Quoted(listed));
    EXPECT_EQ(1u, bad.exitCode);
    EXPECT_EQ("failed: " + faulting + ": the codec faulted\nfailed: " + refused +
                  ": the codec could not read the tags\n== " + listed +
                  "\nARTIST=Band\nCOVER=payload [3 bytes]\nCOMMENT=\n\n3 files: 1 read, 2 failed\n",
              bad.output);
}

TEST(LibraryCommands, FormatsNamesEachLibraryThatGivesNoFormatsAndWhy) {
    // One working library beside three that drop out at different steps: loading, finding the
    // WhatFormats export, and calling it. The status stays 0 all the same.
    const ScratchInstall install(
        {"script_full.dll", "faulty_formats_codec.dll", "not_a_codec.dll", "not_a_library.dll"});
    const ChildResult run = install.Host("formats");
    EXPECT_EQ(0u, run.exitCode);
    const std::string folder = UpperCase(install.root()) + "Playdeck\\Input\\";
    EXPECT_EQ(0u, run.output.find("Script fixture .sfa\t*.sfa\n")) << run.output;
    // Each line is searched for by itself, so the order of the skipped libraries is left open.
    // Error 193 is Windows' ERROR_BAD_EXE_FORMAT.
    for (const std::string& line :
         {"skipped: " + folder + "faulty_formats_codec.dll: faulted in WhatFormats (format 1)\n",
          "skipped: " + folder + "not_a_codec.dll: exports no WhatFormats\n",
          "skipped: " + folder + "not_a_library.dll: cannot be loaded (error 193)\n"}) {
        EXPECT_NE(std::string::npos, run.output.find(line)) << run.output;
    }
    // The searches above would pass with extra lines in the output, so the absence of .flt needs
    // its own check.
    EXPECT_EQ(std::string::npos, run.output.find(".flt")) << run.output;
}

TEST(LibraryCommands, TagsEndsForACodecThatWritesNothingPastItsLastElement) {
    const ScratchInstall install({"script_per_element.dll"});
    const std::string path =
        Music(install, "a.spe", "TAG TITLE=Song\nTAG YEAR=2001\n!silent-end\n");
    // The whole output is compared, so a last tag listed twice would fail here: YEAR=2001 must
    // appear once and the listing must then end.
    const ChildResult run = install.Host("tags " + Quoted(path));
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ("== " + path + "\nTITLE=Song\nYEAR=2001\n\n1 file: 1 read\n", run.output);
}
