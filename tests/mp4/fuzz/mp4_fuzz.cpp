// libFuzzer target over the MP4 tag core: parse any bytes as a file and as an ilst, then check
// that both write plans give a file that scans again, whose chunks point at the same media bytes,
// and that a write keeps what was read: the elements read back are the ones written.
#include "reference_codecs/mp4/core/ilst_items.h"
#include "reference_codecs/mp4/core/mp4_file.h"
#include "tests/support/fuzz_checks.h"

#include <algorithm>
#include <tuple>

using namespace fuzzcheck;

namespace {
// Every chunk offset of every track table, in file order of the tables.
std::vector<uint64_t> ChunkOffsets(const mp4::Mp4Scan& scan) {
    std::vector<uint64_t> offsets;
    for (const mp4::AtomNode& trak : scan.moov.children) {
        const mp4::AtomNode* node = &trak;
        for (const char* type : {"mdia", "minf", "stbl"}) {
            node = node ? mp4::FindChild(*node, type) : nullptr;
        }
        const mp4::AtomNode* table = node ? mp4::FindChild(*node, "stco") : nullptr;
        table = table ? table : node ? mp4::FindChild(*node, "co64") : nullptr;
        if (!table || table->payload.size() < 8) {
            continue;
        }
        const std::size_t width = table->type == "co64" ? 8 : 4;
        const uint32_t count = tags::ReadBigEndian32(&table->payload[4]);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = &table->payload[8 + i * width];
            offsets.push_back(width == 8 ? mp4::ReadBigEndian64(e) : tags::ReadBigEndian32(e));
        }
    }
    return offsets;
}

// The new file scans, and each chunk starts with the bytes its old one started with.
mp4::Mp4Scan CheckPlan(const uint8_t* data, std::size_t size, const mp4::Mp4Scan& scan,
                       const WritePlan& plan, std::vector<uint8_t>& out) {
    Check(plan.keepFrom <= plan.keepTo && plan.keepTo <= size, "kept range inside the file");
    if (plan.inPlace) {
        Check(plan.head.size() == plan.keepFrom, "in-place head fills what it replaces");
    }
    out = Apply(data, plan);
    tags::MemorySource written(out);
    mp4::Mp4Scan again;
    Check(mp4::ScanMp4(written, again), "written file scans");
    const std::vector<uint64_t> before = ChunkOffsets(scan), after = ChunkOffsets(again);
    Check(before.size() == after.size(), "as many chunks");
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::size_t n = std::size_t(std::min<uint64_t>(16, size - before[i]));
        Check(after[i] + n <= out.size() && std::equal(data + before[i], data + before[i] + n,
                                                       out.begin() + std::ptrdiff_t(after[i])),
              "chunks point at the same media");
    }
    return again;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<mp4::IlstItem> items;
    if (mp4::ParseIlst(data, size, items)) {
        // Every element makes its value again.
        const std::vector<tags::TagItem> elements = mp4::ElementsOfItems(items);
        Check(SameItems(mp4::ElementsOfItems(mp4::ItemsOfElements(elements)),
                        mp4::ElementsOfItems(mp4::ItemsOfElements(
                            mp4::ElementsOfItems(mp4::ItemsOfElements(elements))))),
              "elements stable after one trip");
    }

    tags::MemorySource source(data, size);
    mp4::Mp4Scan scan;
    if (!mp4::ScanMp4(source, scan)) {
        return 0;
    }
    mp4::NumbersOf(scan);
    WritePlan plan;
    std::vector<uint8_t> removed;
    if (mp4::PlanRemoval(scan, plan)) {
        const mp4::Mp4Scan after = CheckPlan(data, size, scan, plan, removed);
        Check(after.items.empty() && after.tagsReadable, "removal leaves no tags");
    }
    if (!scan.tagsReadable) {
        return 0;
    }
    for (int64_t padding : {int64_t(-1), int64_t(0)}) {
        std::vector<uint8_t> once;
        if (!mp4::PlanTagWrite(scan, scan.items, padding, plan)) {
            continue;
        }
        const mp4::Mp4Scan first = CheckPlan(data, size, scan, plan, once);
        Check(first.tagsReadable, "written tags read in full");
        // A write keeps what was read: the same elements come back, once they have made items.
        const std::vector<tags::TagItem> settled =
            mp4::ElementsOfItems(mp4::ItemsOfElements(scan.items));
        Check(SameItems(first.items, settled), "a write keeps what was read");
        // Values only regroup under their items: none is lost or made up.
        auto sorted = [](std::vector<tags::TagItem> v) {
            std::sort(v.begin(), v.end(), [](const tags::TagItem& x, const tags::TagItem& y) {
                return std::tie(x.name, x.value, x.payload) < std::tie(y.name, y.value, y.payload);
            });
            return v;
        };
        Check(SameItems(sorted(first.items), sorted(scan.items)), "every value written back");
    }
    return 0;
}
