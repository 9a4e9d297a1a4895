/*
 * Scans an MP4 file and plans how to write it with other tags. ScanMp4 walks the top-level atoms,
 * parses the single moov into a tree, checks the tracks' chunks against the mdat ranges and keeps
 * the smaller side of moov in memory if it is small enough. PlanTagWrite and PlanRemoval need the
 * result of a successful scan and fill a WritePlan: new bytes in head or tail, and the range of
 * the file that is kept. PlanWrite first tries FitIlst, which leaves all later data in place;
 * otherwise PutIlst rebuilds moov and MoveChunkOffsets corrects the chunk offsets.
 */
#include "reference_codecs/mp4/core/mp4_file.h"

#include "reference_codecs/mp4/core/ilst_items.h"

#include <algorithm>

namespace mp4 {

namespace {

// What the codec holds in memory: moov itself, and the bytes on one side of it.
constexpr uint64_t largestMoov = 256u << 20;
// When both sides of moov are larger than this, neither is kept, and PlanWrite returns false.
constexpr uint64_t largestKeptSide = 16u << 20;

// The payload of one mdat atom as file positions, with to just past its last byte.
struct Range {
    uint64_t from, to;
};

// The payload of a leaf child of stbl, or null.
const std::vector<uint8_t>* TablePayload(const AtomNode& stbl, const char* type) {
    const AtomNode* node = FindChild(stbl, type);
    return node && !node->container ? &node->payload : nullptr;
}

// The entries of an stco or co64 payload; false when the count lies.
bool ReadChunkOffsets(const AtomNode& table, std::vector<uint64_t>& offsets) {
    const std::vector<uint8_t>& p = table.payload;
    const std::size_t width = table.type == "co64" ? 8 : 4;
    if (p.size() < 8) {
        return false;
    }
    const uint64_t count = tags::ReadBigEndian32(&p[4]);
    // Entries start at byte 8, after version, flags and count. A 20-byte stco payload has room for
    // (20 - 8) / 4 = 3 entries, so a count of 4 is refused before anything is allocated for it.
    if (count > (p.size() - 8) / width) {
        return false;
    }
    offsets.resize(std::size_t(count));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const uint8_t* e = &p[8 + i * width];
        offsets[i] = width == 8 ? ReadBigEndian64(e) : tags::ReadBigEndian32(e);
    }
    return true;
}

// The entries in the width of the table's type; readWidth is the width they were read in (4 for
// an stco table becoming co64), after which the table's further bytes, if any, stay.
void WriteChunkOffsets(AtomNode& table, const std::vector<uint64_t>& offsets,
                       std::size_t readWidth) {
    // Version and flags are carried over. The payload has these bytes because ReadChunkOffsets
    // accepted the table, which takes at least 8.
    std::vector<uint8_t> p(table.payload.begin(), table.payload.begin() + 4);
    tags::PutBigEndian32(uint32_t(offsets.size()), p);
    for (uint64_t offset : offsets) {
        // The type decides the width written, so a table that is to be widened must have its type
        // changed before the call.
        if (table.type == "co64") {
            PutBigEndian64(offset, p);
        } else {
            tags::PutBigEndian32(uint32_t(offset), p);
        }
    }
    // The old entries are measured in their old width. An stco of 3 entries ends at 8 + 3 * 4 = 20
    // even when the new co64 entries take 24 bytes; measuring with the new width would drop 12 of
    // the bytes that follow.
    const std::size_t used = 8 + offsets.size() * readWidth;
    if (table.payload.size() > used) {
        p.insert(p.end(), table.payload.begin() + std::ptrdiff_t(used), table.payload.end());
    }
    table.payload = std::move(p);
}

// The chunk offset table of a track's sample table: stco or co64.
AtomNode* ChunkTable(AtomNode& stbl) {
    // The same preference as in ChunksInsideMedia, so the table that was checked is the one that
    // gets moved.
    AtomNode* table = FindChild(stbl, "stco");
    return table ? table : FindChild(stbl, "co64");
}

// Follows mdia, minf and stbl, and gives null as soon as one of them is missing.
AtomNode* SampleTable(AtomNode& trak) {
    AtomNode* mdia = FindChild(trak, "mdia");
    AtomNode* minf = mdia ? FindChild(*mdia, "minf") : nullptr;
    return minf ? FindChild(*minf, "stbl") : nullptr;
}

bool InsideMedia(const std::vector<Range>& media, uint64_t from, uint64_t length) {
    // Finds the first range that starts after from; the one before it is the only one that can
    // hold the position. This needs media sorted by start and without overlaps, which ScanMp4
    // ensures by adding ranges in file order.
    auto it = std::upper_bound(media.begin(), media.end(), from,
                               [](uint64_t at, const Range& r) { return at < r.from; });
    if (it == media.begin()) {
        return false;
    }
    --it;
    // The length is compared with what is left of the range, so a huge length cannot overflow a
    // sum. In a range from 100 to 200, a chunk at 150 may have 50 bytes but not 51.
    return from <= it->to && length <= it->to - from;
}

// Every chunk of a track lies inside the media data, its length summed from the sample sizes.
// False when it does not, or when a table lies about its count.
bool ChunksInsideMedia(const AtomNode& stbl, const std::vector<Range>& media, uint64_t& bytes) {
    const AtomNode* table = FindChild(stbl, "stco");
    table = table ? table : FindChild(stbl, "co64");
    std::vector<uint64_t> offsets;
    if (!table) {
        // Without a chunk table there are no offsets to check or to move later, so the track
        // passes and adds nothing to bytes.
        return true;
    }
    if (table->container || !ReadChunkOffsets(*table, offsets)) {
        return false;
    }
    std::vector<uint64_t> lengths(offsets.size(), 0);
    const std::vector<uint8_t>* stsz = TablePayload(stbl, "stsz");
    const std::vector<uint8_t>* stsc = TablePayload(stbl, "stsc");
    // If either table is missing, the lengths stay 0 and only the start of each chunk is checked.
    if (stsz && stsc) {
        if (stsz->size() < 12 || stsc->size() < 8) {
            return false;
        }
        const uint64_t constant = tags::ReadBigEndian32(&(*stsz)[4]);
        const uint64_t samples = tags::ReadBigEndian32(&(*stsz)[8]);
        // The table of single sizes is needed only when the constant size is 0, so its length is
        // checked only then.
        if (!constant && samples > (stsz->size() - 12) / 4) {
            return false;
        }
        const uint64_t runs = tags::ReadBigEndian32(&(*stsc)[4]);
        if (runs > (stsc->size() - 8) / 12) {
            return false;
        }
        uint64_t sample = 0;
        for (uint64_t r = 0; r < runs; ++r) {
            const uint8_t* e = &(*stsc)[8 + r * 12];
            const uint64_t first = tags::ReadBigEndian32(e);
            const uint64_t perChunk = tags::ReadBigEndian32(e + 4);
            // A run of stsc covers the chunks up to the next run's first chunk, and the last run
            // goes to the end of the table. Chunks count from 1: with 5 chunks and runs starting
            // at 1 and 4, the first covers 1 to 3 and the second 4 and 5.
            const uint64_t next = r + 1 < runs ? tags::ReadBigEndian32(e + 12) : offsets.size() + 1;
            // These bounds keep chunk - 1 inside lengths, and keep the runs in ascending order.
            if (first < 1 || next < first || next > offsets.size() + 1) {
                return false;
            }
            for (uint64_t chunk = first; chunk < next; ++chunk) {
                // A chunk may not use more samples than are left, which keeps the reads from stsz
                // in bounds. With 10 samples and 8 used, a chunk of 3 fails. It also limits the
                // inner loop to the sample count over the whole track.
                if (perChunk > samples - std::min(sample, samples)) {
                    return false;
                }
                if (constant) {
                    // Both factors come from 32-bit fields, so the product fits in 64 bits.
                    lengths[chunk - 1] = perChunk * constant;
                } else {
                    for (uint64_t s = 0; s < perChunk; ++s) {
                        lengths[chunk - 1] +=
                            tags::ReadBigEndian32(&(*stsz)[12 + (sample + s) * 4]);
                    }
                }
                sample += perChunk;
            }
        }
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (!InsideMedia(media, offsets[i], lengths[i])) {
            return false;
        }
        // The lengths are added to what the caller passed in, so bytes must start at 0. After a
        // false result it may hold a partial sum.
        bytes += lengths[i];
    }
    return true;
}

std::string HandlerOf(const AtomNode& trak) {
    const AtomNode* mdia = FindChild(trak, "mdia");
    const AtomNode* hdlr = mdia ? FindChild(*mdia, "hdlr") : nullptr;
    // The handler type is at bytes 8 to 11 of the payload, after version, flags and a four-byte
    // field. A track without a usable handler gives an empty string, which matches no type.
    if (!hdlr || hdlr->container || hdlr->payload.size() < 12) {
        return "";
    }
    return std::string(hdlr->payload.begin() + 8, hdlr->payload.begin() + 12);
}

void ReadSoundNumbers(const AtomNode& trak, Mp4Scan& scan) {
    const AtomNode* mdia = FindChild(trak, "mdia");
    // mdia is used without a null check: the function may be called only for a track in which
    // HandlerOf found a handler, since that lies inside mdia.
    const AtomNode* mdhd = FindChild(*mdia, "mdhd");
    if (mdhd && !mdhd->container) {
        const std::vector<uint8_t>& p = mdhd->payload;
        // Version 1 stores its times and the duration in 64 bits, which moves the timescale from
        // byte 12 to 20 and the duration from 16 to 24.
        const bool v1 = !p.empty() && p[0] == 1;
        if (p.size() >= (v1 ? 32u : 20u)) {
            const uint64_t timescale = tags::ReadBigEndian32(&p[v1 ? 20 : 12]);
            const uint64_t duration = v1 ? ReadBigEndian64(&p[24]) : tags::ReadBigEndian32(&p[16]);
            // Guards against division by zero and against overflow when multiplying by 1000. A
            // duration of 441000 at a timescale of 44100 gives 10000 ms.
            if (timescale && duration < UINT64_MAX / 1000) {
                scan.durationMs = duration * 1000 / timescale;
            }
        }
    }
    const AtomNode* stbl = SampleTable(const_cast<AtomNode&>(trak));
    const std::vector<uint8_t>* stsd = stbl ? TablePayload(*stbl, "stsd") : nullptr;
    // The first sample description: an audio sample entry after the 8-byte table header.
    if (stsd && stsd->size() >= 8 + 36) {
        const uint8_t* entry = stsd->data() + 8;
        scan.channels = int32_t(tags::ReadBigEndian16(entry + 24));
        scan.bitsPerSample = int32_t(tags::ReadBigEndian16(entry + 26));
        // The rate is a 16.16 fixed-point number, and only its upper 16 bits, the whole hertz, are
        // read.
        scan.sampleRate = int32_t(tags::ReadBigEndian16(entry + 32));
    }
}

// Where ilst sits: the indices of udta in moov, meta in udta and ilst in meta.
struct IlstPlace {
    std::size_t udta, meta, ilst;
};

// Indices are returned rather than pointers, so a place found in one tree also holds in a copy of
// it, as FitIlst needs. A udta or meta without an ilst does not end the search; later ones are
// tried too.
bool FindIlst(const AtomNode& moov, IlstPlace& place) {
    for (std::size_t u = 0; u < moov.children.size(); ++u) {
        const AtomNode& udta = moov.children[u];
        if (udta.type != "udta" || !udta.container) {
            continue;
        }
        for (std::size_t m = 0; m < udta.children.size(); ++m) {
            const AtomNode& meta = udta.children[m];
            if (meta.type != "meta" || !meta.container) {
                continue;
            }
            for (std::size_t i = 0; i < meta.children.size(); ++i) {
                if (meta.children[i].type == "ilst") {
                    place = {u, m, i};
                    return true;
                }
            }
        }
    }
    return false;
}

// The handler a new meta atom needs to be read as iTunes metadata.
AtomNode MetadataHandler() {
    // The eight zeros cover version, flags and the field before the handler type, so "mdir" lands
    // at byte 8 where a handler type is read. With the nine zeros at the end the payload is 25
    // bytes and the atom 33.
    std::vector<uint8_t> p(8, 0);
    for (const char* text : {"mdir", "appl"}) {
        p.insert(p.end(), text, text + 4);
    }
    p.insert(p.end(), 9, 0);
    return LeafAtom("hdlr", p);
}

// moov with a new ilst and free space of padding bytes after it (0 for none), udta and meta
// made where they are missing. The free atoms right after the old ilst in meta go.
void PutIlst(AtomNode& moov, std::vector<uint8_t> ilst, uint64_t padding) {
    IlstPlace place;
    if (!FindIlst(moov, place)) {
        auto udta = std::find_if(moov.children.begin(), moov.children.end(),
                                 [](const AtomNode& n) { return n.type == "udta" && n.container; });
        if (udta == moov.children.end()) {
            AtomNode made = LeafAtom("udta", {});
            made.container = true;
            moov.children.push_back(made);
            // push_back may move the elements, so the iterator is taken again.
            udta = moov.children.end() - 1;
        }
        auto meta = std::find_if(udta->children.begin(), udta->children.end(),
                                 [](const AtomNode& n) { return n.type == "meta" && n.container; });
        if (meta == udta->children.end()) {
            AtomNode made = LeafAtom("meta", {});
            made.container = true;
            // The four zero bytes are version and flags; ParseAtomTree puts them into prefix in
            // the same way when it reads such a meta.
            made.prefix.assign(4, 0);
            made.children.push_back(MetadataHandler());
            udta->children.push_back(made);
            meta = udta->children.end() - 1;
        }
        meta->children.push_back(LeafAtom("ilst", {}));
        // The first search found no ilst at all, so this one can only land on the atom just added.
        FindIlst(moov, place);
    }
    AtomNode& meta = moov.children[place.udta].children[place.meta];
    auto next = meta.children.begin() + std::ptrdiff_t(place.ilst) + 1;
    auto end =
        std::find_if(next, meta.children.end(), [](const AtomNode& n) { return !IsFreeSpace(n); });
    // The erased atoms come after ilst, so place.ilst remains valid. Free atoms elsewhere in meta
    // stay.
    meta.children.erase(next, end);
    meta.children[place.ilst].payload = std::move(ilst);
    if (padding) {
        // No atom is smaller than its 8-byte header, so a padding of 1 to 7 is raised to 8.
        meta.children.insert(meta.children.begin() + std::ptrdiff_t(place.ilst) + 1,
                             FreeAtom(std::max<uint64_t>(padding, 8)));
    }
}

// The new bytes of [start of moov, regionEnd) when the new ilst fits the old one and the free
// space right after it, of the same size; false when it does not fit.
bool FitIlst(const Mp4Scan& scan, const std::vector<uint8_t>& ilst, std::vector<uint8_t>& region,
             uint64_t& regionEnd) {
    IlstPlace place;
    if (!scan.hasIlst || !FindIlst(scan.moov, place)) {
        return false;
    }
    AtomNode moov = scan.moov;
    AtomNode& udta = moov.children[place.udta];
    AtomNode& meta = udta.children[place.meta];
    // Ordered from the inside out: chain holds the parents, index the position in each parent of
    // the child that leads to ilst, and freeEnd the end of the free atoms after that child.
    AtomNode* chain[] = {&meta, &udta, &moov};
    const std::size_t index[] = {place.ilst, place.meta, place.udta};
    std::size_t freeEnd[] = {index[0] + 1, index[1] + 1, index[2] + 1};
    // The room starts as the whole old ilst with its header, and grows by each free atom that
    // follows without a gap.
    uint64_t room = AtomSize(meta.children[place.ilst]);
    int outermost = 0;
    std::size_t top = scan.moovIndex + 1;
    for (int level = 0; level < 3; ++level) {
        AtomNode& parent = *chain[level];
        std::size_t& j = freeEnd[level];
        for (; j < parent.children.size() && IsFreeSpace(parent.children[j]); ++j) {
            room += AtomSize(parent.children[j]);
            outermost = level;
        }
        // Space further out adjoins the list only if nothing else follows in this parent, neither
        // another child nor trailing bytes. Otherwise the search stops at this level.
        if (j < parent.children.size() || !parent.payload.empty()) {
            break;
        }
        if (level == 2) {
            // Free atoms of the file right after moov count as well. Using them changes the size
            // of moov, but not the end of the region.
            for (; top < scan.atoms.size() &&
                   (scan.atoms[top].type == "free" || scan.atoms[top].type == "skip");
                 ++top) {
                room += scan.atoms[top].size;
                outermost = 3;
            }
        }
    }
    const uint64_t used = (meta.children[place.ilst].wideHeader ? 16 : 8) + ilst.size();
    // What is left must be nothing or enough for a free atom. With a room of 100, lists of 100 or
    // 92 bytes including the header fit, but 95 would leave 5 bytes that no atom can fill.
    if (used > room || (room - used > 0 && room - used < 8)) {
        return false;
    }
    for (int level = 0; level < 3; ++level) {
        AtomNode& parent = *chain[level];
        // The free atoms counted into room go, or their bytes would be there twice. For a level
        // the search did not reach, the range is empty. Only atoms behind udta and meta are
        // erased, so the references to these two stay valid.
        parent.children.erase(parent.children.begin() + std::ptrdiff_t(index[level]) + 1,
                              parent.children.begin() + std::ptrdiff_t(freeEnd[level]));
    }
    meta.children[place.ilst].payload = ilst;
    const uint64_t left = room - used;
    if (left && outermost < 3) {
        // The remainder becomes one free atom at the outermost level that gave space, or in meta
        // if none did. An ilst that shrinks by 20 bytes with no free space after it gets a 20-byte
        // free atom behind it, and moov keeps its size.
        AtomNode& parent = *chain[outermost];
        parent.children.insert(parent.children.begin() + std::ptrdiff_t(index[outermost]) + 1,
                               FreeAtom(left));
    }
    region.clear();
    if (!RenderAtom(moov, region)) {
        return false;
    }
    if (left && outermost == 3) {
        // When space outside moov was used, the remainder is written after moov as an atom of the
        // file.
        RenderAtom(FreeAtom(left), region);
    }
    const TopAtom& moovAtom = scan.atoms[scan.moovIndex];
    regionEnd = top < scan.atoms.size() ? scan.atoms[top].offset : scan.fileSize;
    if (outermost < 3) {
        regionEnd = moovAtom.offset + moovAtom.size;
    }
    // With an unchanged region size all bytes behind it keep their positions, which is why no
    // chunk offset has to change on this path.
    return region.size() == regionEnd - moovAtom.offset;
}

// Shifts every chunk offset at or past from by delta, as a moov that changes size moves what
// follows it; a 32-bit table whose entries would overflow becomes co64, which grows moov in turn.
bool MoveChunkOffsets(AtomNode& moov, uint64_t oldSize, uint64_t from) {
    for (;;) {
        // The difference is computed anew in each round, because widening a table of n entries
        // adds 4 * n bytes to moov and so moves the data further. The loop ends because a table
        // can be widened only once.
        const int64_t delta = int64_t(AtomSize(moov)) - int64_t(oldSize);
        bool widened = false;
        for (AtomNode& trak : moov.children) {
            AtomNode* stbl = trak.type == "trak" && trak.container ? SampleTable(trak) : nullptr;
            AtomNode* table = stbl ? ChunkTable(*stbl) : nullptr;
            std::vector<uint64_t> offsets;
            if (!table || !ReadChunkOffsets(*table, offsets) || table->type == "co64") {
                continue;
            }
            for (uint64_t offset : offsets) {
                // Only data behind the old moov moves. If moov grows by 1000 bytes, an entry of
                // 0xFFFFFF00 would pass the 32-bit limit, so its table is widened.
                if (offset >= from && offset + delta > 0xFFFFFFFFu) {
                    table->type = "co64";
                    // The offsets are written unshifted here, so that the next round starts again
                    // from the original values.
                    WriteChunkOffsets(*table, offsets, 4);
                    widened = true;
                    break;
                }
            }
        }
        if (widened) {
            continue;
        }
        // Reached only in a round that widened nothing, so the difference is final and each table
        // is shifted once.
        for (AtomNode& trak : moov.children) {
            AtomNode* stbl = trak.type == "trak" && trak.container ? SampleTable(trak) : nullptr;
            AtomNode* table = stbl ? ChunkTable(*stbl) : nullptr;
            std::vector<uint64_t> offsets;
            if (!table || !ReadChunkOffsets(*table, offsets)) {
                continue;
            }
            for (uint64_t& offset : offsets) {
                if (offset >= from) {
                    // A negative difference becomes a large unsigned number, and the wrapping
                    // addition then subtracts as intended.
                    offset += uint64_t(delta);
                }
            }
            WriteChunkOffsets(*table, offsets, table->type == "co64" ? 8 : 4);
        }
        return true;
    }
}

bool PlanWrite(const Mp4Scan& scan, const std::vector<IlstItem>& ilstItems, uint64_t padding,
               WritePlan& plan) {
    std::vector<uint8_t> ilst;
    if (!RenderIlst(ilstItems, ilst)) {
        return false;
    }
    const TopAtom& moovAtom = scan.atoms[scan.moovIndex];
    const uint64_t moovStart = moovAtom.offset, moovEnd = moovAtom.offset + moovAtom.size;
    plan = WritePlan();
    std::vector<uint8_t> region;
    uint64_t regionEnd = 0;
    // Fitting is tried first because it leaves the positions of all media data alone; the
    // requested padding plays no part in it.
    if (FitIlst(scan, ilst, region, regionEnd)) {
        plan.inPlace = true;
        if (scan.beforeKept) {
            // The region ends where the old one did, so the new head runs exactly up to keepFrom.
            plan.head = scan.before;
            plan.head.insert(plan.head.end(), region.begin(), region.end());
            plan.keepFrom = regionEnd;
            plan.keepTo = scan.fileSize;
        } else if (scan.afterKept) {
            plan.keepTo = moovStart;
            plan.tail = std::move(region);
            plan.tail.insert(plan.tail.end(),
                             scan.after.begin() + std::ptrdiff_t(regionEnd - moovEnd),
                             scan.after.end());
        } else {
            return false;
        }
        return true;
    }
    AtomNode moov = scan.moov;
    PutIlst(moov, std::move(ilst), padding);
    // Offsets at or past the old end of moov are shifted. This must happen before rendering, as it
    // rewrites the tables and may make moov larger.
    if (!MoveChunkOffsets(moov, moovAtom.size, moovEnd)) {
        return false;
    }
    std::vector<uint8_t> newMoov;
    if (!RenderAtom(moov, newMoov)) {
        return false;
    }
    if (scan.afterKept) {
        // Everything before moov stays where it is; moov and what follows it are written anew.
        plan.inPlace = true;
        plan.keepTo = moovStart;
        plan.tail = std::move(newMoov);
        plan.tail.insert(plan.tail.end(), scan.after.begin(), scan.after.end());
        return true;
    }
    if (!scan.beforeKept) {
        return false;
    }
    // Only a moov of the same size leaves the kept range where it is; otherwise that range has to
    // move by the difference.
    plan.inPlace = newMoov.size() == moovAtom.size;
    plan.head = scan.before;
    plan.head.insert(plan.head.end(), newMoov.begin(), newMoov.end());
    plan.keepFrom = moovEnd;
    plan.keepTo = scan.fileSize;
    return !plan.inPlace || plan.head.size() == plan.keepFrom;
}

} // namespace

bool ScanMp4(tags::ByteSource& source, Mp4Scan& scan) {
    scan = Mp4Scan();
    scan.fileSize = source.Size();
    std::size_t moovs = 0;
    std::vector<Range> media;
    for (uint64_t at = 0; at < scan.fileSize;) {
        uint8_t bytes[16] = {};
        const uint64_t left = scan.fileSize - at;
        AtomHeader header;
        // Near the end fewer than 16 bytes may be left and only those are requested. An atom of
        // size 0 is accepted here, as it runs to the end of the file. Fewer than 8 trailing bytes
        // make the scan fail.
        if (!source.Read(at, bytes, std::size_t(std::min<uint64_t>(16, left))) ||
            !ReadAtomHeader(bytes, left, true, header) || !IsAtomTypeText(header.type) ||
            header.type == "moof") {
            return false;
        }
        scan.atoms.push_back({header.type, at, header.size, header.headerSize});
        if (header.type == "moov") {
            scan.moovIndex = scan.atoms.size() - 1;
            ++moovs;
        } else if (header.type == "mdat") {
            media.push_back({at + header.headerSize, at + header.size});
            scan.mediaBytes += header.size - header.headerSize;
        }
        at += header.size;
    }
    // An empty file also fails here, as it has no moov.
    if (moovs != 1) {
        return false;
    }
    const TopAtom& moovAtom = scan.atoms[scan.moovIndex];
    if (moovAtom.size > largestMoov) {
        return false;
    }
    const std::vector<uint8_t> moovBytes =
        tags::ReadBytes(source, moovAtom.offset, std::size_t(moovAtom.size));
    // The length check catches a short read before the parser relies on the size.
    if (moovBytes.size() != moovAtom.size ||
        !ParseAtomTree(moovBytes.data(), moovBytes.size(), "moov", moovAtom.headerSize == 16, {},
                       scan.moov) ||
        FindChild(scan.moov, "mvex")) {
        return false;
    }
    bool sound = false;
    for (const AtomNode& trak : scan.moov.children) {
        if (trak.type != "trak") {
            continue;
        }
        AtomNode* stbl = SampleTable(const_cast<AtomNode&>(trak));
        uint64_t bytes = 0;
        // Tracks of every kind are checked, not just sound, because a rewrite shifts the chunk
        // offsets of all of them.
        if (stbl && !ChunksInsideMedia(*stbl, media, bytes)) {
            return false;
        }
        // Only the first sound track supplies the byte count, duration and format.
        if (!sound && HandlerOf(trak) == "soun") {
            sound = true;
            scan.soundBytes = bytes;
            ReadSoundNumbers(trak, scan);
        }
    }
    if (!sound) {
        return false;
    }
    IlstPlace place;
    if (FindIlst(scan.moov, place)) {
        scan.hasIlst = true;
        const AtomNode& ilst =
            scan.moov.children[place.udta].children[place.meta].children[place.ilst];
        std::vector<IlstItem> items;
        // The items read before a parse error are still handed on; tagsReadable tells whether the
        // list is complete.
        scan.tagsReadable = ParseIlst(ilst.payload.data(), ilst.payload.size(), items);
        scan.items = ElementsOfItems(items);
    }
    const uint64_t moovEnd = moovAtom.offset + moovAtom.size;
    const uint64_t afterSize = scan.fileSize - moovEnd;
    // A moov near the start leaves little before it and one near the end little after it, so the
    // shorter side is the one kept. With moov at offset 32 and 5,000,000 bytes after it, only the
    // 32 bytes are held. If the shorter side is over the limit, so is the other.
    if (moovAtom.offset <= afterSize && moovAtom.offset <= largestKeptSide) {
        scan.before = tags::ReadBytes(source, 0, std::size_t(moovAtom.offset));
        scan.beforeKept = scan.before.size() == moovAtom.offset;
    } else if (afterSize <= largestKeptSide) {
        scan.after = tags::ReadBytes(source, moovEnd, std::size_t(afterSize));
        scan.afterKept = scan.after.size() == afterSize;
    }
    return true;
}

FileNumbers NumbersOf(const Mp4Scan& scan) {
    FileNumbers n{scan.sampleRate, 0, scan.channels,
                  int32_t(std::min<uint64_t>(scan.durationMs, INT32_MAX)), scan.bitsPerSample};
    if (scan.durationMs) {
        // Bits per millisecond equal kilobits per second: 1,200,000 bytes in 60,000 ms make
        // 9,600,000 / 60,000 = 160. A duration of 0 leaves the bitrate at 0.
        n.bitrateKbps =
            int32_t(std::min<uint64_t>(scan.soundBytes * 8 / scan.durationMs, INT32_MAX));
    }
    return n;
}

bool PlanTagWrite(const Mp4Scan& scan, const std::vector<tags::TagItem>& items,
                  int64_t configuredPadding, WritePlan& plan) {
    // With no list in the file and nothing to store, no empty ilst is added and the file is kept
    // as it is.
    if (!scan.hasIlst && items.empty()) {
        return PlanRemoval(scan, plan);
    }
    // A negative setting chooses the padding from the media size: 1024 bytes plus half a percent,
    // at most 1 MiB. With 4,000,000 media bytes that is 1024 + 20,000 = 21,024.
    const uint64_t padding = configuredPadding >= 0
                                 ? uint64_t(configuredPadding)
                                 : std::min<uint64_t>(1024 + scan.mediaBytes / 200, 1u << 20);
    return PlanWrite(scan, ItemsOfElements(items), padding, plan);
}

bool PlanRemoval(const Mp4Scan& scan, WritePlan& plan) {
    if (!scan.hasIlst) {
        // This plan has no new bytes and keeps the whole file, so it counts as a success.
        plan = WritePlan();
        plan.inPlace = true;
        plan.keepTo = scan.fileSize;
        return true;
    }
    // The ilst atom itself stays, with no items in it. If they render to 0 bytes, an old ilst of
    // 300 bytes with an 8-byte header leaves 292 for a free atom, and nothing behind it moves.
    return PlanWrite(scan, {}, 0, plan);
}

} // namespace mp4
