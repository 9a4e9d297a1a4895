/*
 * Translates between the frames of an ID3v2 tag and a flat list of named items, in both
 * directions. Reading turns each frame into zero or more items whose names carry what is needed to
 * rebuild it, such as "COMM:eng:desc". Merging replaces items by name, and writing gathers items
 * of one name into pending frames and encodes those for v2.3 or v2.4. Frames that cannot be taken
 * apart travel as raw bytes under their id, or under an id with version and flags. The name
 * formats are therefore a contract between reader and writer: change both sides together.
 */
#include "codecs/mp3/core/frame_naming.h"

#include "codecs/mp3/core/byte_source.h"
#include "codecs/mp3/core/text_encoding.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace mp3 {

namespace {

// A genre's position is its ID3v1 number, which tags store as text, so "(17)" must find "Rock" at
// index 17. Entries may be appended, but inserting, removing or reordering one changes the meaning
// of the numbers after it.
const char* const kGenres[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alternative Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};
constexpr int kGenreCount = int(sizeof kGenres / sizeof kGenres[0]);

// One pair of the two-way table between a common name and its v2.4 frame id.
struct CommonName {
    const char* name;
    const char* frame;
};
// The names are in capitals and at most six characters long; CanonicalName relies on both. YEAR
// maps to TDRC, which v2.3 lacks, so ItemsToFrames handles it before it looks at the other common
// names.
const CommonName kCommonNames[] = {
    {"ARTIST", "TPE1"}, {"TITLE", "TIT2"}, {"ALBUM", "TALB"},
    {"GENRE", "TCON"},  {"TRACK", "TRCK"}, {"YEAR", "TDRC"},
};

// Text frames that only v2.4 defines and v2.3 writers have no frame for: TXXX in v2.3.
const std::set<std::string> kV24Only = {"TMOO", "TPRO", "TSST", "TDEN", "TDRL", "TDTG"};
// Frames that only v2.3 defines and that have no v2.4 equivalent: TXXX in v2.4.
const std::set<std::string> kV23Only = {"TRDA", "TSIZ", "TDAT", "TIME"};

// Compares against plain ASCII ranges, so lower case and locale letters fail. "TPE1" passes;
// "tpe1" and "ARTIST" do not.
bool IsFrameIdText(const std::string& id) {
    if (id.size() != 4) {
        return false;
    }
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// True only when the text has exactly count characters and all are digits, so callers may cut it
// at fixed positions afterwards. The cast matters: std::isdigit is undefined for negative char
// values, which UTF-8 bytes can be.
bool IsDigits(const std::string& text, std::size_t count) {
    if (text.size() != count) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Must hold before a body's first byte is cast to TextEncoding; the enumerators are the byte
// values stored in the frame.
bool ValidEncoding(uint8_t e) {
    return e <= Utf8;
}

// A body's text list: the strings between terminators.
std::vector<std::string> DecodeTextList(const uint8_t* p, std::size_t size, TextEncoding e) {
    std::vector<std::string> values;
    std::size_t at = 0;
    while (at < size) {
        const TextSpan span = FindTextEnd(p + at, size - at, e);
        // Each UTF-16 string carries its own BOM; an empty string is no value.
        std::string text = DecodeText(p + at, span.length, e);
        if (!text.empty()) {
            values.push_back(std::move(text));
        }
        // consumed includes the terminator that length leaves out, so the next round starts on the
        // first byte of the following string.
        at += span.consumed;
    }
    return values;
}

// Keeps the whole body, encoding byte included, as payload and leaves the value empty.
// ItemsToFrames writes such an item back byte for byte under the same id.
TagItem RawItem(const Id3Frame& frame) {
    TagItem item;
    item.name = frame.id;
    item.payload = frame.body;
    return item;
}

// Puts the version and flags into the name because an item has no other place for them, and
// ConvertOpaque needs both when writing. TIT2 from v2.3 with flags 0x80 becomes "TIT2#380";
// ParseOpaqueName undoes this.
std::string OpaqueName(const Id3Frame& frame) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "#%u%02x", unsigned(frame.opaqueVersion),
                  unsigned(frame.opaqueFlags));
    return frame.id + suffix;
}

// The match is exact, so callers pass the name through CanonicalName first if its case may differ.
std::string FrameOfCommonName(const std::string& name) {
    for (const CommonName& common : kCommonNames) {
        if (name == common.name) {
            return common.frame;
        }
    }
    return std::string();
}

std::string CommonNameOf(const std::string& frameId) {
    for (const CommonName& common : kCommonNames) {
        if (frameId == common.frame) {
            return common.name;
        }
    }
    return std::string();
}

// Used in both directions: FramesToItems collects the three frames here before joining them, and
// SplitTimestamp fills it from one stamp. When reading, any records that at least one date frame
// was seen, even an empty one.
struct DateParts {
    std::string year, date, time; // v2.3 TYER, TDAT (DDMM), TIME (HHMM)
    bool any = false;
};

// "YYYY[-MM[-DD[THH[:MM[:SS]]]]]" into v2.3's three frames; anything else stays whole in TYER.
DateParts SplitTimestamp(const std::string& stamp) {
    DateParts parts;
    parts.any = true;
    // The length check comes first, so substr never starts beyond the end and a short stamp simply
    // fails the test.
    auto digitsAt = [&](std::size_t at, std::size_t n) {
        return stamp.size() >= at + n && IsDigits(stamp.substr(at, n), n);
    };
    // "2004" and "2004-05-06" pass; "20045" and "May 2004" do not and go into the year unchanged.
    if (!digitsAt(0, 4) || (stamp.size() > 4 && stamp[4] != '-')) {
        parts.year = stamp;
        return parts;
    }
    parts.year = stamp.substr(0, 4);
    // TDAT needs both month and day, and the time is looked at only once the date is good.
    // "2004-05-06T07:08:09" gives year "2004", date "0605" with the day first, and time "0708";
    // v2.3's TIME has no seconds.
    if (stamp.size() >= 10 && digitsAt(5, 2) && stamp[7] == '-' && digitsAt(8, 2)) {
        parts.date = stamp.substr(8, 2) + stamp.substr(5, 2);
        if (stamp.size() >= 16 && stamp[10] == 'T' && digitsAt(11, 2) && stamp[13] == ':' &&
            digitsAt(14, 2)) {
            parts.time = stamp.substr(11, 2) + stamp.substr(14, 2);
        }
    }
    return parts;
}

// The body has a single encoding byte for all its texts, so one text outside Latin-1 moves them
// all to UTF-16. Pass every text that shares the byte, the description included.
TextEncoding V23Encoding(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        if (!FitsLatin1(text)) {
            return Utf16Bom;
        }
    }
    return Latin1;
}

// One frame being built from items: texts collected in order, turned into a body at the end.
struct PendingFrame {
    // For Text, Url and Raw this is the frame id the item was matched to; UserText, UserUrl,
    // Comment and Picture have a fixed id and tell their frames apart by desc.
    std::string id;
    // kind has no initial value, so whoever creates a PendingFrame must set it before BuildFrame
    // switches on it. It also decides which of the fields below are used: lang for Comment, mime
    // and pictureType for Picture, payload for Picture, Raw and Opaque.
    enum Kind { Text, Url, UserText, UserUrl, Comment, Picture, Raw, Opaque } kind;
    std::string desc, lang, mime;
    uint8_t pictureType = 0;
    std::vector<std::string> values;
    std::vector<uint8_t> payload;
    uint8_t opaqueVersion = 0, opaqueFlags = 0;
};

void AppendValues(const std::vector<std::string>& values, TextEncoding e, int version,
                  std::vector<uint8_t>& out) {
    if (version >= 4) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) {
                AppendTerminator(e, out);
            }
            EncodeText(values[i], e, out);
        }
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        joined += (i ? "/" : "") + values[i];
    }
    EncodeText(joined, e, out);
}

// Moves a compressed or encrypted frame's header extras into the order and form of the target
// version: v2.3 stores [decompressed size][method][group], v2.4 [group][method][data length].
bool ConvertOpaque(PendingFrame& f, int version) {
    const int from = f.opaqueVersion;
    // Same version: payload and flags are already in the right form and stay untouched.
    if (from == version) {
        return true;
    }
    if ((from != 3 && from != 4) || (version != 3 && version != 4)) {
        return false;
    }
    const uint8_t flags = f.opaqueFlags;
    bool comp, enc, group, dli;
    // The two versions use different bits for the same properties. A v2.3 frame has a size field
    // exactly when it is compressed, while v2.4 marks its data length with a bit of its own, so
    // dli follows comp here.
    if (from == 3) {
        comp = flags & 0x80;
        enc = flags & 0x40;
        group = flags & 0x20;
        dli = comp;
    } else {
        group = flags & 0x40;
        comp = flags & 0x08;
        enc = flags & 0x04;
        dli = flags & 0x01;
    }
    const std::vector<uint8_t>& b = f.payload;
    std::size_t at = 0;
    uint32_t size = 0;
    uint8_t method = 0, groupId = 0;
    // Checks that n more bytes are there before they are read; a payload too short for what its
    // flags announce fails the conversion. A failure leaves f unchanged, since f is written only
    // at the end.
    auto take = [&](std::size_t n) { return at + n <= b.size(); };
    if (from == 3) {
        if (comp) {
            if (!take(4)) {
                return false;
            }
            size = ReadBigEndian32(&b[at]);
            at += 4;
        }
        if (enc) {
            if (!take(1)) {
                return false;
            }
            method = b[at++];
        }
        if (group) {
            if (!take(1)) {
                return false;
            }
            groupId = b[at++];
        }
    } else {
        if (group) {
            if (!take(1)) {
                return false;
            }
            groupId = b[at++];
        }
        if (enc) {
            if (!take(1)) {
                return false;
            }
            method = b[at++];
        }
        if (dli) {
            if (!take(4) || !ReadSyncsafe32(&b[at], size)) {
                return false;
            }
            at += 4;
        }
    }
    // Example from v2.3 to v2.4: flags 0xA0 (compressed, grouped) and payload 00 00 01 00 05 plus
    // data give size 256 and group 5. The new payload starts 05 00 00 02 00, because 256 is 2 in
    // the second lowest 7-bit group, and the flags become 0x49.
    std::vector<uint8_t> out;
    if (version == 3) {
        if (comp) {
            out.push_back(uint8_t(size >> 24));
            out.push_back(uint8_t(size >> 16));
            out.push_back(uint8_t(size >> 8));
            out.push_back(uint8_t(size));
        }
        if (enc) {
            out.push_back(method);
        }
        if (group) {
            out.push_back(groupId);
        }
        f.opaqueFlags = uint8_t((comp ? 0x80 : 0) | (enc ? 0x40 : 0) | (group ? 0x20 : 0));
    } else {
        if (group) {
            out.push_back(groupId);
        }
        if (enc) {
            out.push_back(method);
        }
        if (dli) {
            // A syncsafe number has four groups of 7 bits, 28 in all, so a larger size cannot be
            // written in v2.4.
            if (size >= (1u << 28)) {
                return false;
            }
            out.push_back(uint8_t((size >> 21) & 0x7F));
            out.push_back(uint8_t((size >> 14) & 0x7F));
            out.push_back(uint8_t((size >> 7) & 0x7F));
            out.push_back(uint8_t(size & 0x7F));
        }
        f.opaqueFlags =
            uint8_t((group ? 0x40 : 0) | (comp ? 0x08 : 0) | (enc ? 0x04 : 0) | (dli ? 0x01 : 0));
    }
    // at now stands behind the old extras, so the rest is the compressed or encrypted data, copied
    // as it is. b refers to f.payload, which is why the result is built in out and moved over
    // last.
    out.insert(out.end(), b.begin() + at, b.end());
    f.payload = std::move(out);
    f.opaqueVersion = uint8_t(version);
    return true;
}

// Turns one pending frame into its final body. The field order within each case is the ID3v2
// layout of that frame, and FramesToItems reads the fields in the same order.
Id3Frame BuildFrame(PendingFrame& f, int version) {
    Id3Frame frame;
    frame.id = f.id;
    std::vector<uint8_t>& out = frame.body;
    // v2.3 does not define UTF-8, so it gets Latin-1 where all texts fit and UTF-16 otherwise;
    // v2.4 gets UTF-8 throughout.
    auto encodingFor = [&](const std::vector<std::string>& texts) {
        return version >= 4 ? Utf8 : V23Encoding(texts);
    };
    switch (f.kind) {
    case PendingFrame::Text: {
        const TextEncoding e = encodingFor(f.values);
        out.push_back(e);
        // IPLS is a list of terminated strings in v2.3 too.
        AppendValues(f.values, e, f.id == "IPLS" ? 4 : version, out);
        break;
    }
    case PendingFrame::Url:
        EncodeText(f.values.empty() ? std::string() : f.values.front(), Latin1, out);
        break;
    case PendingFrame::UserText: {
        // The description joins the check because it shares the encoding byte with the values: a
        // Latin-1 value under a Cyrillic description must be written as UTF-16 too.
        std::vector<std::string> all = f.values;
        all.push_back(f.desc);
        const TextEncoding e = encodingFor(all);
        out.push_back(e);
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        AppendValues(f.values, e, version, out);
        break;
    }
    case PendingFrame::UserUrl: {
        const TextEncoding e = encodingFor({f.desc});
        out.push_back(e);
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        EncodeText(f.values.empty() ? std::string() : f.values.front(), Latin1, out);
        break;
    }
    case PendingFrame::Comment: {
        std::vector<std::string> all = f.values;
        all.push_back(f.desc);
        const TextEncoding e = encodingFor(all);
        out.push_back(e);
        // The language has no length or terminator in the frame, so it must be exactly three
        // bytes. ItemsToFrames guarantees this by cutting three characters out of the name.
        out.insert(out.end(), f.lang.begin(), f.lang.end());
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        // One text per comment frame: values of one name are joined like text frames in v2.3.
        std::string joined;
        for (std::size_t i = 0; i < f.values.size(); ++i) {
            joined += (i ? "/" : "") + f.values[i];
        }
        EncodeText(joined, e, out);
        break;
    }
    case PendingFrame::Picture: {
        // Only the description follows the encoding byte; the MIME type is Latin-1 with a single
        // zero byte whatever e is.
        const TextEncoding e = encodingFor({f.desc});
        out.push_back(e);
        EncodeText(f.mime, Latin1, out);
        out.push_back(0);
        out.push_back(f.pictureType);
        EncodeText(f.desc, e, out);
        AppendTerminator(e, out);
        out.insert(out.end(), f.payload.begin(), f.payload.end());
        break;
    }
    case PendingFrame::Raw:
        out = f.payload;
        break;
    case PendingFrame::Opaque:
        out = f.payload;
        // The version and flags go along with the body, because without them the extras in front
        // of the data could not be told from the data.
        frame.opaque = true;
        frame.opaqueVersion = f.opaqueVersion;
        frame.opaqueFlags = f.opaqueFlags;
        break;
    }
    return frame;
}

// Accepts exactly the eight characters that OpaqueName makes for versions 3 and 4. "TIT2#380"
// gives id "TIT2", version 3 and flags 0x80. The outputs are set only when it returns true.
bool ParseOpaqueName(const std::string& name, std::string& id, uint8_t& version, uint8_t& flags) {
    if (name.size() != 8 || name[4] != '#' || !IsFrameIdText(name.substr(0, 4)) ||
        (name[5] != '3' && name[5] != '4') || !std::isxdigit(static_cast<unsigned char>(name[6])) ||
        !std::isxdigit(static_cast<unsigned char>(name[7]))) {
        return false;
    }
    id = name.substr(0, 4);
    version = uint8_t(name[5] - '0');
    flags = uint8_t(std::strtoul(name.substr(6, 2).c_str(), nullptr, 16));
    return true;
}

} // namespace

const char* GenreName(int index) {
    return index >= 0 && index < kGenreCount ? kGenres[index] : "";
}

// Compares without regard to ASCII case and returns the ID3v1 number, or -1 for a name not in the
// table: "rock" gives 17. Equal lengths are checked first, so the inner loop stays within both
// strings.
int GenreIndex(const std::string& name) {
    for (int i = 0; i < kGenreCount; ++i) {
        const char* g = kGenres[i];
        if (name.size() == std::strlen(g)) {
            bool same = true;
            for (std::size_t k = 0; k < name.size() && same; ++k) {
                same = std::tolower(static_cast<unsigned char>(name[k])) ==
                       std::tolower(static_cast<unsigned char>(g[k]));
            }
            if (same) {
                return i;
            }
        }
    }
    return -1;
}

// Takes one TCON string apart into genre names. "(17)(8)Fusion" first yields Rock and Jazz, then
// the trailing text replaces Jazz, leaving Rock and Fusion. Empty text gives an empty list.
std::vector<std::string> ReadGenres(const std::string& text) {
    std::vector<std::string> genres;
    // Yields an empty string for anything that is not a known reference, an out-of-range number
    // included. The limit of three digits also keeps std::atoi from overflowing.
    auto reference = [](const std::string& ref) -> std::string {
        if (ref == "RX") {
            return "Remix";
        }
        if (ref == "CR") {
            return "Cover";
        }
        if (!ref.empty() && ref.size() <= 3 && IsDigits(ref, ref.size())) {
            return GenreName(std::atoi(ref.c_str()));
        }
        return std::string();
    };
    std::size_t at = 0;
    // A doubled "((" is an escaped bracket and not a reference, so the loop must stop in front of
    // it.
    while (at < text.size() && text[at] == '(' && at + 1 < text.size() && text[at + 1] != '(') {
        const std::size_t close = text.find(')', at);
        if (close == std::string::npos) {
            break;
        }
        const std::string name = reference(text.substr(at + 1, close - at - 1));
        // An unknown reference ends the loop without moving at, so its brackets stay part of the
        // text: "(Foo)Bar" comes out whole.
        if (name.empty()) {
            break;
        }
        genres.push_back(name);
        at = close + 1;
    }
    std::string rest = text.substr(at);
    // Undoes the escape that ItemsToFrames adds: "((Live)" becomes "(Live)".
    if (rest.compare(0, 2, "((") == 0) {
        rest.erase(0, 1);
    }
    if (!rest.empty()) {
        // A bare reference without brackets counts as well, so "17" reads as Rock.
        const std::string plain = reference(rest);
        // A refinement after references replaces the last of them, as v2.3 intends.
        if (!genres.empty()) {
            genres.pop_back();
        }
        genres.push_back(plain.empty() ? rest : plain);
    }
    return genres;
}

// Produces items in frame order, several for a frame with several values. Date frames are the
// exception: they are collected during the loop and joined after it, because the parts may come in
// any order.
std::vector<TagItem> FramesToItems(const Id3v2Tag& tag) {
    std::vector<TagItem> items;
    DateParts dates;
    bool haveTdrc = false;
    std::size_t yearSlot = std::string::npos;

    for (const Id3Frame& frame : tag.frames) {
        // Must come first: an opaque body is not plain text, so none of the parsing below may
        // touch it.
        if (frame.opaque) {
            TagItem item = RawItem(frame);
            item.name = OpaqueName(frame);
            items.push_back(std::move(item));
            continue;
        }
        const std::string& id = frame.id;
        const uint8_t* p = frame.body.data();
        const std::size_t n = frame.body.size();
        // The frames whose body starts with an encoding byte. Other W frames hold a bare Latin-1
        // URL and have none.
        const bool textual = (id[0] == 'T' || id == "IPLS" || id == "COMM" || id == "USLT" ||
                              id == "APIC" || id == "WXXX");
        // Without a valid encoding byte the text cannot be decoded, so the frame stays raw. Past
        // this check, p[0] may be read and trusted as an encoding in the textual branches.
        if (textual && (n == 0 || !ValidEncoding(p[0]))) {
            items.push_back(RawItem(frame));
            continue;
        }
        // Only the branches for textual frames use e; for other frames the cast value means
        // nothing.
        const TextEncoding e = n ? TextEncoding(p[0]) : Latin1;

        if (id == "TXXX") {
            const TextSpan span = FindTextEnd(p + 1, n - 1, e);
            const std::string desc = DecodeText(p + 1, span.length, e);
            std::vector<std::string> values =
                DecodeTextList(p + 1 + span.consumed, n - 1 - span.consumed, e);
            // Keeps the description in the list even when there is no value, since the loop below
            // makes one item per value.
            if (values.empty()) {
                values.push_back(std::string());
            }
            // Frames one version lacks travel as TXXX named by their id; take them back.
            const bool carried =
                (tag.major < 4 && kV24Only.count(desc)) || (tag.major >= 4 && kV23Only.count(desc));
            for (std::string& value : values) {
                items.push_back({carried ? desc : "TXXX:" + desc, std::move(value), {}});
            }
        } else if (id[0] == 'T' || id == "IPLS") {
            std::vector<std::string> values = DecodeTextList(p + 1, n - 1, e);
            if (id == "TYER" || id == "TDAT" || id == "TIME") {
                const std::string v = values.empty() ? std::string() : values.front();
                (id == "TYER" ? dates.year : id == "TDAT" ? dates.date : dates.time) = v;
                dates.any = true;
                // Remembers where the first date frame stood, so that the joined YEAR item can
                // take its place.
                if (yearSlot == std::string::npos) {
                    yearSlot = items.size();
                }
                continue;
            }
            // v2.3 ids get their v2.4 names, so an item is called the same whichever version it
            // came from; ItemsToFrames maps them back. A common name found below takes precedence:
            // TPE1 becomes ARTIST.
            std::string name = id == "TORY" ? "TDOR" : id == "IPLS" ? "TIPL" : id;
            if (id == "TDRC") {
                haveTdrc = true;
            }
            if (id == "TCON") {
                std::vector<std::string> genres;
                // One value can hold several references, so the list may grow: "(17)(8)" becomes
                // two GENRE items.
                for (const std::string& v : values) {
                    for (std::string& g : ReadGenres(v)) {
                        genres.push_back(std::move(g));
                    }
                }
                values = std::move(genres);
            }
            const std::string common = CommonNameOf(id);
            if (!common.empty()) {
                name = common;
            }
            for (std::string& value : values) {
                items.push_back({name, std::move(value), {}});
            }
        } else if (id == "COMM" || id == "USLT") {
            // One encoding byte and three language bytes are the least a comment can have; the
            // offsets below count on them.
            if (n < 4) {
                items.push_back(RawItem(frame));
                continue;
            }
            // Some writers leave the language zero: it reads as "XXX", ID3's unknown language.
            std::string lang(reinterpret_cast<const char*>(p + 1), 3);
            for (char c : lang) {
                if (c < 0x20 || c > 0x7E) {
                    lang = "XXX";
                    break;
                }
            }
            const TextSpan span = FindTextEnd(p + 4, n - 4, e);
            const std::string desc = DecodeText(p + 4, span.length, e);
            // Offset of the text itself: four fixed bytes, then the description with its
            // terminator.
            const std::size_t rest = 4 + span.consumed;
            const TextSpan text = FindTextEnd(p + rest, n - rest, e);
            items.push_back(
                {id + ":" + lang + ":" + desc, DecodeText(p + rest, text.length, e), {}});
        } else if (id == "WXXX") {
            const TextSpan span = FindTextEnd(p + 1, n - 1, e);
            const std::string desc = DecodeText(p + 1, span.length, e);
            const std::size_t rest = 1 + span.consumed;
            const TextSpan url = FindTextEnd(p + rest, n - rest, Latin1);
            items.push_back({"WXXX:" + desc, DecodeText(p + rest, url.length, Latin1), {}});
        } else if (id[0] == 'W') {
            const TextSpan url = FindTextEnd(p, n, Latin1);
            items.push_back({id, DecodeText(p, url.length, Latin1), {}});
        } else if (id == "APIC") {
            const TextSpan mime = FindTextEnd(p + 1, n - 1, Latin1);
            const std::size_t typeAt = 1 + mime.consumed;
            // consumed equal to length means the MIME type has no terminator. Then, or when
            // nothing follows it, there is no picture type to read.
            if (typeAt >= n || mime.consumed == mime.length) {
                items.push_back(RawItem(frame));
                continue;
            }
            const TextSpan desc = FindTextEnd(p + typeAt + 1, n - typeAt - 1, e);
            if (desc.consumed == desc.length) {
                items.push_back(RawItem(frame)); // no terminator: not a picture we can take apart
                continue;
            }
            TagItem item;
            // Type 3 with description "front" gives the name "APIC:3:front"; the MIME type becomes
            // the value and the image bytes the payload.
            item.name = "APIC:" + std::to_string(p[typeAt]) + ":" +
                        DecodeText(p + typeAt + 1, desc.length, e);
            item.value = DecodeText(p + 1, mime.length, Latin1);
            item.payload.assign(p + typeAt + 1 + desc.consumed, p + n);
            items.push_back(std::move(item));
        } else {
            items.push_back(RawItem(frame));
        }
    }

    if (dates.any) {
        std::vector<TagItem> dateItems;
        // A stamp needs a four-digit year to start with, and a TDRC in the tag has already given a
        // YEAR item, so a second one is not made. TYER "2004", TDAT "0605" and TIME "0708" become
        // "2004-05-06T07:08".
        if (IsDigits(dates.year, 4) && !haveTdrc) {
            std::string stamp = dates.year;
            const bool fullDate = IsDigits(dates.date, 4);
            // A stamp cannot have a time without a date, so a time counts only behind a full date.
            // Parts that do not fit are kept below under their own ids instead of being lost.
            const bool fullTime = fullDate && IsDigits(dates.time, 4);
            if (fullDate) {
                stamp += "-" + dates.date.substr(2, 2) + "-" + dates.date.substr(0, 2);
            }
            if (fullTime) {
                stamp += "T" + dates.time.substr(0, 2) + ":" + dates.time.substr(2, 2);
            }
            dateItems.push_back({"YEAR", stamp, {}});
            if (!fullDate && !dates.date.empty()) {
                dateItems.push_back({"TDAT", dates.date, {}});
            }
            if (!fullTime && !dates.time.empty()) {
                dateItems.push_back({"TIME", dates.time, {}});
            }
        } else {
            // Nothing to combine with: keep what there is under names that write it back.
            if (!dates.year.empty()) {
                dateItems.push_back({haveTdrc ? "TYER" : "YEAR", dates.year, {}});
            }
            if (!dates.date.empty()) {
                dateItems.push_back({"TDAT", dates.date, {}});
            }
            if (!dates.time.empty()) {
                dateItems.push_back({"TIME", dates.time, {}});
            }
        }
        // Items are only appended during the loop, so yearSlot is still a valid position; it is
        // set whenever dates.any is.
        items.insert(items.begin() + std::ptrdiff_t(yearSlot), dateItems.begin(), dateItems.end());
    }
    return items;
}

std::string CanonicalName(const std::string& name) {
    // Six is the length of the longest common name, "ARTIST". Longer names skip the copy and keep
    // their case, so "TXXX:mood" and "TXXX:MOOD" stay different.
    if (name.size() <= 6) {
        std::string upper = name;
        for (char& c : upper) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        for (const CommonName& common : kCommonNames) {
            if (upper == common.name) {
                return upper;
            }
        }
    }
    return name;
}

bool NeedsPayload(const std::string& name) {
    std::string id;
    uint8_t version, flags;
    if (name.compare(0, 5, "APIC:") == 0 || ParseOpaqueName(name, id, version, flags)) {
        return true;
    }
    // YEAR looks like a frame id but is a common name with a text value, hence the first test. T
    // and W frames and IPLS can be made from text; PRIV, for example, cannot.
    return FrameOfCommonName(CanonicalName(name)).empty() && IsFrameIdText(name) &&
           name[0] != 'T' && name[0] != 'W' && name != "IPLS";
}

// Kept items come first in their old order, then the updates in theirs. With two ARTIST items and
// a TITLE, an update "artist" removes both artists and leaves TITLE followed by the new one.
std::vector<TagItem> MergeItems(const std::vector<TagItem>& existing,
                                const std::vector<TagItem>& updates) {
    std::set<std::string> replaced;
    std::vector<const TagItem*> kept;
    for (const TagItem& update : updates) {
        // Text alone cannot stand for a frame of bytes: such an update changes nothing.
        if (update.payload.empty() && !update.value.empty() && NeedsPayload(update.name)) {
            continue;
        }
        // An empty update is entered too: it removes the old items here and is then passed over in
        // the last loop, which is how a name is deleted.
        replaced.insert(CanonicalName(update.name));
        kept.push_back(&update);
    }
    std::vector<TagItem> merged;
    for (const TagItem& item : existing) {
        if (!replaced.count(CanonicalName(item.name))) {
            merged.push_back(item);
        }
    }
    for (const TagItem* update : kept) {
        if (!update->value.empty() || !update->payload.empty()) {
            merged.push_back(*update);
        }
    }
    return merged;
}

// Collects first and encodes last, because several items can feed one frame and the encoding
// depends on all its texts. Frames come out in the order in which their first item appeared.
std::vector<Id3Frame> ItemsToFrames(const std::vector<TagItem>& items, int version) {
    std::vector<PendingFrame> pending;
    // Holds positions and not pointers, since pending moves its elements when it grows.
    std::map<std::string, std::size_t> byKey;
    // Returns the frame already begun under key, or starts one from proto. The reference is good
    // only until pending grows again, so use it at once.
    auto frameFor = [&](const std::string& key, PendingFrame proto) -> PendingFrame& {
        auto found = byKey.find(key);
        if (found != byKey.end()) {
            return pending[found->second];
        }
        byKey[key] = pending.size();
        pending.push_back(std::move(proto));
        return pending.back();
    };
    auto addText = [&](const std::string& id, const std::string& value) {
        PendingFrame proto;
        proto.id = id;
        proto.kind = PendingFrame::Text;
        frameFor(id, proto).values.push_back(value);
    };
    // v2.3's date frames always come together in one order, wherever their parts came from.
    auto addDatePart = [&](const std::string& id, const std::string& value) {
        // Reserves all three frames on the first date part, so TYER, TDAT and TIME stand together
        // even if TIME arrives first. Those that get no value are dropped at the end.
        if (version < 4 && !byKey.count("TYER")) {
            for (const char* part : {"TYER", "TDAT", "TIME"}) {
                PendingFrame proto;
                proto.id = part;
                proto.kind = PendingFrame::Text;
                frameFor(part, proto);
            }
        }
        addText(id, value);
    };
    auto addUserText = [&](const std::string& desc, const std::string& value) {
        PendingFrame proto;
        proto.id = "TXXX";
        proto.kind = PendingFrame::UserText;
        proto.desc = desc;
        frameFor("TXXX:" + desc, proto).values.push_back(value);
    };

    for (const TagItem& item : items) {
        const std::string name = CanonicalName(item.name);
        const std::string& value = item.value;
        const bool hasPayload = !item.payload.empty();
        // Nothing to write; an empty value with a payload goes on, as raw and opaque items look
        // like that.
        if (value.empty() && !hasPayload) {
            continue;
        }
        std::string opaqueId;
        uint8_t opaqueVersion, opaqueFlags;

        const std::string commonFrame = FrameOfCommonName(name);
        if (name == "YEAR") {
            if (value.empty()) {
                continue;
            }
            if (version >= 4) {
                addText("TDRC", value);
            } else {
                const DateParts parts = SplitTimestamp(value);
                addDatePart("TYER", parts.year);
                if (!parts.date.empty()) {
                    addDatePart("TDAT", parts.date);
                }
                if (!parts.time.empty()) {
                    addDatePart("TIME", parts.time);
                }
            }
        } else if (!commonFrame.empty()) {
            // A common name always means its text frame, whatever else came with it.
            if (value.empty()) {
                continue;
            }
            // A genre that starts with "(" would read as a reference: escape it as "((".
            addText(commonFrame, commonFrame == "TCON" && value[0] == '(' ? "(" + value : value);
        } else if (name.compare(0, 5, "TXXX:") == 0) {
            addUserText(name.substr(5), value);
        } else if (name.compare(0, 5, "WXXX:") == 0) {
            PendingFrame proto;
            proto.id = "WXXX";
            proto.kind = PendingFrame::UserUrl;
            proto.desc = name.substr(5);
            // A URL frame holds a single URL, so a later item of the same name replaces the
            // earlier one instead of adding to it.
            frameFor(name, proto).values.assign(1, value);
        } else if ((name.compare(0, 5, "COMM:") == 0 || name.compare(0, 5, "USLT:") == 0) &&
                   name.size() >= 9 && name[8] == ':') {
            PendingFrame proto;
            proto.id = name.substr(0, 4);
            proto.kind = PendingFrame::Comment;
            // The name is "COMM:eng:desc": characters 5 to 7 are the language, character 8 is the
            // colon checked above, and the description starts at 9 and may be empty.
            proto.lang = name.substr(5, 3);
            proto.desc = name.substr(9);
            frameFor(name, proto).values.push_back(value);
        } else if (name.compare(0, 5, "APIC:") == 0 && name.find(':', 5) != std::string::npos &&
                   IsDigits(name.substr(5, name.find(':', 5) - 5), name.find(':', 5) - 5) &&
                   name.find(':', 5) - 5 <= 3 && std::atoi(name.c_str() + 5) <= 255) {
            // The condition above has made sure that the type is at most three digits and 255, so
            // it fits the single byte that the frame has for it.
            const std::size_t colon = name.find(':', 5);
            PendingFrame f;
            f.id = "APIC";
            f.kind = PendingFrame::Picture;
            f.pictureType = uint8_t(std::atoi(name.c_str() + 5));
            f.desc = name.substr(colon + 1);
            // "image/" is what ID3v2 assumes for a picture without a stated type.
            f.mime = value.empty() ? std::string("image/") : value;
            f.payload = item.payload;
            pending.push_back(std::move(f)); // several pictures may share a description
        } else if (hasPayload && ParseOpaqueName(name, opaqueId, opaqueVersion, opaqueFlags)) {
            PendingFrame f;
            f.id = opaqueId;
            f.kind = PendingFrame::Opaque;
            f.payload = item.payload;
            f.opaqueVersion = opaqueVersion;
            f.opaqueFlags = opaqueFlags;
            // Frames whose extras cannot be put into the target version's form are left out of the
            // result.
            if (ConvertOpaque(f, version)) {
                pending.push_back(std::move(f));
            }
        } else if (hasPayload && IsFrameIdText(name)) {
            // The payload is a complete body, so it is written without encoding. This test stands
            // before the text branch so that a text frame kept raw, such as TPE1 with a bad
            // encoding byte, returns unchanged.
            PendingFrame f;
            f.id = name;
            f.kind = PendingFrame::Raw;
            f.payload = item.payload;
            pending.push_back(std::move(f));
        } else if (IsFrameIdText(name) && name != "TXXX" && name != "WXXX" &&
                   (name[0] == 'T' || name[0] == 'W' || name == "IPLS")) {
            std::string id = name;
            // Maps ids to the target version's equivalent: TDOR becomes TORY in v2.3, and TIPL and
            // TMCL both end up in IPLS there.
            if (name == "TYER") {
                id = version >= 4 ? "TDRC" : "TYER";
            } else if (name == "TORY" || name == "TDOR") {
                id = version >= 4 ? "TDOR" : "TORY";
            } else if (name == "IPLS" || name == "TIPL" || name == "TMCL") {
                id = version >= 4 ? (name == "TMCL" ? "TMCL" : "TIPL") : "IPLS";
            }
            // TMOO in v2.3 becomes a TXXX frame described "TMOO", which FramesToItems recognises
            // and turns back into a TMOO item.
            if (version < 4 && kV24Only.count(id)) {
                addUserText(id, value);
            } else if (version >= 4 && kV23Only.count(id)) {
                addUserText(id, value);
            } else if (id[0] == 'W') {
                PendingFrame proto;
                proto.id = id;
                proto.kind = PendingFrame::Url;
                frameFor(id, proto).values.assign(1, value);
            } else if (id == "TORY") {
                // TORY holds just a year, so "1999-05-01" is written as "1999".
                addText(id, SplitTimestamp(value).year);
            } else if (id == "TYER" || id == "TDAT" || id == "TIME") {
                addDatePart(id, value);
            } else {
                addText(id, value);
            }
        } else if (!value.empty()) {
            // Names that fit no frame become TXXX descriptions. They read back with the prefix,
            // "MYNAME" as "TXXX:MYNAME", and both spellings lead to the same frame here.
            addUserText(item.name, value);
        }
    }

    std::vector<Id3Frame> frames;
    frames.reserve(pending.size());
    for (PendingFrame& f : pending) {
        if (f.kind == PendingFrame::Text && f.values.empty()) {
            continue; // a date part that was reserved but never given
        }
        frames.push_back(BuildFrame(f, version));
    }
    return frames;
}

} // namespace mp3
