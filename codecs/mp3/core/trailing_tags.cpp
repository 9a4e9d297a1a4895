#include "codecs/mp3/core/trailing_tags.h"

#include "codecs/mp3/core/id3v1.h"
#include "codecs/mp3/core/id3v2_tag.h"

#include <cstring>

namespace mp3 {

bool FindTrailingTags(ByteSource& source, uint64_t bodyStart, TrailingTags& tags) {
    tags = TrailingTags();
    uint64_t end = source.Size();
    for (;;) {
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
        if (!tags.hasApe && room >= 32) {
            if (!source.Read(end - 32, block, 32)) {
                return false;
            }
            if (std::memcmp(block, "APETAGEX", 8) == 0) {
                const uint32_t size = ReadLittleEndian32(block + 12); // footer and items
                const bool header = ReadLittleEndian32(block + 20) & 0x80000000u;
                const uint64_t total = uint64_t(size) + (header ? 32 : 0);
                if (size >= 32 && total <= room) {
                    tags.hasApe = true;
                    tags.apeAt = end - total;
                    tags.apeSize = total;
                    end = tags.apeAt;
                    continue;
                }
            }
        }
        if (!tags.hasAppendedId3v2 && room >= 20) {
            if (!source.Read(end - 10, block, 10)) {
                return false;
            }
            if (std::memcmp(block, "3DI", 3) == 0) {
                block[0] = 'I';
                block[1] = 'D';
                block[2] = '3';
                const uint32_t total = MeasureId3v2(block);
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
