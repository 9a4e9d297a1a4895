// libFuzzer target over the tag core: parse any bytes as a file and as a bare tag, then check
// that what we render reads back to the same elements and renders to the same bytes again.
#include "reference_codecs/mp3/core/mp3_file.h"
#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/id3v2_writer.h"
#include "reference_codecs/tags/items_to_frames.h"
#include "tests/support/fuzz_checks.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace fuzzcheck;

namespace {

std::vector<uint8_t> Render(const std::vector<tags::TagItem>& items, int version) {
    std::vector<uint8_t> frames, tag;
    if (!tags::RenderFrames(tags::ItemsToFrames(items, version), version, frames) ||
        !tags::RenderTag(frames, version, 0, tag)) {
        tag.clear();
    }
    return tag;
}

// The elements as a multiset: the order frames are written in is the writer's.
std::vector<std::string> Elements(const std::vector<tags::TagItem>& items) {
    std::vector<std::string> out;
    for (const tags::TagItem& item : items) {
        std::string id;
        uint8_t version, flags;
        out.push_back(tags::ParseOpaqueName(item.name, id, version, flags)
                          ? id + "#"
                          : item.name + '\n' + item.value + '\n' +
                                std::string(item.payload.begin(), item.payload.end()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The tag job as the codec sees it: read, remove every tag, write what was read into the file
// without tags, read again, with the settings of a fresh install (ID3v2.4). What a user relies
// on: the same elements come back. A frame kept as stored is compared by its id: its version and
// flags are converted to the written version's.
void CheckTagJobKeepsElements(const std::vector<uint8_t>& file, const mp3::Mp3Scan& scan) {
    tags::MemorySource source(file);
    const std::vector<uint8_t> removed = Apply(file.data(), mp3::PlanRemoval(scan));
    tags::MemorySource removedSource(removed);
    mp3::Mp3Scan bare;
    Check(mp3::ScanMp3(removedSource, bare), "file without tags still has its audio");
    if (bare.trailing.bodyEnd != removed.size()) {
        return; // audio that itself ends like a tag, which is read as one once the tags are gone
    }
    Check(bare.items.empty(), "removal leaves no elements");
    const tags::WriteSettings settings;
    WritePlan plan;
    if (!mp3::PlanTagWrite(bare, tags::MergeItems(bare.items, scan.items), settings, plan)) {
        return;
    }
    const std::vector<uint8_t> written = Apply(removed.data(), plan);
    tags::MemorySource writtenSource(written);
    mp3::Mp3Scan again;
    Check(mp3::ScanMp3(writtenSource, again), "written file still has its audio");
    const std::vector<std::string> before = Elements(scan.items), after = Elements(again.items);
    if (before != after) {
        for (const auto& [label, list] :
             {std::pair{"read", &before}, std::pair{"written", &after}}) {
            for (const std::string& element : *list) {
                std::fprintf(stderr, "%s: %s\n", label, element.substr(0, 80).c_str());
            }
        }
    }
    Check(before == after, "the tag job keeps every element");
}

// render(read(render(items))) == render(items): a second trip through the codec changes nothing.
void CheckStable(const std::vector<tags::TagItem>& items) {
    for (int version : {3, 4}) {
        const std::vector<uint8_t> once = Render(items, version);
        if (once.empty()) {
            continue;
        }
        tags::Id3v2Tag tag;
        Check(tags::ParseId3v2(once.data(), once.size(), tag), "own tag parses");
        for (const tags::Id3Frame& frame : tag.frames) {
            Check(!tags::VersionLacksFrame(version, frame.id), "no frame the version lacks");
        }
        const std::vector<uint8_t> twice = Render(tags::FramesToItems(tag), version);
        Check(once == twice, "own tag renders the same after reading it back");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tags::Id3v2Tag tag;
    if (tags::ParseId3v2(data, size, tag)) {
        CheckStable(tags::FramesToItems(tag));
    }
    if (size >= tags::id3v1Size) {
        std::vector<tags::TagItem> v1;
        tags::ParseId3v1(data + size - tags::id3v1Size, v1);
    }

    tags::MemorySource source(data, size);
    mp3::Mp3Scan scan;
    if (!mp3::ScanMp3(source, scan)) {
        return 0;
    }
    Check(scan.headEnd <= scan.trailing.bodyEnd && scan.trailing.bodyEnd <= size, "layout order");
    Check(scan.audio.firstFrame >= scan.headEnd, "audio after the leading tags");
    CheckStable(scan.items);
    if (!scan.tagsReadable) {
        return 0; // the codec refuses to write over tags it could not read
    }
    CheckTagJobKeepsElements(std::vector<uint8_t>(data, data + size), scan);

    for (int version : {3, 4}) {
        tags::WriteSettings settings;
        settings.version = version;
        settings.writeId3v1 = version == 3;
        WritePlan plan;
        if (!mp3::PlanTagWrite(scan, scan.items, settings, plan)) {
            continue;
        }
        if (plan.inPlace) {
            Check(plan.head.size() == plan.keepFrom, "in-place tag fills the old space");
        }
        const std::vector<uint8_t> out = Apply(data, plan);
        tags::MemorySource written(out);
        mp3::Mp3Scan again;
        Check(mp3::ScanMp3(written, again), "written file still has its audio");
        Check(again.tagsReadable, "written tag reads in full");
    }
    return 0;
}
