#include "codecs/mp3/core/mp3_file.h"

#include "codecs/mp3/core/frames_to_items.h"
#include "codecs/mp3/core/id3v1.h"
#include "codecs/mp3/core/id3v2_tag.h"
#include "codecs/mp3/core/id3v2_writer.h"
#include "codecs/mp3/core/items_to_frames.h"

namespace mp3 {

namespace {
// Reads and parses the ID3v2 tag at position; items of tags read earlier take precedence.
bool ReadTagAt(ByteSource& source, uint64_t position, uint32_t size, Mp3Scan& scan) {
    const std::vector<uint8_t> bytes = ReadBytes(source, position, size);
    Id3v2Tag tag;
    if (bytes.empty() || !ParseId3v2(bytes.data(), bytes.size(), tag)) {
        return false;
    }
    if (scan.items.empty()) {
        scan.items = FramesToItems(tag);
    } else {
        AddMissingItems(FramesToItems(tag), scan.items);
    }
    return true;
}
} // namespace

bool ScanMp3(ByteSource& source, Mp3Scan& scan) {
    scan = Mp3Scan();
    scan.fileSize = source.Size();
    uint64_t at = 0;
    uint8_t header[kId3v2HeaderSize];
    // Some writers put a second tag after the first; each one is a leading tag.
    while (at + kId3v2HeaderSize <= scan.fileSize && source.Read(at, header, sizeof header)) {
        const uint32_t size = MeasureId3v2(header);
        if (size == 0) {
            break;
        }
        if (size > scan.fileSize - at) {
            return false;
        }
        if (!ReadTagAt(source, at, size, scan)) {
            scan.tagsReadable = false;
        }
        at += size;
    }
    scan.headEnd = at;
    if (!FindTrailingTags(source, scan.headEnd, scan.trailing)) {
        return false;
    }
    if (!FindAudio(source, scan.headEnd, scan.trailing.bodyEnd, scan.audio)) {
        return false;
    }
    const TrailingTags& t = scan.trailing;
    if (t.hasAppendedId3v2) {
        if (!ReadTagAt(source, t.appendedAt, uint32_t(t.appendedSize), scan)) {
            scan.tagsReadable = false;
        }
        const uint64_t from = t.appendedAt + t.appendedSize;
        const bool v1AtEnd = t.hasId3v1 && t.id3v1At + kId3v1Size == scan.fileSize;
        const uint64_t to = v1AtEnd ? t.id3v1At : scan.fileSize;
        scan.afterAppended = ReadBytes(source, from, std::size_t(to - from));
        if (scan.afterAppended.size() != to - from) {
            return false;
        }
    }
    if (t.hasId3v1) {
        uint8_t v1[kId3v1Size];
        std::vector<TagItem> fallback;
        if (source.Read(t.id3v1At, v1, sizeof v1) && ParseId3v1(v1, fallback)) {
            AddMissingItems(fallback, scan.items);
        }
    }
    return true;
}

bool PlanTagWrite(const Mp3Scan& scan, const std::vector<TagItem>& items,
                  const WriteSettings& settings, WritePlan& plan) {
    plan = WritePlan();
    const int version = settings.version == 3 ? 3 : 4;
    std::vector<uint8_t> frames;
    if (!RenderFrames(ItemsToFrames(items, version), version, frames)) {
        return false;
    }
    const TrailingTags& t = scan.trailing;
    const bool v1AtEnd = t.hasId3v1 && t.id3v1At + kId3v1Size == scan.fileSize;
    plan.keepFrom = scan.headEnd;
    plan.keepTo = v1AtEnd ? t.id3v1At : scan.fileSize;
    if (t.hasAppendedId3v2) {
        plan.keepTo = t.appendedAt;
        plan.tail = scan.afterAppended;
    }
    // An ID3v1 tag with another tag after it is left where it is rather than doubled.
    if (v1AtEnd || (settings.writeId3v1 && !t.hasId3v1)) {
        const std::vector<uint8_t> v1 = RenderId3v1(items);
        plan.tail.insert(plan.tail.end(), v1.begin(), v1.end());
    }
    const uint64_t audioSize = t.bodyEnd - scan.headEnd;
    // Taking bytes out from before the end needs a new file: never in place then.
    const uint64_t oldSpace = t.hasAppendedId3v2 ? 0 : scan.headEnd;
    const PaddingChoice choice =
        ChoosePadding(frames.size(), oldSpace, audioSize, settings.padding);
    plan.inPlace = choice.inPlace;
    if (frames.empty() && !plan.inPlace) {
        // Nothing to tag with: the file gets no ID3v2 tag, and without an old one to drop only
        // its end can change.
        plan.inPlace = scan.headEnd == 0 && !t.hasAppendedId3v2;
        return true;
    }
    return RenderTag(frames, version, choice.padding, plan.head);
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
