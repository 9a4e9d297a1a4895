#include "reference_codecs/flac/core/flac_file.h"

#include <iterator>

#include "reference_codecs/tags/comment_naming.h"
#include "reference_codecs/tags/frames_to_items.h"
#include "reference_codecs/tags/id3v1.h"
#include "reference_codecs/tags/tag_precedence.h"
#include "reference_codecs/tags/trailing_tags.h"

namespace flac {

namespace {

// The vendor string of a comment block we create; one the file had is kept.
const char vendorText[] = "swxtag";

bool IsTagBlock(uint8_t type) {
    return type == VorbisComment || type == Picture;
}

bool ReadBlocks(tags::ByteSource& source, FlacScan& scan, ScanDepth depth) {
    uint8_t marker[4];
    if (!source.Read(scan.metadataStart, marker, sizeof marker) ||
        std::string(marker, marker + 4) != "fLaC") {
        return false;
    }
    uint64_t at = scan.metadataStart + 4;
    for (bool last = false; !last;) {
        uint8_t header[blockHeaderSize];
        if (!source.Read(at, header, sizeof header)) {
            return false; // the last block was never flagged, or the file ends in a header
        }
        last = (header[0] & 0x80) != 0;
        const uint8_t type = header[0] & 0x7F;
        const uint32_t length = tags::ReadBigEndian24(header + 1);
        at += blockHeaderSize;
        if (type == InvalidBlock || length > scan.fileSize - at ||
            (scan.blocks.empty() && type != StreamInfo) ||
            (!scan.blocks.empty() && type == StreamInfo)) {
            return false;
        }
        if (type != Padding) {
            MetadataBlock block;
            block.type = type;
            // A removal drops the pictures unread: they are most of the metadata's bytes.
            if (!(type == Picture && depth == ScanDepth::removal)) {
                block.body = tags::ReadBytes(source, at, length);
                if (block.body.size() != length) {
                    return false;
                }
            }
            scan.blocks.push_back(std::move(block));
        }
        at += length;
    }
    scan.audioStart = at;
    return ParseStreamInfo(scan.blocks.front().body, scan.info);
}

// The elements as a read gives them back once they are written: what GetTags hands out is what
// the tag job keeps (foreign names become fields, a joined number its parts, and elements that
// have no field go).
std::vector<tags::TagItem> ElementsAsWritten(const FlacScan& scan,
                                             const std::vector<tags::TagItem>& items) {
    std::vector<tags::TagItem> written = tags::ItemsFromFields(tags::FieldsFromItems(items));
    for (tags::PictureBlock& picture : tags::PicturesToWrite(items, scan.pictures)) {
        tags::AppendPictureItems(std::move(picture), written);
    }
    return written;
}

// The comments and pictures of the blocks, in block order; for a removal, only whether there are
// comments and their vendor string.
void ReadTagBlocks(FlacScan& scan, ScanDepth depth) {
    std::vector<tags::TagItem> pictures;
    for (const MetadataBlock& block : scan.blocks) {
        if (block.type == VorbisComment) {
            tags::VorbisComments comments;
            if (!tags::ParseVorbisComments(block.body.data(), block.body.size(), comments)) {
                scan.tagsReadable = false;
                continue;
            }
            if (!scan.hasComments) {
                scan.vendor = comments.vendor;
            }
            scan.hasComments = true;
            if (depth == ScanDepth::removal) {
                continue;
            }
            std::vector<tags::TagItem> items = tags::ItemsFromFields(comments.fields);
            scan.items.insert(scan.items.end(), std::make_move_iterator(items.begin()),
                              std::make_move_iterator(items.end()));
        } else if (block.type == Picture && depth == ScanDepth::tags) {
            tags::PictureBlock picture;
            if (!tags::ParsePicture(block.body.data(), block.body.size(), picture)) {
                scan.tagsReadable = false;
                continue;
            }
            tags::AppendPictureItems(picture, pictures);
            scan.pictures.push_back(std::move(picture));
        }
    }
    scan.items.insert(scan.items.end(), std::make_move_iterator(pictures.begin()),
                      std::make_move_iterator(pictures.end()));
}

// True when the 128 bytes after "TAG" read like an ID3v1 tag: text fields without control
// characters, ended (if at all) by zeros or spaces. The last bytes of the audio start with "TAG"
// about once in 16 million files; they must not be cut off as a tag.
bool PlausibleId3v1(const uint8_t* tag) {
    const bool v11 = tag[125] == 0;
    const struct {
        int at, size;
    } fields[] = {{3, 30}, {33, 30}, {63, 30}, {93, 4}, {97, v11 ? 28 : 30}};
    for (const auto& field : fields) {
        bool ended = false;
        for (int i = field.at; i < field.at + field.size; ++i) {
            const uint8_t b = tag[i];
            if ((b != 0 && b < 0x20) || (ended && b != 0 && b != ' ')) {
                return false;
            }
            ended = ended || b == 0;
        }
    }
    return true;
}

// Appends padding blocks that take exactly bytes, headers included (0 or at least 4).
void AppendPadding(uint64_t bytes, std::vector<MetadataBlock>& blocks) {
    while (bytes >= blockHeaderSize) {
        uint64_t body = bytes - blockHeaderSize;
        if (body > maxBlockLength) {
            // What is left after this block must again hold a header.
            body = bytes - blockHeaderSize - maxBlockLength < blockHeaderSize
                       ? maxBlockLength - blockHeaderSize
                       : maxBlockLength;
        }
        MetadataBlock padding;
        padding.type = Padding;
        padding.body.assign(std::size_t(body), 0);
        blocks.push_back(std::move(padding));
        bytes -= blockHeaderSize + body;
    }
}

// STREAMINFO and the blocks that are no tags, in file order.
std::vector<MetadataBlock> KeptBlocks(const FlacScan& scan) {
    std::vector<MetadataBlock> blocks;
    for (const MetadataBlock& block : scan.blocks) {
        if (!IsTagBlock(block.type)) {
            blocks.push_back(block);
        }
    }
    return blocks;
}

MetadataBlock CommentBlock(const std::string& vendor, std::vector<std::string> fields) {
    MetadataBlock block;
    block.type = VorbisComment;
    block.body = tags::RenderVorbisComments({vendor, std::move(fields)});
    return block;
}

uint64_t MetadataSize(const std::vector<MetadataBlock>& blocks) {
    uint64_t size = 4;
    for (const MetadataBlock& block : blocks) {
        size += blockHeaderSize + block.body.size();
    }
    return size;
}

uint64_t FreshPadding(const FlacScan& scan, int64_t configuredPadding) {
    if (configuredPadding >= 0) {
        return uint64_t(configuredPadding) > maxBlockLength ? maxBlockLength
                                                            : uint64_t(configuredPadding);
    }
    const uint64_t fresh = 1024 + (scan.audioEnd - scan.audioStart) / 200;
    return fresh > (1u << 20) ? (1u << 20) : fresh;
}

// In place when the blocks fit the old space with a gap that padding can fill and that is not
// more than keepLimit; otherwise a rewrite with fresh padding.
bool Plan(const FlacScan& scan, std::vector<MetadataBlock> blocks, uint64_t keepLimit,
          int64_t configuredPadding, WritePlan& plan) {
    plan = WritePlan();
    plan.keepFrom = scan.audioStart;
    plan.keepTo = scan.audioEnd;
    const uint64_t size = MetadataSize(blocks);
    const uint64_t gap = scan.audioStart >= size ? scan.audioStart - size : 1;
    plan.inPlace = gap == 0 || (gap >= blockHeaderSize && gap - blockHeaderSize <= keepLimit);
    const uint64_t fresh = FreshPadding(scan, configuredPadding);
    AppendPadding(plan.inPlace ? gap : fresh ? blockHeaderSize + fresh : 0, blocks);
    return RenderMetadata(blocks, plan.head);
}

} // namespace

bool ScanFlac(tags::ByteSource& source, FlacScan& scan, ScanDepth depth) {
    scan = FlacScan();
    scan.fileSize = source.Size();
    std::vector<tags::TagItem> id3Items;
    if (!tags::ReadLeadingId3v2(source, scan.fileSize, id3Items, scan.metadataStart,
                                scan.tagsReadable) ||
        !ReadBlocks(source, scan, depth)) {
        return false;
    }
    tags::TrailingTags trailing;
    for (uint64_t floor = scan.audioStart;;) {
        if (!tags::FindTrailingTags(source, floor, trailing)) {
            return false;
        }
        if (!trailing.hasId3v1 || PlausibleId3v1(trailing.id3v1.data())) {
            break;
        }
        // Audio, and so is what was taken for tags below it: only tags after it are looked for.
        floor = trailing.id3v1At + tags::id3v1Size;
    }
    scan.audioEnd = trailing.bodyEnd;
    uint8_t sync[2];
    // The frame sync must lie inside the audio, not run into a tag at the end.
    if (scan.audioStart < scan.audioEnd && (scan.audioEnd - scan.audioStart < sizeof sync ||
                                            !source.Read(scan.audioStart, sync, sizeof sync) ||
                                            sync[0] != 0xFF || (sync[1] & 0xFE) != 0xF8)) {
        return false;
    }
    ReadTagBlocks(scan, depth);
    if (depth == ScanDepth::removal) {
        return true;
    }
    std::vector<tags::TagItem>& foreign = id3Items;
    if (!tags::ReadTrailingItems(source, trailing, foreign)) {
        scan.tagsReadable = false;
    }
    if (trailing.hasId3v1) {
        std::vector<tags::TagItem> fallback;
        if (tags::ParseId3v1(trailing.id3v1.data(), fallback)) {
            tags::AddMissingId3v1Items(std::move(fallback), foreign);
        }
    }
    tags::AddMissingFields(foreign, scan.items);
    scan.items = ElementsAsWritten(scan, scan.items);
    return true;
}

FileNumbers NumbersOf(const FlacScan& scan) {
    const StreamInfoNumbers& info = scan.info;
    const uint64_t durationMs = info.sampleRate ? info.totalSamples * 1000 / info.sampleRate : 0;
    const uint64_t kbps =
        durationMs ? (scan.audioEnd - scan.audioStart) * 8 / durationMs : 0; // bits per ms
    return {int32_t(info.sampleRate), int32_t(kbps), int32_t(info.channels),
            int32_t(durationMs > 0x7FFFFFFF ? 0x7FFFFFFF : durationMs),
            int32_t(info.bitsPerSample)};
}

bool PlanTagWrite(const FlacScan& scan, const std::vector<tags::TagItem>& items,
                  int64_t configuredPadding, WritePlan& plan) {
    std::vector<MetadataBlock> blocks = KeptBlocks(scan);
    std::vector<std::string> fields = tags::FieldsFromItems(items);
    if (!fields.empty() || scan.hasComments) {
        blocks.push_back(CommentBlock(scan.hasComments ? scan.vendor : vendorText, fields));
    }
    for (const tags::PictureBlock& picture : tags::PicturesToWrite(items, scan.pictures)) {
        MetadataBlock block;
        block.type = Picture;
        block.body = tags::RenderPicture(picture);
        blocks.push_back(std::move(block));
    }
    const uint64_t keepLimit = configuredPadding >= 0
                                   ? uint64_t(configuredPadding)
                                   : 65536 + (scan.audioEnd - scan.audioStart) / 40;
    return Plan(scan, std::move(blocks), keepLimit, configuredPadding, plan);
}

bool PlanRemoval(const FlacScan& scan, int64_t configuredPadding, WritePlan& plan) {
    std::vector<MetadataBlock> blocks = KeptBlocks(scan);
    if (scan.hasComments) {
        blocks.push_back(CommentBlock(scan.vendor, {}));
    }
    return Plan(scan, std::move(blocks), UINT64_MAX, configuredPadding, plan);
}

} // namespace flac
