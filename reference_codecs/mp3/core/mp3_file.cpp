#include "reference_codecs/mp3/core/mp3_file.h"

#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/id3v2_writer.h"
#include "reference_codecs/tags/items_to_frames.h"

#include <algorithm>

namespace mp3 {

bool ScanMp3(tags::ByteSource& source, Mp3Scan& scan) {
    scan = Mp3Scan();
    scan.fileSize = source.Size();
    if (!tags::ReadLeadingId3v2(source, scan.fileSize, scan.items, scan.headEnd,
                                scan.tagsReadable)) {
        return false;
    }
    // Audio may itself end like an ID3v1 tag (a removal can leave such an end), which then cuts
    // its last frame short. Where no frame lies below that "tag", it is audio, and so is what was
    // taken for tags below it: only tags after it are looked for.
    for (uint64_t floor = scan.headEnd;;) {
        if (!tags::FindTrailingTags(source, floor, scan.trailing)) {
            return false;
        }
        if (FindAudio(source, scan.headEnd, scan.trailing.bodyEnd, scan.audio)) {
            break;
        }
        if (!scan.trailing.hasId3v1) {
            return false;
        }
        floor = scan.trailing.id3v1At + tags::id3v1Size;
    }
    const tags::TrailingTags& t = scan.trailing;
    if (!tags::ReadTrailingItems(source, t, scan.items)) {
        scan.tagsReadable = false;
    }
    if (t.hasId3v1) {
        std::vector<tags::TagItem> fallback;
        if (tags::ParseId3v1(t.id3v1.data(), fallback)) {
            tags::AddMissingId3v1Items(std::move(fallback), scan.items);
        }
        scan.items.push_back(tags::Id3v1Element());
    }
    // Exact repeats from different tags are one element, as a write makes them.
    scan.items = tags::CollapseDuplicates(scan.items);
    return true;
}

bool PlanTagWrite(const Mp3Scan& scan, const std::vector<tags::TagItem>& items,
                  const tags::WriteSettings& settings, WritePlan& plan) {
    plan = WritePlan();
    const int version = settings.version == 3 ? 3 : 4;
    std::vector<uint8_t> frames;
    if (!tags::RenderFrames(tags::ItemsToFrames(items, version), version, frames)) {
        return false;
    }
    const tags::TrailingTags& t = scan.trailing;
    plan.keepFrom = scan.headEnd;
    plan.keepTo = t.bodyEnd;
    if (!settings.dropId3v1 && (t.hasId3v1 || settings.writeId3v1 ||
                                std::any_of(items.begin(), items.end(), tags::IsId3v1Element))) {
        plan.tail = tags::RenderId3v1(items);
    }
    const tags::PaddingChoice choice = tags::ChoosePadding(
        frames.size(), scan.headEnd, t.bodyEnd - scan.headEnd, settings.padding);
    plan.inPlace = choice.inPlace;
    if (frames.empty() && !plan.inPlace) {
        // Nothing to tag with: the file gets no ID3v2 tag, and without an old one to drop only
        // its end can change.
        plan.inPlace = scan.headEnd == 0;
        return true;
    }
    return tags::RenderTag(frames, version, choice.padding, plan.head);
}

WritePlan PlanRemoval(const Mp3Scan& scan) {
    WritePlan plan;
    plan.inPlace = scan.headEnd == 0;
    plan.keepFrom = scan.headEnd;
    plan.keepTo = scan.trailing.bodyEnd;
    return plan;
}

bool PlanChangesNothing(const Mp3Scan& scan, const WritePlan& plan) {
    return plan.head.empty() && plan.keepFrom == 0 && plan.keepTo == scan.fileSize &&
           plan.tail.empty();
}

} // namespace mp3
