// The Ogg codec's writes with the N-th file call failing (the hook-carrying build in the fault
// tree), for N from 1 until the write completes without reaching it: once, from then on, and as
// a short write. After each, the file is the old one or the new one byte for byte, and nothing is
// left beside it once the next call has run. The rewrites renumber the audio pages as they copy.
#include "codec/codec_interface.h"
#include "faults/fault_tree.h"
#include "ogg/ogg_bytes.h"
#include "support/codec_dll.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oggtest;

namespace {

CodecDll& Codec() {
    return FaultTreeCodec("oggcodec.dll");
}

// Extra data after a field of 70,000 bytes: the header spans two pages and cannot be padded, so
// the removal leaves one page fewer.
const Bytes spanningWithExtraData = WithCommentHeader(
    "opus_ffmpeg.opus", OpusHeader(Comments("v", {"A=" + std::string(70000, 'a')}), {0x01, 'x'}));

const std::vector<CodecWrite> writeCases = {
    {"in place into opusenc's padding", ReadSample("opus_opusenc.opus"),
     [](const char* path) { return Codec().setElement(path, "TITLE", "A new title"); }},
    {"rewrite with a header page more", ReadSample("vorbis_oggenc.ogg"),
     [](const char* path) {
         return Codec().setElement(path, "BIG", std::string(70000, 'b').c_str());
     }},
    {"removal in place", ReadSample("vorbis_spanning_comment.ogg"),
     [](const char* path) { return Codec().deleteAllTags(path); }},
    {"removal with a header page fewer", spanningWithExtraData,
     [](const char* path) { return Codec().deleteAllTags(path); }},
};

} // namespace

TEST(OggCodecFaults, EveryFailingCallLeavesTheOldFileOrTheNewOne) {
    ASSERT_NE(Codec().module, nullptr);
    CodecSettingValues padding({"Padding"});
    ScratchFolder folder;
    ExpectEveryFailingCallLeavesTheOldFileOrTheNewOne(folder, "song.ogg", writeCases,
                                                      Codec().getElement);
}
