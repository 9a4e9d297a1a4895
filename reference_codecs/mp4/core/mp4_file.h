#pragma once

#include "reference_codecs/common/write_plan.h"
#include "reference_codecs/mp4/core/mp4_atoms.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/tag_item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mp4 {

// A top-level atom: its type and where it lies in the file.
struct TopAtom {
    std::string type;
    uint64_t offset = 0, size = 0, headerSize = 8;
};

// What a file holds: its top-level atoms, moov as a tree, and the elements of
// moov/udta/meta/ilst. Of the bytes around moov, the smaller side is kept (when it is not too
// large to hold) so that a write can put moov back between them.
struct Mp4Scan {
    uint64_t fileSize = 0;
    std::vector<TopAtom> atoms;
    std::size_t moovIndex = 0;
    AtomNode moov;
    bool beforeKept = false, afterKept = false;
    std::vector<uint8_t> before, after; // [0, moov) and [end of moov, end of file)
    bool hasIlst = false;
    bool tagsReadable = true; // every item and data atom of ilst was read in full
    std::vector<tags::TagItem> items;
    uint64_t mediaBytes = 0; // the payloads of the mdat atoms
    int32_t sampleRate = 0, channels = 0, bitsPerSample = 0;
    uint64_t durationMs = 0, soundBytes = 0;
};

// False for a file the codec does not take, and leaves alone: one that does not start with
// atoms (an ID3v2 tag in front), an atom whose size lies, a fragmented file (moof, mvex), not
// exactly one moov, no sound track, or a sample outside the media data.
bool ScanMp4(tags::ByteSource& source, Mp4Scan& scan);

// The numbers the codec reports: sample rate in Hz, average bit rate of the sound track in
// kbit/s, channels, duration in ms and bits per sample, as the sound track's first sample
// description gives them.
struct FileNumbers {
    int32_t sampleRate, bitrateKbps, channels, durationMs, bitsPerSample;
};
FileNumbers NumbersOf(const Mp4Scan& scan);

// The file with items as its ilst. In place when the new ilst fits the old one with the free
// space right after it (inside meta, after meta, after udta, after moov), leaving 0 or at least
// 8 bytes free; otherwise moov is written anew with free space after the ilst (the configured
// padding, or with a negative one 1 KiB + 1/200 of the media data, at most 1 MiB), in place
// when moov ends the file or what follows it is held, else as a new file; chunk offsets past a
// moov that changes size move with it (a 32-bit table that would overflow becomes 64-bit).
// False when the file cannot be written so.
bool PlanTagWrite(const Mp4Scan& scan, const std::vector<tags::TagItem>& items,
                  int64_t configuredPadding, WritePlan& plan);

// The file with an empty ilst: the old items and the free space after them become zeroed free
// space in place. A file without ilst is left as it is (a plan that changes nothing).
bool PlanRemoval(const Mp4Scan& scan, WritePlan& plan);

} // namespace mp4
