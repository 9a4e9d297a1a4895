/*
 * Checks reading, writing and removing the tags of MP4 files that are built in memory. Most tests
 * follow one path: build a file, scan it, have a WritePlan made from the scan, apply the plan to
 * the old bytes and scan the result again. Two things are then compared: the items read back, and
 * the bytes the chunk table points at, which show whether the offsets followed the media data when
 * moov changed its size. The overflow test stops at the plan, since its file of about 4 GiB is
 * simulated by a byte source and not held in memory.
 */
#include "mp4/mp4_bytes.h"

#include <gtest/gtest.h>

using namespace mp4test;
using tags::TagItem;

namespace {

const Bytes titleItem = TextItem("\xA9nam", "Old title");
// The literal is split because a hex escape takes in every hex digit that follows: the A of "ART"
// would become part of \xA9. "\xA9nam" needs no split, as n is no hex digit.
const Bytes artistItem = TextItem("\xA9"
                                  "ART",
                                  "Old artist");

// Takes the layout by value, since its udta is replaced; whatever the caller had put there is
// lost. freeAfterIlst is the size of the whole free atom, its 8 header bytes included, and 0
// leaves the atom out.
Bytes Tagged(Layout layout, std::size_t freeAfterIlst = 0) {
    layout.udta = SampleUdta({titleItem, artistItem}, freeAfterIlst);
    return File(layout);
}

std::vector<TagItem> Elements(const Bytes& file) {
    return Scan(file).items;
}

// Scans the file afresh, merges the given items into the ones found, and applies the resulting
// plan to the same bytes. Items under names that are not given therefore stay. The plan is handed
// back so that a test can also look at how the write was done.
Bytes Write(const Bytes& file, const std::vector<TagItem>& items, WritePlan& plan,
            int64_t padding = -1) {
    const mp4::Mp4Scan scan = Scan(file);
    // A plan that is refused is reported here but does not end the test: Apply still runs, so
    // further failures may follow from this one.
    EXPECT_TRUE(mp4::PlanTagWrite(scan, mp4::MergeItems(scan.items, items), padding, plan));
    return Apply(file, plan);
}

Bytes Remove(const Bytes& file, WritePlan& plan) {
    EXPECT_TRUE(mp4::PlanRemoval(Scan(file), plan));
    return Apply(file, plan);
}

// The elements as read, name and value, for comparing.
std::vector<std::string> Names(const std::vector<TagItem>& items) {
    std::vector<std::string> out;
    for (const TagItem& item : items) {
        // Only name and value go into the text; a difference in the item's third member would not
        // show in a comparison.
        out.push_back(item.name + "=" + item.value);
    }
    return out;
}

TEST(Mp4File, RefusesFilesItCannotWriteSafely) {
    Layout plain;
    // The sound file that several of the cases below damage in one place each, so that a refusal
    // can be traced to that one change.
    const Bytes good = Tagged(plain);
    // Ten header bytes, the last of them giving a body of 10, then that body; the MP4 file behind
    // it is whole.
    Bytes id3 = B("ID3") + Bytes{4, 0, 0, 0, 0, 0, 10} + Bytes(10, 0) + good;
    const Bytes sizePastFile(good.begin(), good.end() - 1); // mdat ends past the file
    Bytes sizeBelowHeader = good;
    // Byte 3 is the low byte of ftyp's size, which is 24 here. A size of 4 would end the atom
    // inside its own 8-byte header.
    sizeBelowHeader[3] = 4;
    Layout video;
    // The tables and the media stay those of the sound file; just the handler differs.
    video.handler = "vide";
    Layout fragmented;
    fragmented.afterMoov = Atom("moof", FullAtom("mfhd", BigEndian32(1)));
    Layout withMvex; // moov announcing fragments
    // File() puts udta into moov as it stands, so this slot serves to make mvex a direct child of
    // moov.
    withMvex.udta = Atom("mvex", FullAtom("trex", Bytes(20, 0)));
    Layout twoMoov;
    twoMoov.afterMoov = Atom("moov", FullAtom("mvhd", Bytes(96, 0)));
    Layout longChunks; // the last chunk's sample runs one byte past the media data
    // Chunks stay 100 bytes apart but claim 101. The last one starts at 300 and would end at 401,
    // while the media has 400 bytes.
    longChunks.chunkLength = chunkSize + 1;
    const Bytes chunkPastMedia = File(longChunks);
    Bytes offsetPastFile = good;
    {
        // Find gives the position of the type. After it come 4 bytes of version and flags and 4 of
        // the count, so the first offset is at + 12 and the count itself at + 8.
        auto at = Find(offsetPastFile, "stco");
        const Bytes far = BigEndian32(0x7FFFFFF0);
        std::copy(far.begin(), far.end(), at + 12);
    }
    Bytes countLies = good;
    {
        auto at = Find(countLies, "stco");
        // The table still holds four entries, so reading 1000 of them would run far past the end
        // of the atom.
        const Bytes many = BigEndian32(1000);
        std::copy(many.begin(), many.end(), at + 8);
    }
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"an ID3v2 tag in front", id3},
        {"an atom past the end", sizePastFile},
        {"an atom smaller than its header", sizeBelowHeader},
        {"no sound track", File(video)},
        {"a fragment", File(fragmented)},
        {"moov announcing fragments", File(withMvex)},
        {"two moov atoms", File(twoMoov)},
        {"no moov", Atom("ftyp", B("M4A ")) + Atom("mdat", Media())},
        {"a sample past the media data", chunkPastMedia},
        {"a chunk past the file", offsetPastFile},
        {"a chunk table whose count lies", countLies},
        {"bytes that are no atoms", B("not an mp4 file at all, only text")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scan(c.file, false);
    }
    // The undamaged file has to pass, or the refusals above would prove nothing about the damage.
    Scan(good, true);
}

TEST(Mp4File, ReadsSizesOfEveryForm) {
    // A 64-bit mdat size, an mdat running to the end, and chunks spread over two mdat atoms.
    const Bytes ftyp = Atom("ftyp", B("M4A ") + BigEndian32(0));
    const Bytes media = Media();
    const Bytes udta = SampleUdta({titleItem});
    // moov has to hold offsets that depend on its own size. Since a 32-bit table is equally long
    // whatever it holds, moovAt(0) gives the size first and a second call puts in the real start.
    auto moovAt = [&](uint64_t start) {
        return Atom("moov", FullAtom("mvhd", Bytes(96, 0)) + Track(start) + udta);
    };
    const std::size_t moovSize = moovAt(0).size();
    // A 32-bit size of 1 means that the real size follows the type as 64 bits. The header is then
    // 16 bytes long, so the media starts 16 bytes after moov and the size counts media.size() +
    // 16.
    const Bytes wide = ftyp + moovAt(ftyp.size() + moovSize + 16) + BigEndian32(1) + B("mdat") +
                       BigEndian64(media.size() + 16) + media;
    // A size of 0 lets the atom run to the end of the file; its header is the usual 8 bytes.
    const Bytes toEnd =
        ftyp + moovAt(ftyp.size() + moovSize + 8) + BigEndian32(0) + B("mdat") + media;
    for (const Bytes* file : {&wide, &toEnd}) {
        const mp4::Mp4Scan scan = Scan(*file);
        EXPECT_EQ(Names(scan.items), std::vector<std::string>{"TITLE=Old title"});
        const mp4::FileNumbers n = mp4::NumbersOf(scan);
        // These come from the track's own atoms: mdhd counts 88200 units at 44100 per second,
        // which makes 2000 ms, and channels and bits stand in the mp4a entry.
        EXPECT_EQ(n.sampleRate, 44100);
        EXPECT_EQ(n.channels, 2);
        EXPECT_EQ(n.durationMs, 2000);
        EXPECT_EQ(n.bitsPerSample, 16);
        // 400 bytes are 3200 bits over 2000 ms, and the integer division leaves 1.
        EXPECT_EQ(n.bitrateKbps, int32_t(chunkCount * chunkSize * 8 / 2000));
        WritePlan plan;
        // There is no free space in these files, so 3000 more bytes make moov grow and push the
        // media back. The chunks read the same afterwards only if each offset was moved along.
        const Bytes written = Write(*file, {{"ARTIST", std::string(3000, 'a'), {}}}, plan);
        EXPECT_EQ(Chunks(written), MediaChunks());
    }
    // The first two chunks in one mdat, the last two in another after a free atom.
    const Bytes half(media.begin(), media.begin() + 2 * chunkSize);
    const Bytes rest(media.begin() + 2 * chunkSize, media.end());
    // moovAt(0) has the right size but offsets that count from 0; the block below writes the real
    // ones over them.
    const Bytes split = ftyp + moovAt(0) + Atom("mdat", half) + Free(20) + Atom("mdat", rest);
    Bytes fixed = split;
    {
        auto at = Find(fixed, "stco");
        const uint64_t first = ftyp.size() + moovSize + 8;
        const uint64_t second = first + half.size() + 20 + 8;
        for (std::size_t i = 0; i < chunkCount; ++i) {
            // Chunk 2 has to land on the start of the second mdat's media. As i * chunkSize
            // already counts the 200 bytes of the first half, these are taken off again: second -
            // 200 + 200 = second.
            const Bytes o =
                BigEndian32(uint32_t((i < 2 ? first : second - 2 * chunkSize) + i * chunkSize));
            std::copy(o.begin(), o.end(), at + 12 + std::ptrdiff_t(i * 4));
        }
    }
    EXPECT_EQ(Chunks(fixed), MediaChunks());
    WritePlan plan;
    EXPECT_EQ(Chunks(Write(fixed, {{"ARTIST", std::string(3000, 'a'), {}}}, plan)), MediaChunks());
}

// The new ilst goes where the old one was when it fits it and the free space right after it,
// at whichever level that space is; the media data does not move.
TEST(Mp4File, WritesInPlaceIntoFreeSpaceAfterTheIlst) {
    const Bytes freeInMeta = SampleUdta({titleItem}, 600);
    const Bytes freeAfterMeta = Atom("udta", Meta(Ilst({titleItem})) + Free(600));
    const Bytes ilstOnly = SampleUdta({titleItem});
    // Here the ilst has a 16-byte header. At a growth of 600 nothing may be left over, so the new
    // ilst has to take those 16 bytes too; an 8-byte header would leave 8 bytes behind.
    const Bytes wideIlst =
        Atom("udta", Meta(BigEndian32(1) + B("ilst") + BigEndian64(16 + titleItem.size()) +
                          titleItem + Free(600)));
    const struct {
        const char* what;
        bool moovFirst;
        Bytes udta;
        Bytes afterMoov;
    } cases[] = {
        {"free inside meta, moov first", true, freeInMeta, {}},
        {"free after meta, moov first", true, freeAfterMeta, {}},
        {"free after moov, moov first", true, ilstOnly, Free(600)},
        {"free inside meta, moov last", false, freeInMeta, {}},
        {"an ilst with a 64-bit size", true, wideIlst, {}},
        {"free after moov, then more", false, ilstOnly,
         Free(600) + Atom("uuid", B("0123456789abcdefxyz"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.moovFirst = c.moovFirst;
        layout.udta = c.udta;
        layout.afterMoov = c.afterMoov;
        const Bytes file = File(layout);
        // Larger by 300 bytes, the free space shrinks; by 600, nothing of it is left.
        for (std::size_t grow : {std::size_t(300), std::size_t(600)}) {
            WritePlan plan;
            // "Old title" has 9 characters, so grow is exactly the number of bytes by which the
            // ilst gets larger.
            const std::string title(9 + grow, 't');
            const Bytes written = Write(file, {{"TITLE", title, {}}}, plan);
            EXPECT_TRUE(plan.inPlace);
            EXPECT_EQ(written.size(), file.size());
            EXPECT_EQ(Names(Elements(written)), std::vector<std::string>{"TITLE=" + title});
            EXPECT_EQ(Chunks(written), MediaChunks());
            if (c.moovFirst) {
                // Everything up to the end of the old file belongs to the range the plan keeps.
                EXPECT_EQ(plan.keepTo, file.size()); // the media data is not written
            }
            EXPECT_EQ(Contains(written, "free"), grow == 300);
        }
    }
}

TEST(Mp4File, RewritesMoovWhenTheTagsDoNotFit) {
    for (bool moovFirst : {true, false}) {
        SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
        Layout layout;
        layout.moovFirst = moovFirst;
        // The 16 bytes of free space are chosen for the growth of 11 below: it would fit, but 16 -
        // 11 leaves 5 bytes, too few for the 8-byte header of a free atom.
        const Bytes file = Tagged(layout, 16);
        // Five bytes more than the free space: no free atom of 3 bytes can be left.
        for (std::size_t grow : {std::size_t(5 + 16), std::size_t(4000), std::size_t(11)}) {
            WritePlan plan;
            const std::string title(9 + grow, 't');
            const Bytes written = Write(file, {{"TITLE", title, {}}}, plan, 0);
            // ARTIST was not given and stays; the replaced TITLE moves behind it, so a merge
            // changes the order.
            EXPECT_EQ(Names(Elements(written)),
                      (std::vector<std::string>{"ARTIST=Old artist", "TITLE=" + title}));
            EXPECT_EQ(Chunks(written), MediaChunks());
            // moov at the end grows where it is; in front, what follows it is written anew.
            EXPECT_EQ(plan.inPlace, !moovFirst);
        }
        // With padding configured, the free space after the new ilst is that padding.
        WritePlan plan;
        const Bytes padded = Write(file, {{"TITLE", std::string(100, 'x'), {}}}, plan, 1000);
        // The title grows by 100 - 9 = 91 bytes, the old 16 bytes of free space are used up and a
        // free atom of 1000 bytes in all is added: 1075 more than before.
        EXPECT_EQ(padded.size(), file.size() + 100 - 9 - 16 + 1000);
    }
}

// A 32-bit chunk table whose entries would pass 4 GiB once moov grows becomes a 64-bit one.
class SparseSource : public tags::ByteSource {
public:
    // Stands for a file that starts with head and holds zeros from there up to size, so that a
    // size near 4 GiB costs no memory.
    SparseSource(const Bytes& head, uint64_t size) : head_(head), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t position, void* buffer, std::size_t count) override {
        // position is compared first, so size_ - position cannot wrap below zero; adding position
        // and count instead could overflow.
        if (position > size_ || count > size_ - position) {
            return false;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = position + i < head_.size() ? head_[std::size_t(position + i)] : 0;
        }
        return true;
    }

private:
    Bytes head_;
    uint64_t size_;
};

TEST(Mp4File, ChunkTablesThatWouldOverflowBecome64Bit) {
    // ftyp, moov, then an mdat of almost 4 GiB whose last chunk sits 200 bytes below the limit.
    const Bytes ftyp = Atom("ftyp", B("M4A ") + BigEndian32(0));
    const uint64_t mediaSize = 0xFFFFFF00u;
    const Bytes udta = SampleUdta({titleItem});
    Bytes moov = Atom("moov", FullAtom("mvhd", Bytes(96, 0)) + Track(0) + udta);
    auto at = Find(moov, "stco");
    // With the 100 taken off below, the last entry is 0xFFFFFF00 - 100 = 0xFFFFFE9C. That still
    // fits 32 bits, but is just 356 bytes short of 4 GiB.
    const uint64_t firstChunk = 0xFFFFFF00u - 3 * chunkSize;
    for (std::size_t i = 0; i < chunkCount; ++i) {
        const Bytes o = BigEndian32(uint32_t(firstChunk + i * chunkSize - 100));
        std::copy(o.begin(), o.end(), at + 12 + std::ptrdiff_t(i * 4));
    }
    const Bytes head = ftyp + moov + BigEndian32(1) + B("mdat") + BigEndian64(mediaSize + 16);
    SparseSource source(head, head.size() + mediaSize);
    mp4::Mp4Scan scan;
    ASSERT_TRUE(mp4::ScanMp4(source, scan));
    WritePlan plan;
    // The title grows by 491 bytes, which alone carries the last entry past the 32-bit limit. No
    // merge is needed, as TITLE is the one item the file has.
    ASSERT_TRUE(mp4::PlanTagWrite(scan, {{"TITLE", std::string(500, 'x'), {}}}, 0, plan));
    EXPECT_FALSE(plan.inPlace);
    EXPECT_EQ(plan.keepFrom, ftyp.size() + moov.size());
    // plan.head holds what is written in front of the kept bytes: here ftyp, unchanged in size,
    // and the new moov.
    Bytes newMoov(plan.head.begin() + std::ptrdiff_t(ftyp.size()), plan.head.end());
    auto table = Find(newMoov, "co64");
    // Fatal, because the loop below reads behind table and must not start from the end of the
    // vector.
    ASSERT_NE(table, newMoov.end());
    EXPECT_FALSE(Contains(newMoov, "stco"));
    // The media moves by all that moov grows, which includes what the wider table itself adds: 4
    // more bytes for each of four entries. Offsets moved by the growth of the tags alone would be
    // 16 too small.
    const int64_t delta = int64_t(newMoov.size()) - int64_t(moov.size());
    for (std::size_t i = 0; i < chunkCount; ++i) {
        EXPECT_EQ(mp4::ReadBigEndian64(&*(table + 12 + std::ptrdiff_t(i * 8))),
                  firstChunk + i * chunkSize - 100 + uint64_t(delta));
    }
}

TEST(Mp4File, RemovalLeavesEveryOtherAtomAndNoByteOfTheTags) {
    const Bytes chapters = Atom("chpl", Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0} + B("chapter one"));
    const Bytes location = Atom("\xA9xyz", B("+12.34+056.78/"));
    const Bytes inMeta =
        Atom("ID32", B("id3 in meta")) + Atom("xml ", B("<xml/>")) + Atom("name", B("meta name"));
    const Bytes oldFree = Free(300, 'T'); // free space that held older tags
    const Bytes cover = Atom("covr", Data(13, Bytes{0xFF, 0xD8, 0xFF} + B("jpeg bytes")));
    for (bool moovFirst : {true, false}) {
        SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
        Layout layout;
        // Both orders count: with moov in front, a removal that changed the size of moov would
        // shift the media.
        layout.moovFirst = moovFirst;
        // User data ended by a 32-bit zero, as QuickTime writes it.
        layout.udta = Atom("udta", chapters + Meta(Ilst({titleItem, cover}) + oldFree + inMeta) +
                                       location + Bytes(4, 0));
        const Bytes file = File(layout);
        WritePlan plan;
        const Bytes removed = Remove(file, plan);
        EXPECT_TRUE(plan.inPlace);
        EXPECT_EQ(removed.size(), file.size());
        const mp4::Mp4Scan scan = Scan(removed);
        EXPECT_TRUE(scan.items.empty());
        // An emptied ilst stays in the file, with the freed space behind it for a later write.
        EXPECT_TRUE(scan.hasIlst);
        for (const Bytes* kept : {&chapters, &location, &inMeta}) {
            EXPECT_NE(std::search(removed.begin(), removed.end(), kept->begin(), kept->end()),
                      removed.end());
        }
        // The run of T comes from the old free atom, so free space next to the tags has to be
        // cleared as well, not just the ilst.
        for (const char* old : {"Old title", "jpeg bytes", "TTTTTTTT"}) {
            EXPECT_FALSE(Contains(removed, old)) << old;
        }
        EXPECT_EQ(Chunks(removed), MediaChunks());
        // Written back, the tags fit the space the removal left.
        const Bytes back = Write(removed, Elements(file), plan);
        EXPECT_TRUE(plan.inPlace);
        EXPECT_EQ(Names(Elements(back)), Names(Elements(file)));
    }
    // A file without ilst is left as it is.
    Layout bare;
    const Bytes untagged = File(bare);
    WritePlan plan;
    // PlanRemoval also has to succeed here, since Remove expects it to; its plan then changes
    // nothing.
    EXPECT_EQ(Remove(untagged, plan), untagged);
}

TEST(Mp4File, ItemsThatLieRefuseTheUpdateButNotTheRemoval) {
    // The outer atom is right, but its data child claims 200 bytes where 17 are present.
    const Bytes longData =
        Atom("\xA9nam", BigEndian32(200) + B("data") + BigEndian32(1) + BigEndian32(0) + B("x"));
    // Twelve bytes cover the header and the type; the 4 bytes that come before a value are
    // missing.
    const Bytes shortData = Atom("\xA9nam", BigEndian32(12) + B("data") + BigEndian32(1));
    const Bytes strangeChild = Atom("\xA9nam", Atom("abcd", B("x")) + Data(1, B("t")));
    const Bytes freeformWithoutName =
        Atom("----", FullAtom("mean", B("com.apple.iTunes")) + Data(1, B("v")));
    const Bytes itemPastIlst = BigEndian32(500) +
                               B("\xA9"
                                 "ART") +
                               Data(1, B("a"));
    for (const Bytes* bad :
         {&longData, &shortData, &strangeChild, &freeformWithoutName, &itemPastIlst}) {
        Layout layout;
        // The good artist item comes first, so one bad item behind it is enough to make the tags
        // as a whole unreadable. Being last, the item of claimed size 500 also reaches past the
        // end of the ilst.
        layout.udta = Atom("udta", Meta(Atom("ilst", artistItem + *bad)));
        const Bytes file = File(layout);
        const mp4::Mp4Scan scan = Scan(file);
        EXPECT_FALSE(scan.tagsReadable);
        WritePlan plan;
        const Bytes removed = Remove(file, plan);
        const mp4::Mp4Scan after = Scan(removed);
        // Removal has to replace the ilst as a whole, without relying on the sizes inside it; what
        // is left can be read again.
        EXPECT_TRUE(after.tagsReadable);
        EXPECT_TRUE(after.items.empty());
        EXPECT_FALSE(Contains(removed, "Old artist"));
    }
}

TEST(Mp4File, AddsUserDataWhereThereIsNone) {
    for (bool moovFirst : {true, false}) {
        Layout layout;
        layout.moovFirst = moovFirst;
        const Bytes bare = File(layout);
        WritePlan plan;
        const std::vector<TagItem> tags = {{"TITLE", "New", {}}, {"TRACK", "2/9", {}}};
        const Bytes written = Write(bare, tags, plan);
        EXPECT_EQ(Names(Elements(written)), Names(tags));
        EXPECT_EQ(Chunks(written), MediaChunks());
        // The bare file has no meta atom, so this handler text can only come from the one the
        // write created.
        EXPECT_TRUE(Contains(written, "mdirappl"));
        // Nothing to write into a file without tags changes nothing.
        EXPECT_EQ(Write(bare, {}, plan), bare);
    }
}

} // namespace
