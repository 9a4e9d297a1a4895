/*
 * Turns the bytes of an ID3v2.2, 2.3 or 2.4 tag into a list of frames with four-character ids,
 * hiding most differences between the versions. The header is measured first, then the body is
 * copied with tag-wide unsynchronisation undone, an extended header is skipped, and frames are
 * read in order until padding, junk or the end. Each frame is then mapped, inflated, stripped of
 * its extra bytes or kept opaque. The order matters, because sizes and offsets are only right once
 * unsynchronisation at that level is gone. Every frame listed has a non-empty body.
 */
#include "reference_codecs/tags/id3v2_tag.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/opaque_frame.h"

#include <cstring>

namespace tags {

namespace {

struct IdPair {
    const char* v22;
    const char* v23;
};

const IdPair v22Ids[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSA", "TSOA"},
    {"TSP", "TSOP"}, {"TS2", "TSO2"}, {"TSC", "TSOC"},
};

bool IsFrameIdChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The caller must make sure that length bytes can be read at p.
bool IsFrameId(const uint8_t* p, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!IsFrameIdChar(p[i])) {
            return false;
        }
    }
    return true;
}

// PIC's three-letter image format becomes APIC's MIME type; the rest of the body is the same.
std::vector<uint8_t> PicToApic(const std::vector<uint8_t>& pic) {
    // The encoding byte and the three format letters must be there; a shorter body is passed on
    // unchanged.
    if (pic.size() < 4) {
        return pic;
    }
    std::string format = AsciiLower(std::string(reinterpret_cast<const char*>(&pic[1]), 3));
    std::string mime;
    if (format == "jpg") {
        mime = "image/jpeg";
    } else if (format == "-->") {
        mime = "-->";
    } else {
        while (!format.empty() && (format.back() == ' ' || format.back() == '\0')) {
            format.pop_back();
        }
        // "PNG" becomes "image/png"; the trailing blanks or NULs of a shorter format are gone by
        // now.
        mime = "image/" + format;
    }
    std::vector<uint8_t> apic;
    apic.reserve(pic.size() + mime.size());
    apic.push_back(pic[0]);
    apic.insert(apic.end(), mime.begin(), mime.end());
    apic.push_back(0);
    // Picture type, description and image data follow the format at offset 4 and are copied as
    // they are.
    apic.insert(apic.end(), pic.begin() + 4, pic.end());
    return apic;
}

// Reads a v2.4 frame size. Some writers store plain 32-bit sizes in v2.4 tags; when the
// syncsafe reading does not land on a frame or padding but the plain one does, take that.
bool ReadV24FrameSize(const uint8_t* p, std::size_t at, std::size_t end, uint32_t& size) {
    // Needs the whole 10-byte frame header at p + at. The two readings differ from 128 up: bytes
    // 00 00 01 00 are 256 plain but 128 syncsafe.
    const uint32_t plain = ReadBigEndian32(p + at + 4);
    uint32_t safe;
    const bool isSafe = ReadSyncsafe32(p + at + 4, safe);
    if (!isSafe) {
        size = plain;
        return true;
    }
    size = safe;
    if (plain == safe || plain < 0x80) {
        return true;
    }
    // A size is plausible when the next frame would start exactly at the end, on a zero byte or on
    // a valid id. The 64-bit offset keeps a huge plain size from wrapping back into the buffer.
    auto landsWell = [&](uint64_t next) {
        if (next == end) {
            return true;
        }
        if (next + 10 > end) {
            return false;
        }
        return p[next] == 0 || IsFrameId(p + next, 4);
    };
    const uint64_t base = uint64_t(at) + 10;
    // The syncsafe reading wins when both or neither land well. For a frame at 0 with size bytes
    // 00 00 01 00, offset 138 must fail and 266 fit before 256 is taken.
    if (!landsWell(base + safe) && landsWell(base + plain)) {
        size = plain;
    }
    return true;
}

} // namespace

// Gives both layouts one form, so flags can move between versions: v2.3's 0xA0 decodes to grouped,
// compressed and dataLength, which EncodeFrameFormat writes for v2.4 as 0x49.
FrameFormat DecodeFrameFormat(int version, uint8_t flags) {
    FrameFormat format;
    if (version == 3) {
        format.compressed = flags & 0x80;
        format.encrypted = flags & 0x40;
        format.grouped = flags & 0x20;
        format.dataLength = format.compressed;
        format.unknown = flags & 0x1F;
    } else if (version == 4) {
        format.grouped = flags & 0x40;
        format.compressed = flags & 0x08;
        format.encrypted = flags & 0x04;
        format.unsynchronised = flags & 0x02;
        format.dataLength = flags & 0x01;
        format.unknown = flags & 0xB0;
    }
    return format;
}

uint8_t EncodeFrameFormat(int version, const FrameFormat& format) {
    if (version == 3) {
        return uint8_t((format.compressed ? 0x80 : 0) | (format.encrypted ? 0x40 : 0) |
                       (format.grouped ? 0x20 : 0));
    }
    return uint8_t((format.grouped ? 0x40 : 0) | (format.compressed ? 0x08 : 0) |
                   (format.encrypted ? 0x04 : 0) | (format.dataLength ? 0x01 : 0));
}

// "TT2" gives "TIT2". The "X" prefix keeps an unlisted three-letter id at the four characters that
// RenderFrames demands.
std::string MapV22FrameId(const std::string& id) {
    for (const IdPair& pair : v22Ids) {
        if (id == pair.v22) {
            return pair.v23;
        }
    }
    return "X" + id;
}

std::vector<uint8_t> UndoUnsynchronisation(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        // Only one zero after each FF is dropped, so FF 00 00 becomes FF 00. An FF at the very end
        // has nothing to skip.
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00) {
            ++i;
        }
    }
    return out;
}

uint32_t MeasureId3v2(const uint8_t* header) {
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4 || header[4] == 0xFF) {
        return 0;
    }
    uint32_t size;
    if (!ReadSyncsafe32(header + 6, size)) {
        return 0;
    }
    // The size field counts neither header nor footer: a stored 257 gives 267 bytes, or 277 with a
    // v2.4 footer.
    const bool footer = header[3] == 4 && (header[5] & 0x10);
    return uint32_t(id3v2HeaderSize) + size + (footer ? 10 : 0);
}

bool ParseId3v2(const uint8_t* data, std::size_t size, Id3v2Tag& tag) {
    // Reset first, so a tag object used before keeps no old frames, even on failure.
    tag = Id3v2Tag();
    if (size < id3v2HeaderSize) {
        return false;
    }
    const uint32_t total = MeasureId3v2(data);
    if (total == 0 || total > size) {
        return false;
    }
    tag.major = data[3];
    const uint8_t flags = data[5];
    const bool tagUnsync = flags & 0x80;
    const bool footer = tag.major == 4 && (flags & 0x10);
    // Back to the size field's own value; the footer lies after the body and must not be read as
    // frames.
    const uint32_t bodySize = total - uint32_t(id3v2HeaderSize) - (footer ? 10 : 0);

    // v2.2 and v2.3 unsynchronise the whole tag body; v2.4 each frame on its own.
    std::vector<uint8_t> body;
    if (tagUnsync && tag.major < 4) {
        body = UndoUnsynchronisation(data + id3v2HeaderSize, bodySize);
    } else {
        body.assign(data + id3v2HeaderSize, data + id3v2HeaderSize + bodySize);
    }
    const uint8_t* p = body.data();
    const std::size_t end = body.size();
    std::size_t at = 0;

    if (tag.major == 2 && (flags & 0x40)) {
        return true; // v2.2 compression was never defined: the frames cannot be read
    }
    // Some writers set the extended-header flag and write none: a frame follows at once.
    if (tag.major >= 3 && (flags & 0x40) && !(end >= 4 && IsFrameId(p, 4))) {
        if (end < 4) {
            return false;
        }
        uint32_t extended;
        if (tag.major == 3) {
            extended = ReadBigEndian32(p);
            if (extended > end - 4) {
                return false;
            }
            // The v2.3 size leaves out its own four bytes: a stored 6 puts the first frame at 10.
            // The v2.4 size includes them, hence its minimum of 6 and the plain assignment below.
            at = 4 + extended;
        } else {
            if (!ReadSyncsafe32(p, extended) || extended < 6 || extended > end) {
                return false;
            }
            at = extended;
        }
    }

    const std::size_t headerSize = tag.major == 2 ? 6 : 10;
    const std::size_t idSize = tag.major == 2 ? 3 : 4;
    // Keeping at + headerSize within end lets the frame size limit below subtract without
    // wrapping.
    while (at + headerSize <= end) {
        if (p[at] == 0) {
            break; // padding
        }
        if (!IsFrameId(p + at, idSize)) {
            break; // junk where padding belongs: some writers leave it, nothing more to read
        }
        uint32_t frameSize;
        uint8_t formatFlags = 0;
        if (tag.major == 2) {
            frameSize = ReadBigEndian24(p + at + 3);
        } else if (tag.major == 3) {
            frameSize = ReadBigEndian32(p + at + 4);
            formatFlags = p[at + 9];
        } else {
            ReadV24FrameSize(p, at, end, frameSize);
            formatFlags = p[at + 9];
        }
        if (frameSize > end - at - headerSize) {
            frameSize = uint32_t(end - at - headerSize); // cut at the tag's end, as readers do
        }
        Id3Frame frame;
        frame.id.assign(reinterpret_cast<const char*>(p + at), idSize);
        const uint8_t* frameData = p + at + headerSize;
        // Advanced before any continue, so a skipped frame cannot stall the loop; the limited size
        // keeps it from passing end.
        at += headerSize + frameSize;
        if (frameSize == 0) {
            continue; // a frame must hold at least one byte; an empty one carries nothing
        }

        std::vector<uint8_t> bytes;
        const FrameFormat format = DecodeFrameFormat(tag.major, formatFlags);
        if (tag.major == 4 && (tagUnsync || format.unsynchronised)) {
            bytes = UndoUnsynchronisation(frameData, frameSize);
            // The bytes kept are no longer unsynchronised, so an opaque frame must not carry the
            // flag on.
            formatFlags &= uint8_t(~0x02);
        } else {
            bytes.assign(frameData, frameData + frameSize);
        }

        if (tag.major == 2) {
            // Mapped before the comparison, since PIC is recognised by its new id.
            frame.id = MapV22FrameId(frame.id);
            frame.body = frame.id == "APIC" ? PicToApic(bytes) : std::move(bytes);
        } else {
            const bool compressed = format.compressed, encrypted = format.encrypted;
            // Encrypted data cannot be inflated, so a frame with both flags goes on to the opaque
            // branch.
            if (compressed && !encrypted) {
                // Header extras: v2.3 [decompressed size][group], v2.4 [group][data length].
                const std::size_t skip = (format.grouped ? 1 : 0) + (format.dataLength ? 4 : 0);
                // At least one byte must follow the extras: a grouped, compressed v2.3 frame needs
                // more than 5.
                if (skip < bytes.size() &&
                    InflateFrameData(bytes.data() + skip, bytes.size() - skip, frame.body)) {
                    if (!frame.body.empty()) {
                        tag.frames.push_back(std::move(frame));
                    }
                    continue;
                }
            }
            if (compressed || encrypted) {
                frame.opaque = true;
                frame.opaqueVersion = tag.major;
                // Version and flags go together, as the same bit means different things in v2.3
                // and v2.4; the extras stay in the body.
                frame.opaqueFlags = formatFlags;
                frame.body = std::move(bytes);
            } else {
                // What is left is grouping (its id byte is dropped) and, in v2.4, a data length
                // indicator that only matters for the unsynchronised or compressed forms.
                const std::size_t skip =
                    (format.grouped ? 1 : 0) + (tag.major == 4 && format.dataLength ? 4 : 0);
                // v2.4 flags 0x41 skip 5 bytes; a frame with no more than that has no content and
                // is dropped.
                if (skip >= bytes.size()) {
                    continue;
                }
                frame.body.assign(bytes.begin() + skip, bytes.end());
            }
        }
        tag.frames.push_back(std::move(frame));
    }
    return true;
}

} // namespace tags
