/*
 * Turns an Ogg Vorbis or Opus file into tag items and pictures, and turns items back into a plan
 * for new header pages. ScanOggFile comes first: the numbers and both plans take its OggScan, not
 * the source. Each plan builds a CommentHeader from the scanned vendor and kept data, sets the
 * padding rules in a CommentLayout and hands the rendered packet to PlanHeaderPages. Pictures
 * leave the fields during a scan for tags and return as base64 fields in a tag write.
 */
#include "reference_codecs/ogg/core/ogg_file.h"

#include "reference_codecs/ogg/core/base64.h"
#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/comment_naming.h"

#include <iterator>

namespace ogg {

namespace {

// The vendor string of a comment header whose own cannot be read.
const char vendorText[] = "swxtag";
const char pictureField[] = "METADATA_BLOCK_PICTURE";
// The picture type of a front cover, which an old COVERART field was.
constexpr uint32_t frontCover = 3;

uint32_t Little32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

// The field's name in upper case, and where its value starts.
std::string NameOf(const std::string& field, std::size_t& valueAt) {
    // A field without '=' is all name: substr then takes the whole of it, and valueAt is its end,
    // so the value is empty.
    const std::size_t equals = field.find('=');
    valueAt = equals == std::string::npos ? field.size() : equals + 1;
    return tags::AsciiUpper(field.substr(0, equals));
}

// The field's value as base64, read where it stands: a cover's is a megabyte.
bool DecodeValue(const std::string& field, std::size_t valueAt, std::vector<uint8_t>& bytes) {
    return DecodeBase64(field.data() + valueAt, field.size() - valueAt, bytes);
}

// Used for a cover that has no COVERARTMIME of its own. Each size test comes before the bytes it
// guards are read, and an unknown start gets the general binary type.
std::string SniffedMime(const std::vector<uint8_t>& image) {
    if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P') {
        return "image/png";
    }
    if (image.size() >= 2 && image[0] == 0xFF && image[1] == 0xD8) {
        return "image/jpeg";
    }
    if (image.size() >= 3 && image[0] == 'G' && image[1] == 'I' && image[2] == 'F') {
        return "image/gif";
    }
    return "application/octet-stream";
}

// Pictures out of their fields; every other field, and picture fields that do not decode, go to
// rest.
void ReadPictures(const std::vector<std::string>& fields, std::vector<std::string>& rest,
                  std::vector<tags::PictureBlock>& pictures) {
    // Pointers into fields spare a copy of each cover's text, so fields must stay unchanged until
    // the covers are decoded.
    std::vector<const std::string*> coverArt;
    std::vector<std::string> coverMimes;
    std::size_t valueAt = 0;
    for (const std::string& field : fields) {
        const std::string name = NameOf(field, valueAt);
        std::vector<uint8_t> bytes;
        tags::PictureBlock picture;
        // Name, base64 and picture block must all hold. If one fails, the field falls through to
        // the last branch and is kept as text.
        if (name == pictureField && DecodeValue(field, valueAt, bytes) &&
            tags::ParsePicture(bytes.data(), bytes.size(), picture)) {
            pictures.push_back(std::move(picture));
        } else if (name == "COVERART") {
            coverArt.push_back(&field);
        } else if (name == "COVERARTMIME") {
            coverMimes.push_back(field.substr(valueAt));
        } else {
            rest.push_back(field);
        }
    }
    // The old pair: all COVERART fields as pictures (the n-th COVERARTMIME their n-th type), or,
    // when one does not decode, both kinds of field as they were.
    std::vector<tags::PictureBlock> covers;
    for (std::size_t i = 0; i < coverArt.size(); ++i) {
        // Called only for valueAt, which still holds the position from whichever field was looked
        // at last.
        NameOf(*coverArt[i], valueAt);
        tags::PictureBlock cover;
        if (!DecodeValue(*coverArt[i], valueAt, cover.data) || cover.data.empty()) {
            // An empty covers is what the check below takes as failure, so covers already decoded
            // must go too: if the third of three is bad, no picture is made and all three fields
            // return to rest.
            covers.clear();
            break;
        }
        cover.pictureType = frontCover;
        cover.mime = i < coverMimes.size() ? coverMimes[i] : SniffedMime(cover.data);
        tags::ReadImageDimensions(cover.data, cover);
        covers.push_back(std::move(cover));
    }
    if (covers.empty() && !coverArt.empty()) {
        // Walking the fields again puts both kinds back in their order in the file, though after
        // the other fields.
        for (const std::string& field : fields) {
            const std::string name = NameOf(field, valueAt);
            if (name == "COVERART" || name == "COVERARTMIME") {
                rest.push_back(field);
            }
        }
    }
    pictures.insert(pictures.end(), std::make_move_iterator(covers.begin()),
                    std::make_move_iterator(covers.end()));
}

// Everything after the header pages, page headers included. The subtraction is unsigned and needs
// headerEnd to be no greater than fileSize.
uint64_t AudioBytes(const OggScan& scan) {
    return scan.stream.fileSize - scan.stream.headerEnd;
}

uint64_t FreshPadding(const OggScan& scan, int64_t configuredPadding) {
    if (configuredPadding >= 0) {
        return uint64_t(configuredPadding);
    }
    // For 4,000,000 bytes of audio this is 1024 + 20,000 = 21,024 bytes; the cap applies from
    // about 210 MB of audio.
    const uint64_t fresh = 1024 + AudioBytes(scan) / 200;
    return fresh > (1u << 20) ? (1u << 20) : fresh;
}

} // namespace

ScanError ScanOggFile(tags::ByteSource& source, OggScan& scan, const AudioPages* known,
                      ScanDepth depth) {
    scan = OggScan();
    const ScanError error = ScanOgg(source, scan.stream, known);
    if (error != ScanError::none) {
        return error;
    }
    const StreamKind kind = scan.stream.kind;
    // Read before the depth is looked at, because both plans write the vendor back, even when the
    // comments do not parse.
    if (!ReadVendor(kind, scan.stream.commentPacket, scan.vendor)) {
        scan.vendor = vendorText;
    }
    if (depth == ScanDepth::removal) {
        scan.tagsReadable = ParseCommentTrailer(kind, scan.stream.commentPacket, scan.header);
        return ScanError::none;
    }
    scan.tagsReadable = ParseCommentHeader(kind, scan.stream.commentPacket, scan.header);
    // Still no error: the stream itself was read, so numbers can be given and a plan made, with
    // items and pictures empty.
    if (!scan.tagsReadable) {
        return ScanError::none;
    }
    std::vector<std::string> fields;
    ReadPictures(scan.header.comments.fields, fields, scan.pictures);
    scan.items = tags::ItemsFromFields(fields);
    for (const tags::PictureBlock& picture : scan.pictures) {
        tags::AppendPictureItems(picture, scan.items);
    }
    return ScanError::none;
}

FileNumbers NumbersOf(const OggScan& scan) {
    const OggStream& s = scan.stream;
    const std::vector<uint8_t>& id = s.idPacket;
    uint64_t rate = 0, samples = 0, channels = 0;
    // The size tests here and below cover the last byte read: 15 for Vorbis, 11 for Opus. A
    // shorter packet leaves all the numbers 0.
    if (s.kind == StreamKind::vorbis && id.size() >= 16) {
        channels = id[11];
        rate = Little32(id, 12);
        samples = s.lastGranule == noGranule ? 0 : s.lastGranule;
    } else if (s.kind == StreamKind::opus && id.size() >= 12) {
        channels = id[9];
        rate = 48000;
        // Opus granule positions include the samples a decoder drops at the start. A last granule
        // of 480,312 with a pre-skip of 312 gives 480,000 samples, or 10,000 ms; one below the
        // pre-skip counts as 0 instead of wrapping.
        const uint64_t preSkip = uint64_t(id[10]) | (uint64_t(id[11]) << 8);
        samples =
            s.lastGranule == noGranule || s.lastGranule < preSkip ? 0 : s.lastGranule - preSkip;
    }
    // Granule positions past 2^62 are no sample counts a real file reaches.
    const uint64_t durationMs = rate && samples < (1ull << 62) / 1000 ? samples * 1000 / rate : 0;
    // 160,000 bytes over 10,000 ms give 128. Without a duration the rate is 0, which avoids
    // dividing by zero.
    const uint64_t kbps = durationMs ? AudioBytes(scan) * 8 / durationMs : 0; // bits per ms
    const auto clamp = [](uint64_t v) { return int32_t(v > 0x7FFFFFFF ? 0x7FFFFFFF : v); };
    return {clamp(rate), clamp(kbps), clamp(channels), clamp(durationMs), 0};
}

bool PlanTagWrite(const OggScan& scan, const std::vector<tags::TagItem>& items,
                  int64_t configuredPadding, WritePlan& plan) {
    CommentHeader header;
    header.comments.vendor = scan.vendor;
    header.comments.fields = tags::FieldsFromItems(items);
    // Must be set before CanPad looks at header, since Opus extra data rules out padding.
    header.keptData = scan.header.keptData;
    for (const tags::PictureBlock& picture : tags::PicturesToWrite(items, scan.pictures)) {
        const std::vector<uint8_t> block = tags::RenderPicture(picture);
        std::string field = std::string(pictureField) + "=";
        // Appends to field, so the name and '=' already there stay in front of the base64 text.
        AppendBase64(block.data(), block.size(), field);
        header.comments.fields.push_back(std::move(field));
    }
    CommentLayout layout;
    layout.canPad = CanPad(scan.stream.kind, header);
    // The limit for padding left in place is wider than what a new file gets: with 4,000,000 bytes
    // of audio, 165,536 bytes against 21,024. A configured padding sets both to the same number.
    layout.keepLimit =
        configuredPadding >= 0 ? uint64_t(configuredPadding) : 65536 + AudioBytes(scan) / 40;
    layout.freshPadding = FreshPadding(scan, configuredPadding);
    return PlanHeaderPages(scan.stream, RenderCommentHeader(scan.stream.kind, header), layout,
                           plan);
}

bool PlanRemoval(const OggScan& scan, int64_t configuredPadding, WritePlan& plan) {
    // No fields are added, so a scan made for removal, which has none to offer, is enough.
    CommentHeader header;
    header.comments.vendor = scan.vendor;
    header.keptData = scan.header.keptData;
    CommentLayout layout;
    layout.canPad = CanPad(scan.stream.kind, header);
    // No amount of padding is too much here, so the room the old tags took can be filled with
    // zeros however large it was; the tag write's limit would turn down a big cover's space.
    layout.keepLimit = UINT64_MAX;
    layout.freshPadding = FreshPadding(scan, configuredPadding);
    return PlanHeaderPages(scan.stream, RenderCommentHeader(scan.stream.kind, header), layout,
                           plan);
}

} // namespace ogg
