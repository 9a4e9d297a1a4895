// The MP4 codec's writes with the N-th file call failing (the hook-carrying build in the fault
// tree), for N from 1 until the write completes without reaching it: once, from then on, and as
// a short write. After each, the file is the old one or the new one byte for byte, and nothing is
// left beside it once the next call has run.
#include "codec/codec_interface.h"
#include "faults/fault_tree.h"
#include "mp4/mp4_bytes.h"
#include "support/codec_dll.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mp4test;

namespace {

CodecDll& Codec() {
    return FaultTreeCodec("mp4codec.dll");
}

Bytes Tagged(bool moovFirst, std::size_t freeSpace) {
    Layout layout;
    layout.moovFirst = moovFirst;
    layout.udta =
        SampleUdta({TextItem("\xA9nam", "old"), Atom("covr", Data(14, Bytes(500, 9)))}, freeSpace);
    return File(layout);
}

const std::vector<CodecWrite> writeCases = {
    {"in place into the free space", Tagged(true, 2000),
     [](const char* path) { return Codec().setElement(path, "TITLE", "A new title"); }},
    {"moov in front grows: a new file", Tagged(true, 0),
     [](const char* path) {
         return Codec().setElement(path, "BIG", std::string(3000, 'b').c_str());
     }},
    {"moov at the end grows in place", Tagged(false, 0),
     [](const char* path) {
         return Codec().setElement(path, "BIG", std::string(3000, 'b').c_str());
     }},
    {"removal into free space", Tagged(true, 100),
     [](const char* path) { return Codec().deleteAllTags(path); }},
};

} // namespace

TEST(Mp4CodecFaults, EveryFailingCallLeavesTheOldFileOrTheNewOne) {
    ASSERT_NE(Codec().module, nullptr);
    CodecSettingValues padding({"Padding"});
    ScratchFolder folder;
    ExpectEveryFailingCallLeavesTheOldFileOrTheNewOne(folder, "song.m4a", writeCases,
                                                      Codec().getElement);
}
