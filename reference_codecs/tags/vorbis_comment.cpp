/*
 * Converts Vorbis comment blocks and picture blocks between raw bytes and structs, and reads
 * picture dimensions out of PNG, JPEG and GIF headers. Parsing goes through one bounds-checked
 * cursor, so a length that runs past the input ends in false. A single walk over the comment
 * layout serves both the full parse, which copies the texts, and the search for the end, which
 * copies none. Rendering writes the same layouts back, with the size worked out first so that the
 * output is reserved once.
 */
#include "reference_codecs/tags/vorbis_comment.h"

#include "reference_codecs/tags/byte_source.h"

namespace tags {

namespace {

// Reads fields from the front of a body; every read checks what is left first.
class Reader {
public:
    // Borrows the bytes, which must outlive the reader.
    Reader(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    // Take has already moved past the four bytes, hence p_ - 4. The comma expression yields true
    // whatever the value, so a stored 0 is not mistaken for a failure.
    bool BigEndian32(uint32_t& v) { return Take(4) && (v = ReadBigEndian32(p_ - 4), true); }
    bool LittleEndian32(uint32_t& v) { return Take(4) && (v = ReadLittleEndian32(p_ - 4), true); }
    bool Text(uint32_t length, std::string& text) {
        if (!Take(length)) {
            return false;
        }
        text.assign(reinterpret_cast<const char*>(p_ - length), length);
        return true;
    }
    bool Bytes(uint32_t length, std::vector<uint8_t>& bytes) {
        if (!Take(length)) {
            return false;
        }
        bytes.assign(p_ - length, p_);
        return true;
    }
    // Past length bytes, which then end at At().
    bool Skip(uint32_t length) { return Take(length); }
    const uint8_t* At() const { return p_; }
    std::size_t Left() const { return left_; }

private:
    // Compares before moving, so even a length of 0xFFFFFFFF cannot carry the pointer past the
    // end. A refused request leaves the position and the remaining size as they were.
    bool Take(std::size_t count) {
        if (count > left_) {
            return false;
        }
        p_ += count;
        left_ -= count;
        return true;
    }
    const uint8_t* p_;
    std::size_t left_;
};

bool ReadPngDimensions(const std::vector<uint8_t>& image, PictureBlock& picture) {
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4. The fixed offsets read below therefore lie inside the image.
    if (image.size() < 33 || !std::equal(pngSignature, pngSignature + 8, image.begin()) ||
        std::string(image.begin() + 12, image.begin() + 16) != "IHDR") {
        return false;
    }
    const uint8_t* ihdr = image.data() + 16;
    picture.width = ReadBigEndian32(ihdr);
    picture.height = ReadBigEndian32(ihdr + 4);
    const uint32_t bitDepth = ihdr[8], colourType = ihdr[9];
    // Samples per pixel: RGB 3, grey with alpha 2, RGBA 4, otherwise 1. An 8-bit RGBA image gets a
    // depth of 8 * 4 = 32.
    const uint32_t samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Indexed: each pixel is one of the palette's 24-bit colours, as flac and opusinfo count it.
    picture.depth = colourType == 3 ? 24 : bitDepth * samples;
    picture.colors = 0;
    if (colourType == 3) {
        // The palette's entries are the colours.
        for (std::size_t at = 8; at + 8 <= image.size();) {
            const uint32_t length = ReadBigEndian32(&image[at]);
            const std::string type(image.begin() + std::ptrdiff_t(at + 4),
                                   image.begin() + std::ptrdiff_t(at + 8));
            if (type == "PLTE") {
                // Three bytes per entry: a PLTE length of 768 gives 256 colours.
                picture.colors = length / 3;
                break;
            }
            // The palette has to precede the image data, so IDAT ends the search with colors still
            // 0. The length test stops at a chunk that claims more than the image holds.
            if (type == "IDAT" || length > image.size() - at - 8) {
                break;
            }
            // Length, type and checksum add 12 bytes to the data: from IHDR at 8 with length 13
            // the walk goes to 8 + 12 + 13 = 33.
            at += 12 + std::size_t(length);
        }
    }
    return true;
}

// Hops from segment to segment by their lengths until a start-of-frame segment gives the
// dimensions. The picture is written only at that point, so a false result leaves it unchanged.
bool ReadJpegDimensions(const std::vector<uint8_t>& image, PictureBlock& picture) {
    if (image.size() < 4 || image[0] != 0xFF || image[1] != 0xD8) {
        return false;
    }
    for (std::size_t at = 2; at + 4 <= image.size();) {
        if (image[at] != 0xFF) {
            return false;
        }
        const uint8_t marker = image[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const uint32_t length = ReadBigEndian16(&image[at + 2]);
        // Start-of-frame markers, all but the DHT, JPG and DAC ones that share the range.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // Length counts its own 2 bytes, then precision 1, height 2, width 2 and component
            // count 1, which makes 8. With the 2 marker bytes that is the 10 needed here.
            if (length < 8 || at + 10 > image.size()) {
                return false;
            }
            picture.height = ReadBigEndian16(&image[at + 5]);
            picture.width = ReadBigEndian16(&image[at + 7]);
            // Bits per sample times components: 8 * 3 = 24 for a usual colour image.
            picture.depth = uint32_t(image[at + 4]) * image[at + 9];
            picture.colors = 0;
            return true;
        }
        // After start of scan comes entropy-coded data, which cannot be skipped by a length. A
        // length below 2 would not even cover its own field.
        if (marker == 0xDA || length < 2) {
            return false;
        }
        at += 2 + length;
    }
    return false;
}

bool ReadGifDimensions(const std::vector<uint8_t>& image, PictureBlock& picture) {
    if (image.size() < 13 || std::string(image.begin(), image.begin() + 3) != "GIF") {
        return false;
    }
    // GIF stores its numbers little-endian, unlike the two formats above.
    picture.width = image[6] | (uint32_t(image[7]) << 8);
    picture.height = image[8] | (uint32_t(image[9]) << 8);
    // The colour resolution gives the bits of each colour's three primaries; the size of the
    // global colour table its entries.
    picture.depth = (((image[10] >> 4) & 0x07) + 1) * 3;
    // Without the table flag there is no global table and the count is 0. A packed byte of 0xF7
    // gives a depth of (7 + 1) * 3 = 24 and 1 << 8 = 256 colours.
    picture.colors = (image[10] & 0x80) ? 1u << ((image[10] & 0x07) + 1) : 0;
    return true;
}

// The vendor string and each field in turn, from their lengths; the size they take.
template <class Vendor, class Field>
bool WalkVorbisComments(const uint8_t* data, std::size_t size, Vendor vendor, Field field,
                        std::size_t& end) {
    Reader in(data, size);
    uint32_t length = 0, count = 0;
    if (!in.LittleEndian32(length) || !in.Skip(length)) {
        return false;
    }
    // Skip has moved past the text, so it starts length bytes back. The callbacks get pointers
    // into data, not NUL-terminated copies.
    vendor(in.At() - length, length);
    if (!in.LittleEndian32(count) || count > in.Left() / 4) {
        return false; // each field takes at least its 4-byte length: a larger count lies
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.LittleEndian32(length) || !in.Skip(length)) {
            return false;
        }
        field(in.At() - length, length, count);
    }
    // Set only on success. Bytes after the last field are allowed and stay outside end.
    end = size - in.Left();
    return true;
}

// Text bytes appended as they are: a cover's field is a megabyte.
void AppendText(const std::string& text, std::vector<uint8_t>& out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
}

} // namespace

// On failure comments may hold the vendor and the fields read before the bad length.
bool ParseVorbisComments(const uint8_t* data, std::size_t size, VorbisComments& comments) {
    comments = VorbisComments();
    std::size_t end = 0;
    return WalkVorbisComments(
        data, size,
        [&](const uint8_t* text, std::size_t length) {
            comments.vendor.assign(reinterpret_cast<const char*>(text), length);
        },
        [&](const uint8_t* text, std::size_t length, uint32_t count) {
            // Reserving by a count from the input is bounded, because the walk has already checked
            // it against the bytes left.
            if (comments.fields.empty()) {
                comments.fields.reserve(count);
            }
            comments.fields.emplace_back(reinterpret_cast<const char*>(text), length);
        },
        end);
}

bool VorbisCommentsEnd(const uint8_t* data, std::size_t size, std::size_t& end) {
    return WalkVorbisComments(
        data, size, [](const uint8_t*, std::size_t) {},
        [](const uint8_t*, std::size_t, uint32_t) {}, end);
}

// Two 4-byte numbers, the vendor length and the field count, plus 4 bytes before each field. An
// empty vendor and the one field "A=b" take 8 + 0 + 4 + 3 = 15 bytes.
std::size_t VorbisCommentsSize(const VorbisComments& comments) {
    std::size_t size = 8 + comments.vendor.size();
    for (const std::string& field : comments.fields) {
        size += 4 + field.size();
    }
    return size;
}

// Keeps what out already holds. The order of writes must mirror WalkVorbisComments.
void AppendVorbisComments(const VorbisComments& comments, std::vector<uint8_t>& out) {
    out.reserve(out.size() + VorbisCommentsSize(comments));
    PutLittleEndian32(uint32_t(comments.vendor.size()), out);
    AppendText(comments.vendor, out);
    PutLittleEndian32(uint32_t(comments.fields.size()), out);
    for (const std::string& field : comments.fields) {
        PutLittleEndian32(uint32_t(field.size()), out);
        AppendText(field, out);
    }
}

std::vector<uint8_t> RenderVorbisComments(const VorbisComments& comments) {
    std::vector<uint8_t> out;
    AppendVorbisComments(comments, out);
    return out;
}

// The && chain evaluates left to right, so its order is the stored layout, and length is reused as
// soon as the text it belongs to is read. The first failure stops the chain and leaves the earlier
// fields filled.
bool ParsePicture(const uint8_t* data, std::size_t size, PictureBlock& picture) {
    picture = PictureBlock();
    Reader in(data, size);
    uint32_t length = 0;
    return in.BigEndian32(picture.pictureType) && in.BigEndian32(length) &&
           in.Text(length, picture.mime) && in.BigEndian32(length) &&
           in.Text(length, picture.description) && in.BigEndian32(picture.width) &&
           in.BigEndian32(picture.height) && in.BigEndian32(picture.depth) &&
           in.BigEndian32(picture.colors) && in.BigEndian32(length) &&
           in.Bytes(length, picture.data);
}

std::vector<uint8_t> RenderPicture(const PictureBlock& picture) {
    std::vector<uint8_t> out;
    // 32 is eight 4-byte numbers: the type, three lengths and the four dimension values.
    out.reserve(32 + picture.mime.size() + picture.description.size() + picture.data.size());
    PutBigEndian32(picture.pictureType, out);
    PutBigEndian32(uint32_t(picture.mime.size()), out);
    AppendText(picture.mime, out);
    PutBigEndian32(uint32_t(picture.description.size()), out);
    AppendText(picture.description, out);
    for (uint32_t v : {picture.width, picture.height, picture.depth, picture.colors,
                       uint32_t(picture.data.size())}) {
        PutBigEndian32(v, out);
    }
    out.insert(out.end(), picture.data.begin(), picture.data.end());
    return out;
}

// Each reader checks its format's signature first and writes nothing when it returns false, so the
// next one starts with an untouched picture.
bool ReadImageDimensions(const std::vector<uint8_t>& image, PictureBlock& picture) {
    return ReadPngDimensions(image, picture) || ReadJpegDimensions(image, picture) ||
           ReadGifDimensions(image, picture);
}

} // namespace tags
