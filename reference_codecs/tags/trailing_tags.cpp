#include "reference_codecs/tags/trailing_tags.h"

#include "reference_codecs/tags/apev2.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/id3v2_tag.h"
#include "reference_codecs/tags/lyrics3.h"

#include <cstring>

namespace tags {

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
            if (std::memcmp(block, "TAG", 3) == 0) {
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

} // namespace tags
