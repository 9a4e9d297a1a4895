/*
 * Finds an APE tag backwards from its end and turns its items into tag elements. MeasureApe reads
 * just the footer and a possible header, which tells a caller how many bytes to load for
 * ReadApeItems. That one walks the items and hands each to AddItem, which sorts by item type: text
 * and locators become named values, the rest pictures or raw objects. Elements added before a bad
 * item stay in the caller's vector when ReadApeItems fails.
 */
#include "reference_codecs/tags/apev2.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/priv_frame.h"
#include "reference_codecs/tags/text_encoding.h"

#include <cstring>

namespace tags {

namespace {

struct KeyName {
    const char* key;
    const char* element;
};
const KeyName keyNames[] = {
    {"Title", "TITLE"},    {"Artist", "ARTIST"},    {"Album", "ALBUM"},       {"Year", "YEAR"},
    {"Track", "TRACK"},    {"Genre", "GENRE"},      {"Comment", "COMM:eng:"}, {"Composer", "TCOM"},
    {"Disc", "TPOS"},      {"Lyrics", "USLT:eng:"}, {"Album Artist", "TPE2"}, {"Conductor", "TPE3"},
    {"Publisher", "TPUB"}, {"Copyright", "TCOP"},   {"ISRC", "TSRC"},         {"Subtitle", "TIT3"},
};

// "Cover Art (name)" by ID3 picture type.
const char* const pictureTypes[] = {
    "Other",
    "Icon",
    "Other Icon",
    "Front",
    "Back",
    "Leaflet",
    "Media",
    "Lead Artist",
    "Artist",
    "Conductor",
    "Band",
    "Composer",
    "Lyricist",
    "Recording Location",
    "During Recording",
    "During Performance",
    "Video Capture",
    "Fish",
    "Illustration",
    "Band Logotype",
    "Publisher Logotype",
};
const char coverPrefix[] = "Cover Art (";

// Item types in the flags of a version 2 item.
enum ItemType : uint32_t { TextItem = 0, BinaryItem = 1, LocatorItem = 2 };

// APE text is UTF-8; some writers put Latin-1 there, which stays readable instead of turning
// into replacement characters.
std::string AsText(const uint8_t* p, std::size_t n) {
    // A decode that gives the same bytes back shows they were UTF-8 already; any difference in
    // length or content selects Latin-1.
    std::string utf8 = DecodeText(p, n, Utf8);
    if (utf8.size() == n && std::memcmp(utf8.data(), p, n) == 0) {
        return utf8;
    }
    return DecodeText(p, n, Latin1);
}

const char* SniffImage(const uint8_t* p, std::size_t n) {
    // The size is passed because the TIFF marks contain a NUL, where a string length would stop
    // short.
    auto starts = [&](const char* magic, std::size_t size, std::size_t at = 0) {
        return n >= at + size && std::memcmp(p + at, magic, size) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) {
        return "image/jpeg";
    }
    if (starts("\x89PNG\r\n\x1A\n", 8)) {
        return "image/png";
    }
    if (starts("GIF8", 4)) {
        return "image/gif";
    }
    if (starts("BM", 2)) {
        return "image/bmp";
    }
    if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        return "image/tiff";
    }
    // Bytes 4 to 7 of a RIFF file hold its length, so the form name is looked for at 8.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) {
        return "image/webp";
    }
    return nullptr;
}

// -1 when the key names no picture.
int PictureType(const std::string& key) {
    // sizeof counts the closing NUL, so prefix is 11. "Cover Art (Front)" has 17 characters, which
    // leaves 17 - 11 - 1 = 5 for the name; "Front" is at index 3, and the index is the type, so
    // the table's order matters. "Cover Art ()" is refused for its empty name.
    const std::size_t prefix = sizeof coverPrefix - 1;
    if (key.size() <= prefix + 1 || !SameIgnoringAsciiCase(key.substr(0, prefix), coverPrefix) ||
        key.back() != ')') {
        return -1;
    }
    const std::string name = key.substr(prefix, key.size() - prefix - 1);
    for (int type = 0; type < int(sizeof pictureTypes / sizeof pictureTypes[0]); ++type) {
        if (SameIgnoringAsciiCase(name, pictureTypes[type])) {
            return type;
        }
    }
    // An unknown name still makes a picture, of type 0 ("Other").
    return 0;
}

// A cover is "file name" NUL image; without a name (the image starts at once) it is all image.
TagItem Picture(int type, const uint8_t* p, std::size_t n) {
    std::size_t name = 0, image = 0;
    // The image test comes before the search for a NUL, since image data has zeros of its own and
    // a nameless cover would be cut at the first. For "a.jpg" NUL image, name becomes 5 and image
    // 6. With neither a known image nor a NUL, both stay 0 and the whole value is the payload.
    if (!SniffImage(p, n)) {
        const void* nul = std::memchr(p, 0, n);
        if (nul) {
            name = std::size_t(static_cast<const uint8_t*>(nul) - p);
            image = name + 1;
        }
    }
    const char* mime = SniffImage(p + image, n - image);
    return {"APIC:" + std::to_string(type) + ":" + AsText(p, name), mime ? mime : "image/",
            std::vector<uint8_t>(p + image, p + n)};
}

// Bytes no frame of their own can hold: a PRIV frame owned by the key, read back and written
// byte for byte. Keys are ASCII, as owners are Latin-1.
TagItem Object(const std::string& key, const uint8_t* p, std::size_t n) {
    return {"PRIV", std::string(), PrivBody(key, p, n)};
}

void AddItem(const std::string& key, uint32_t type, const uint8_t* p, std::size_t n,
             std::vector<TagItem>& items) {
    // The two type bits can also hold 3, which takes the binary way.
    if (type != TextItem && type != LocatorItem) {
        const int picture = PictureType(key);
        items.push_back(picture >= 0 ? Picture(picture, p, n) : Object(key, p, n));
        return;
    }
    std::string name = "TXXX:" + key;
    for (const KeyName& known : keyNames) {
        if (SameIgnoringAsciiCase(key, known.key)) {
            name = known.element;
            break;
        }
    }
    // A list of values is separated by NULs.
    for (std::size_t at = 0; at < n;) {
        const void* nul = std::memchr(p + at, 0, n - at);
        const std::size_t end = nul ? std::size_t(static_cast<const uint8_t*>(nul) - p) : n;
        // Empty values are dropped: "A" NUL NUL "B" gives two elements, and an empty item none.
        if (end > at) {
            items.push_back({name, AsText(p + at, end - at), {}});
        }
        at = end + 1;
    }
}

} // namespace

bool MeasureApe(ByteSource& source, uint64_t floor, uint64_t end, uint64_t& size) {
    size = 0;
    // The order of the tests matters: end - floor would wrap if end were below floor. Finding no
    // tag is a success with size 0.
    if (end < floor || end - floor < apeFooterSize) {
        return true;
    }
    uint8_t footer[apeFooterSize];
    if (!source.Read(end - apeFooterSize, footer, sizeof footer)) {
        return false;
    }
    const uint32_t itemsAndFooter = ReadLittleEndian32(footer + 12);
    if (std::memcmp(footer, "APETAGEX", 8) != 0 || itemsAndFooter < apeFooterSize ||
        itemsAndFooter > end - floor) {
        return true;
    }
    // The footer's number leaves out the header: 132 means 100 bytes of items and the footer, and
    // size grows to 164 when a header is found before them.
    size = itemsAndFooter;
    // The header is taken when it is there, whatever the footer's flag says, so that removal
    // leaves no half tag behind.
    if (size + apeFooterSize <= end - floor) {
        uint8_t header[8];
        if (!source.Read(end - size - apeFooterSize, header, sizeof header)) {
            return false;
        }
        if (std::memcmp(header, "APETAGEX", 8) == 0) {
            size += apeFooterSize;
        }
    }
    return true;
}

bool ReadApeItems(const uint8_t* tag, std::size_t size, std::vector<TagItem>& items) {
    if (size < apeFooterSize) {
        return false;
    }
    // The tag must end exactly at tag + size, as the footer is taken from the last 32 bytes.
    const uint8_t* footer = tag + size - apeFooterSize;
    const uint32_t version = ReadLittleEndian32(footer + 8);
    const uint32_t itemsAndFooter = ReadLittleEndian32(footer + 12);
    const uint32_t count = ReadLittleEndian32(footer + 16);
    if (std::memcmp(footer, "APETAGEX", 8) != 0 || itemsAndFooter < apeFooterSize ||
        itemsAndFooter > size) {
        return false;
    }
    // Counting back from the end steps over a header: with size 164 and 132 in the footer, the
    // items start at byte 32. A count too high for the items present is no failure, as the loop
    // also ends at the footer.
    const uint8_t* p = tag + size - itemsAndFooter;
    for (uint32_t i = 0; i < count && p < footer; ++i) {
        if (footer - p < 8) {
            return false;
        }
        const uint32_t valueSize = ReadLittleEndian32(p);
        // The type is in bits 1 and 2: flags of 2 give 1, a binary item.
        const uint32_t flags = ReadLittleEndian32(p + 4);
        p += 8;
        const void* nul = std::memchr(p, 0, std::size_t(footer - p));
        if (!nul) {
            return false;
        }
        const uint8_t* keyEnd = static_cast<const uint8_t*>(nul);
        const std::string key = AsText(p, std::size_t(keyEnd - p));
        p = keyEnd + 1;
        // Comparing with the bytes left, instead of adding to p first, keeps a huge valueSize from
        // forming a pointer past the tag.
        if (valueSize > std::size_t(footer - p)) {
            return false;
        }
        // Version 1 has text items only.
        AddItem(key, version >= 2000 ? (flags >> 1) & 3 : TextItem, p, valueSize, items);
        p += valueSize;
    }
    return true;
}

} // namespace tags
