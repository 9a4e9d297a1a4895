#include "reference_codecs/tags/trailing_tags.h"

#include "reference_codecs/tags/apev2.h"
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/lyrics3.h"
#include "reference_codecs/tags/tag_precedence.h"

#include <cstring>

namespace tags {

namespace {
// Beyond what an ID3v2 tag can measure, a trailing tag is not read into memory.
constexpr uint64_t maxTrailingTag = uint64_t(1) << 28;

// Whether block, the 128 bytes before end, is an ID3v1 tag. False on a read failure.
bool IsId3v1Tag(ByteSource& source, uint64_t bodyStart, uint64_t end, const uint8_t* block,
                bool& isId3v1) {
    isId3v1 = false;
    if (std::memcmp(block, "TAG", 3) != 0) {
        return true;
    }
    // The "TAG" in the middle of an APE header's or footer's "APETAGEX" is none, even where that
    // APE tag does not measure (a damaged footer, kept as audio): taking it would cut 128 bytes
    // out of what a removal keeps, and an update would write over them.
    if (std::memcmp(block + 3, "EX", 2) == 0 && end - bodyStart >= id3v1Size + 3) {
        uint8_t before[3];
        if (!source.Read(end - id3v1Size - 3, before, 3)) {
            return false;
        }
        if (std::memcmp(before, "APE", 3) == 0) {
            return true;
        }
    }
    // An APE tag ending here that reaches over these bytes owns them.
    uint64_t apeSize = 0;
    if (std::memcmp(block + id3v1Size - apeFooterSize, "APETAGEX", 8) == 0 &&
        !MeasureApe(source, bodyStart, end, apeSize)) {
        return false;
    }
    isId3v1 = apeSize < id3v1Size;
    return true;
}
} // namespace

bool FindTrailingTags(ByteSource& source, uint64_t bodyStart, TrailingTags& tags) {
    tags = TrailingTags();
    uint64_t end = source.Size();
    // The first tag of a kind found (the outermost) is the one read; one more of that kind
    // below it is only passed over.
    auto take = [&](bool& has, uint64_t& at, uint64_t& size, uint64_t found) {
        tags.repeatedKind = tags.repeatedKind || has;
        if (!has) {
            has = true;
            at = end - found;
            size = found;
        }
        end -= found;
    };
    // ID3v1 is taken once (an update writes one back in its place), the others as often as
    // they come. A pass that finds none of them ends the search.
    for (;;) {
        const uint64_t room = end > bodyStart ? end - bodyStart : 0;
        uint8_t block[id3v1Size];
        if (!tags.hasId3v1 && room >= id3v1Size) {
            if (!source.Read(end - id3v1Size, block, id3v1Size)) {
                return false;
            }
            bool isId3v1 = false;
            if (!IsId3v1Tag(source, bodyStart, end, block, isId3v1)) {
                return false;
            }
            if (isId3v1) {
                std::memcpy(tags.id3v1.data(), block, id3v1Size);
                tags.hasId3v1 = true;
                tags.id3v1At = end - id3v1Size;
                end = tags.id3v1At;
                continue;
            }
        }
        uint64_t size = 0;
        if (!MeasureApe(source, bodyStart, end, size)) {
            return false;
        }
        if (size != 0) {
            take(tags.hasApe, tags.apeAt, tags.apeSize, size);
            continue;
        }
        if (!MeasureLyrics3(source, bodyStart, end, size)) {
            return false;
        }
        if (size != 0) {
            take(tags.hasLyrics3, tags.lyrics3At, tags.lyrics3Size, size);
            continue;
        }
        if (room >= 20) {
            if (!source.Read(end - 10, block, 10)) {
                return false;
            }
            if (std::memcmp(block, "3DI", 3) == 0) {
                block[0] = 'I';
                block[1] = 'D';
                block[2] = '3';
                const uint32_t total = MeasureId3v2(block);
                if (total != 0 && total <= room) {
                    take(tags.hasAppendedId3v2, tags.appendedAt, tags.appendedSize, total);
                    continue;
                }
            }
        }
        break;
    }
    tags.bodyEnd = end;
    return true;
}

bool ReadTrailingItems(ByteSource& source, const TrailingTags& t, std::vector<TagItem>& items) {
    bool readable = !t.repeatedKind;
    if (t.hasAppendedId3v2 &&
        !ReadId3v2Items(source, t.appendedAt, uint32_t(t.appendedSize), items)) {
        readable = false;
    }
    using Reader = bool (*)(const uint8_t*, std::size_t, std::vector<TagItem>&);
    const struct {
        bool present;
        uint64_t at, size;
        Reader read;
    } poorer[] = {
        {t.hasApe, t.apeAt, t.apeSize, ReadApeItems},
        {t.hasLyrics3, t.lyrics3At, t.lyrics3Size, ReadLyrics3Items},
    };
    for (const auto& tag : poorer) {
        if (!tag.present) {
            continue;
        }
        std::vector<TagItem> fallback;
        const std::vector<uint8_t> bytes = tag.size <= maxTrailingTag
                                               ? ReadBytes(source, tag.at, std::size_t(tag.size))
                                               : std::vector<uint8_t>();
        if (bytes.empty() || !tag.read(bytes.data(), bytes.size(), fallback)) {
            readable = false;
        }
        AddMissingItems(fallback, items);
    }
    return readable;
}

} // namespace tags
