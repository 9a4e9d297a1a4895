/*
 * Peels known tags off the end of an MP3 file, one per pass, leaving the body between bodyStart
 * and bodyEnd. Each hit moves end to the tag's first byte and restarts the tests, so the kinds may
 * be stacked in different orders. On false a read failed: tags may hold earlier hits, but bodyEnd
 * has not been set.
 */
#include "codecs/mp3/core/trailing_tags.h"

#include "codecs/mp3/core/apev2.h"
#include "codecs/mp3/core/id3v1.h"
#include "codecs/mp3/core/id3v2_tag.h"
#include "codecs/mp3/core/lyrics3.h"

#include <cstring>

namespace mp3 {

bool FindTrailingTags(ByteSource& source, uint64_t bodyStart, TrailingTags& tags) {
    tags = TrailingTags();
    uint64_t end = source.Size();
    // Each kind is taken once; a pass that finds none of them ends the search.
    for (;;) {
        // Zero once end has reached bodyStart, so the subtraction cannot wrap. With bodyStart 1000
        // and end 5000, room is 4000.
        const uint64_t room = end > bodyStart ? end - bodyStart : 0;
        uint8_t block[kId3v1Size];
        if (!tags.hasId3v1 && room >= kId3v1Size) {
            if (!source.Read(end - kId3v1Size, block, kId3v1Size)) {
                return false;
            }
            if (std::memcmp(block, "TAG", 3) == 0) {
                tags.hasId3v1 = true;
                tags.id3v1At = end - kId3v1Size;
                end = tags.id3v1At;
                continue;
            }
        }
        uint64_t size = 0;
        if (!tags.hasApe) {
            if (!MeasureApe(source, bodyStart, end, size)) {
                return false;
            }
            // Size 0 only means that no such tag ends here; a false return above is a failure and
            // stops the search.
            if (size != 0) {
                tags.hasApe = true;
                tags.apeAt = end - size;
                tags.apeSize = size;
                end = tags.apeAt;
                continue;
            }
        }
        if (!tags.hasLyrics3) {
            if (!MeasureLyrics3(source, bodyStart, end, size)) {
                return false;
            }
            if (size != 0) {
                tags.hasLyrics3 = true;
                tags.lyrics3At = end - size;
                tags.lyrics3Size = size;
                end = tags.lyrics3At;
                continue;
            }
        }
        // An appended tag has at least a ten-byte header and a ten-byte footer.
        if (!tags.hasAppendedId3v2 && room >= 20) {
            if (!source.Read(end - 10, block, 10)) {
                return false;
            }
            if (std::memcmp(block, "3DI", 3) == 0) {
                // The footer repeats the header under a reversed mark, so restoring "ID3" lets
                // MeasureId3v2 read it as a header.
                block[0] = 'I';
                block[1] = 'D';
                block[2] = '3';
                const uint32_t total = MeasureId3v2(block);
                // A total larger than room would put the tag's start before bodyStart.
                if (total != 0 && total <= room) {
                    tags.hasAppendedId3v2 = true;
                    tags.appendedAt = end - total;
                    tags.appendedSize = total;
                    end = tags.appendedAt;
                    continue;
                }
            }
        }
        break;
    }
    tags.bodyEnd = end;
    return true;
}

} // namespace mp3
