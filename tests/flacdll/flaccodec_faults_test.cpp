// The FLAC codec's writes with the N-th file call failing (the hook-carrying build in the fault
// tree), for N from 1 until the write completes without reaching it: once, from then on, and as
// a short write. After each, the file is the old one or the new one byte for byte, and nothing is
// left beside it once the next call has run.
#include "codec/codec_interface.h"
#include "faults/fault_tree.h"
#include "flac/flac_bytes.h"
#include "support/codec_dll.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace flactest;

namespace {

CodecDll& Codec() {
    return FaultTreeCodec("flaccodec.dll");
}

const Bytes sampleAudio = Audio(20000);
const Bytes id3v2Tag = tagtest::Tag(3, {tagtest::Frame23("TIT2", tagtest::Latin1Text("id3"))}, 50);

const std::vector<CodecWrite> writeCases = {
    {"in place into the padding",
     Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}, {1, Bytes(2000, 0)}}) +
         sampleAudio,
     [](const char* path) { return Codec().setElement(path, "TITLE", "A new title"); }},
    {"rewrite beside the old file",
     Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}}) + sampleAudio +
         tagtest::Id3v1("v1", "", "", 0, 255),
     [](const char* path) {
         return Codec().setElement(path, "BIG", std::string(3000, 'b').c_str());
     }},
    {"removal into padding, ID3 tags included",
     id3v2Tag + Metadata({{0, StreamInfo()}, {4, Comments("v", {"TITLE=old"})}}) + sampleAudio +
         tagtest::Id3v1("v1", "", "", 0, 255),
     [](const char* path) { return Codec().deleteAllTags(path); }},
};

} // namespace

TEST(FlacCodecFaults, EveryFailingCallLeavesTheOldFileOrTheNewOne) {
    ASSERT_NE(Codec().module, nullptr);
    CodecSettingValues padding({"Padding"});
    ScratchFolder folder;
    ExpectEveryFailingCallLeavesTheOldFileOrTheNewOne(folder, "song.flac", writeCases,
                                                      Codec().getElement);
}
