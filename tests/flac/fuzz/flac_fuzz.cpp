// libFuzzer target over the FLAC tag core: parse any bytes as a file and its blocks, then check
// that both write plans give a FLAC file again, with the same audio, that the tag job (read,
// remove, write) gives back every element it read, and that a write reads back stably.
#include "reference_codecs/flac/core/flac_file.h"
#include "reference_codecs/tags/comment_naming.h"
#include "tests/support/fuzz_checks.h"

#include <cstdio>

using namespace fuzzcheck;

namespace {
// Carries out the plan and checks what it must keep; returns the new file's scan.
flac::FlacScan CheckPlan(const uint8_t* data, const flac::FlacScan& scan, const WritePlan& plan,
                         std::vector<uint8_t>& out) {
    Check(plan.keepFrom == scan.audioStart && plan.keepTo == scan.audioEnd, "audio kept whole");
    if (plan.inPlace) {
        Check(plan.head.size() == plan.keepFrom, "in-place metadata fills the old space");
    }
    out = Apply(data, plan);
    flac::FlacScan again;
    tags::MemorySource written(out);
    Check(flac::ScanFlac(written, again), "written file is FLAC");
    Check(again.metadataStart == 0, "no ID3v2 tag in front after a write");
    // Audio that itself ends like a tag is read as one once the real tag is gone, and a tag whose
    // last 128 bytes start with "TAG" but are no ID3v1 tag is read as audio: only then may the
    // new file's audio seem to have another length, and its "tags" be unreadable.
    const uint64_t audio = scan.audioEnd - scan.audioStart;
    const bool audioLooksLikeTags = again.audioEnd - again.audioStart != audio;
    Check(again.tagsReadable || audioLooksLikeTags, "written tags read in full");
    Check(again.audioStart == plan.head.size() &&
              out.size() - again.audioStart == audio + plan.tail.size() &&
              std::equal(data + scan.audioStart, data + scan.audioEnd,
                         out.begin() + std::ptrdiff_t(again.audioStart)),
          "audio bytes unchanged");
    Check(plan.tail.empty(), "no foreign tag is written at the end");
    return again;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    tags::VorbisComments comments;
    if (tags::ParseVorbisComments(data, size, comments)) {
        const std::vector<uint8_t> rendered = tags::RenderVorbisComments(comments);
        tags::VorbisComments back;
        Check(tags::ParseVorbisComments(rendered.data(), rendered.size(), back) &&
                  back.vendor == comments.vendor && back.fields == comments.fields,
              "comments read back as rendered");
        tags::ItemsFromFields(comments.fields);
    }
    tags::PictureBlock picture;
    if (tags::ParsePicture(data, size, picture)) {
        const std::vector<uint8_t> rendered = tags::RenderPicture(picture);
        Check(rendered.size() <= size && std::equal(rendered.begin(), rendered.end(), data),
              "picture renders as the bytes it was read from");
    }
    tags::ReadImageDimensions(std::vector<uint8_t>(data, data + size), picture);

    tags::MemorySource source(data, size);
    flac::FlacScan scan;
    if (!flac::ScanFlac(source, scan)) {
        return 0;
    }
    Check(scan.metadataStart < scan.audioStart && scan.audioStart <= scan.audioEnd &&
              scan.audioEnd <= size,
          "layout order");
    flac::NumbersOf(scan);

    std::vector<uint8_t> removed;
    WritePlan plan;
    if (!flac::PlanRemoval(scan, -1, plan)) {
        return 0;
    }
    // DeleteAllTags plans from a scan that reads no picture: the same plan.
    flac::FlacScan light;
    WritePlan lightPlan;
    Check(flac::ScanFlac(source, light, flac::ScanDepth::removal) &&
              flac::PlanRemoval(light, -1, lightPlan) && lightPlan.inPlace == plan.inPlace &&
              lightPlan.head == plan.head && lightPlan.keepFrom == plan.keepFrom &&
              lightPlan.keepTo == plan.keepTo && lightPlan.tail == plan.tail,
          "the removal scan plans the removal of a full scan");
    const flac::FlacScan bare = CheckPlan(data, scan, plan, removed);
    Check(bare.items.empty() || bare.audioEnd < removed.size(), "removal leaves no tags");
    if (!bare.tagsReadable || !scan.tagsReadable) {
        return 0; // the codec refuses to write over tags it could not read
    }
    // The tag job: what was read, written into the file without tags, reads back the same, as
    // long as the audio does not itself end like a tag.
    std::vector<uint8_t> rewritten;
    if (bare.items.empty() &&
        flac::PlanTagWrite(bare, tags::MergeCommentItems(bare.items, scan.items), -1, plan)) {
        const flac::FlacScan job = CheckPlan(removed.data(), bare, plan, rewritten);
        const std::vector<tags::TagItem>& read = scan.items;
        if (!SameItems(job.items, scan.items)) {
            for (const auto& [label, list] :
                 {std::pair{"read", &read}, std::pair{"written", &job.items}}) {
                for (const tags::TagItem& item : *list) {
                    std::fprintf(stderr, "%s: %s=%s (%zu bytes)\n", label, item.name.c_str(),
                                 item.value.substr(0, 60).c_str(), item.payload.size());
                }
            }
        }
        Check(SameItems(job.items, scan.items), "the tag job keeps every element");
    }
    for (int64_t padding : {int64_t(-1), int64_t(0)}) {
        std::vector<uint8_t> once, twice;
        if (!flac::PlanTagWrite(scan, scan.items, padding, plan)) {
            continue;
        }
        const flac::FlacScan first = CheckPlan(data, scan, plan, once);
        const bool audioLooksLikeTags =
            first.audioEnd - first.audioStart != scan.audioEnd - scan.audioStart;
        if (!first.tagsReadable) {
            break;
        }
        // A second trip through the codec changes no element.
        WritePlan again;
        Check(flac::PlanTagWrite(first, first.items, padding, again), "own tags plan again");
        const flac::FlacScan second = CheckPlan(once.data(), first, again, twice);
        Check(SameItems(first.items, second.items) || audioLooksLikeTags,
              "own tags read back the same");
    }
    return 0;
}
