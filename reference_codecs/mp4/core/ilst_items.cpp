/*
 * Translates between the bytes of an MP4 item list and the named elements the codecs share. On
 * reading, the bytes become items that hold typed values, and each value becomes one element whose
 * name identifies the item and, where the name alone is not enough, ends in the value's type and
 * width. On writing, existing and updated elements are merged by the item they name, turned back
 * into items with the values gathered per item, and rendered to bytes. The two directions depend
 * on each other: a name made on reading has to parse back to the same item and form, so the naming
 * functions and tables change together. Apart from constant tables no state is kept between calls.
 */
#include "reference_codecs/mp4/core/ilst_items.h"

#include "reference_codecs/mp4/core/mp4_atoms.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/text_encoding.h"

#include <algorithm>
#include <cstring>

namespace mp4 {

namespace {

// An item of this atom is identified by its mean and name children, not by the atom itself.
constexpr char freeformAtom[] = "----";
// The mean given to names that match no other item, and to TXXX: names.
constexpr char itunesMean[] = "com.apple.iTunes";

// Items whose element is the other codecs' name for the same thing.
struct ItemName {
    const char* atom;
    const char* element;
};
// Searched in both directions: KeyOfBase goes from element to atom, BaseOfKey from atom to
// element. Atoms are raw Latin-1 bytes. Some literals are split after \xA9 because a hex escape
// takes every hex digit that follows, so the A of "ART" would otherwise become part of it.
const ItemName itemNames[] = {
    {"\xA9nam", "TITLE"},
    {"\xA9"
     "ART",
     "ARTIST"},
    {"\xA9"
     "alb",
     "ALBUM"},
    {"\xA9"
     "day",
     "YEAR"},
    {"\xA9"
     "gen",
     "GENRE"},
    {"trkn", "TRACK"},
    {"disk", "TPOS"},
    {"aART", "TPE2"},
    {"\xA9wrt", "TCOM"},
    {"\xA9"
     "cmt",
     "COMM:XXX:"},
    {"\xA9lyr", "USLT:XXX:"},
    {"\xA9grp", "TIT1"},
    {"\xA9too", "TSSE"},
    {"cprt", "TCOP"},
    {"tmpo", "TBPM"},
    {"cpil", "TCMP"},
    {"sonm", "TSOT"},
    {"soar", "TSOP"},
    {"soaa", "TSO2"},
    {"soal", "TSOA"},
    {"soco", "TSOC"},
    {"covr", "APIC:3:"},
};

// Decides where an element carries the value: Text, Integer and Pair in its text, Image with the
// MIME type as text and the bytes as payload, Binary as payload alone.
enum class Form { Text, Integer, Pair, Image, Binary };

// The defaults describe plain UTF-8 text. Two forms are compared to decide whether an element's
// name needs a suffix, so a new field here belongs in the comparison too.
struct ValueForm {
    Form form = Form::Text;
    uint32_t type = 1;
    uint32_t width = 0; // bytes of a number or pair
    bool operator==(const ValueForm& o) const {
        return form == o.form && type == o.type && width == o.width;
    }
};

// The identity of an item. The atom is four raw bytes, not UTF-8; mean and name stay empty unless
// the atom is the freeform one.
struct ItemKey {
    std::string atom, mean, name;
    bool operator==(const ItemKey& o) const {
        return atom == o.atom && mean == o.mean && name == o.name;
    }
};

bool IsTextType(uint32_t type) {
    return type == 1 || type == 2 || type == 4 || type == 5;
}
// These two types hold big-endian 16-bit units; the other text types are taken as UTF-8.
bool IsWideText(uint32_t type) {
    return type == 2 || type == 5;
}
// Widths of plain integers. Six is missing because only a pair can be that wide; SplitSuffix
// admits it separately.
bool IsNumberWidth(uint32_t width) {
    return width == 1 || width == 2 || width == 3 || width == 4 || width == 8;
}

// The form iTunes writes an item in.
ValueForm DefaultForm(const std::string& atom) {
    // A pair is two zero bytes, a 16-bit number and a 16-bit total, which makes 6 bytes; trkn has
    // two more zero bytes at the end.
    if (atom == "trkn" || atom == "disk") {
        return {Form::Pair, 0, atom == "trkn" ? 8u : 6u};
    }
    // Type 0 says nothing about the content, so ElementOf reads it as a number for this atom only.
    if (atom == "gnre") {
        return {Form::Integer, 0, 2};
    }
    if (atom == "covr") {
        return {Form::Image, 0, 0};
    }
    for (const char* one : {"cpil", "pgap", "rtng", "stik", "hdvd", "akID", "shwm", "pcst"}) {
        if (atom == one) {
            return {Form::Integer, 21, 1};
        }
    }
    if (atom == "tmpo") {
        return {Form::Integer, 21, 2};
    }
    for (const char* four : {"tvsn", "tves", "cnID", "geID", "atID", "sfID", "cmID"}) {
        if (atom == four) {
            return {Form::Integer, 21, 4};
        }
    }
    if (atom == "plID") {
        return {Form::Integer, 21, 8};
    }
    // Anything else, freeform items included, defaults to UTF-8 text.
    return {};
}

// --- texts

bool DecodeUtf8(const std::string& text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the sequence length. A stray continuation byte or a
        // lead of 0xF8 and above gets 0 and fails the text.
        const std::size_t length = b < 0x80         ? 1
                                   : (b >> 5) == 6  ? 2
                                   : (b >> 4) == 14 ? 3
                                   : (b >> 3) == 30 ? 4
                                                    : 0;
        if (!length || i + length > text.size()) {
            return false;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest code point each length may encode. It refuses overlong forms such as C0 80,
        // which decodes to 0 but needs at least 0x80 for two bytes.
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        out.push_back(c);
        i += length;
    }
    return true;
}

// Texts the element can carry: well-formed, without NUL (element texts end at one).
bool TextOfValue(const DataValue& value, std::string& text) {
    text.clear();
    // Narrow text is copied byte for byte and decoded only as a check. A false result leaves text
    // partly or wholly filled, so callers use it only after true.
    if (!IsWideText(value.type)) {
        text.assign(value.bytes.begin(), value.bytes.end());
        std::u32string points;
        return DecodeUtf8(text, points) && text.find('\0') == std::string::npos;
    }
    if (value.bytes.size() % 2) {
        return false;
    }
    for (std::size_t i = 0; i < value.bytes.size(); i += 2) {
        char32_t c = tags::ReadBigEndian16(&value.bytes[i]);
        // A high surrogate needs a whole low unit after it; one at the very end falls through to
        // the next branch and is refused. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < value.bytes.size()) {
            const char32_t low = tags::ReadBigEndian16(&value.bytes[i + 2]);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low unit, on top of the loop's own step.
            i += 2;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            return false;
        }
        tags::AppendUtf8(c, text);
    }
    return true;
}

// The wide branch appends while the narrow one replaces, so out is expected to be empty on entry,
// as it is in ValueOf.
void EncodeText(const std::string& text, uint32_t type, std::vector<uint8_t>& out) {
    if (!IsWideText(type)) {
        out.assign(text.begin(), text.end());
        return;
    }
    std::u32string points;
    DecodeUtf8(text, points);
    for (char32_t c : points) {
        if (c >= 0x10000) {
            // Less 0x10000, the code point fits in 20 bits: the upper ten go into the high
            // surrogate and the lower ten into the low one, the reverse of TextOfValue.
            const char32_t v = c - 0x10000;
            for (char32_t unit : {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)}) {
                out.push_back(uint8_t(unit >> 8));
                out.push_back(uint8_t(unit));
            }
        } else {
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c));
        }
    }
}

// Element names are UTF-8 but atoms are bytes, so the byte 0xA9 has to become the two bytes C2 A9.
// The cast matters where char is signed: 0xA9 would otherwise be negative.
std::string Utf8OfLatin1(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        tags::AppendUtf8(static_cast<unsigned char>(c), out);
    }
    return out;
}

// Fails for a code point above 0xFF, which no single atom byte can hold.
bool Latin1OfUtf8(const std::string& text, std::string& out) {
    std::u32string points;
    if (!DecodeUtf8(text, points)) {
        return false;
    }
    out.clear();
    for (char32_t c : points) {
        if (c > 0xFF) {
            return false;
        }
        out += char(c);
    }
    return true;
}

// Refuses the Latin-1 control ranges 0x00-0x1F and 0x7F-0x9F; BaseOfKey writes such atoms in hex.
bool IsPrintableAtom(const std::string& atom) {
    return std::all_of(atom.begin(), atom.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b >= 0xA0;
    });
}

// Lower case only, for writing and for reading: a name with upper-case hex digits is not taken as
// an atom in hex.
const char hexDigits[] = "0123456789abcdef";

// --- numbers

bool ParseNumber(const std::string& text, bool isSigned, uint32_t width, uint64_t& bits) {
    std::size_t at = 0;
    // A minus counts as a sign only for signed numbers; otherwise it fails as a non-digit. Empty
    // text and a lone "-" are refused just below.
    const bool negative = isSigned && !text.empty() && text[0] == '-';
    at = negative ? 1 : 0;
    // UINT64_MAX has 20 digits. Leading zeros count towards the limit.
    if (at >= text.size() || text.size() - at > 20) {
        return false;
    }
    uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        const uint64_t digit = uint64_t(text[at] - '0');
        // Tested before multiplying, since the product itself could wrap around.
        if (magnitude > (UINT64_MAX - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    const unsigned bitsWide = width * 8;
    if (isSigned) {
        // Two's complement reaches one further below zero than above: for one byte the limit is
        // 128, so "-128" passes and "128" does not.
        const uint64_t limit = uint64_t(1) << (bitsWide - 1); // magnitude of the lowest value
        if (negative ? magnitude > limit : magnitude >= limit) {
            return false;
        }
        bits = negative ? uint64_t(0) - magnitude : magnitude;
    } else {
        // Shifting a 64-bit value by 64 is undefined, hence the width test first, here and in the
        // mask below.
        if (bitsWide < 64 && magnitude >> bitsWide) {
            return false;
        }
        bits = magnitude;
    }
    // Drops the sign bits above the width: -2 in one byte is 0xFF...FE before the mask and 0xFE
    // after it.
    if (bitsWide < 64) {
        bits &= (uint64_t(1) << bitsWide) - 1;
    }
    return true;
}

// Expects 1 to 8 big-endian bytes; ElementOf checks the width with IsNumberWidth before calling.
std::string NumberText(const std::vector<uint8_t>& bytes, bool isSigned) {
    uint64_t bits = 0;
    for (uint8_t b : bytes) {
        bits = (bits << 8) | b;
    }
    const unsigned bitsWide = unsigned(bytes.size() * 8);
    // Extends the sign to 64 bits. The single byte 0xFE becomes 0xFF...FE and prints as "-2".
    if (isSigned && bitsWide < 64 && (bits >> (bitsWide - 1)) & 1) {
        bits |= ~uint64_t(0) << bitsWide;
    }
    if (isSigned && int64_t(bits) < 0) {
        // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in
        // int64_t.
        return "-" + std::to_string(uint64_t(0) - bits);
    }
    return std::to_string(bits);
}

bool ParsePair(const std::string& text, uint64_t& number, uint64_t& total) {
    // Without a slash, substr takes the whole text and the total stays 0. "3/12" gives 3 and 12;
    // "3/", "/12" and a part above 65535 fail.
    const std::size_t slash = text.find('/');
    total = 0;
    return ParseNumber(text.substr(0, slash), false, 2, number) &&
           (slash == std::string::npos || ParseNumber(text.substr(slash + 1), false, 2, total));
}

// --- pictures

const struct {
    uint32_t type;
    // In lower case, because ImageType lowers the given name before comparing.
    const char* mime;
} imageTypes[] = {{13, "image/jpeg"}, {14, "image/png"}, {27, "image/bmp"}};

// A known MIME name decides without a look at the bytes; the leading bytes are consulted only when
// the name is not recognised. The result is 0 when neither helps, and ElementOf then reads such a
// value back as binary, not as a picture.
uint32_t ImageType(const std::string& mime, const std::vector<uint8_t>& image) {
    std::string lower = mime;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (const auto& known : imageTypes) {
        if (lower == known.mime) {
            return known.type;
        }
    }
    if (lower == "image/jpg") {
        return 13;
    }
    static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    if (image.size() >= 4 && std::equal(png, png + 4, image.begin())) {
        return 14;
    }
    if (image.size() >= 2 && image[0] == 0xFF && image[1] == 0xD8) {
        return 13;
    }
    if (image.size() >= 2 && image[0] == 'B' && image[1] == 'M') {
        return 27;
    }
    return 0;
}

// --- names

// "#type" or "#type.width" at the end of a name; the name without it in base.
bool SplitSuffix(const std::string& name, std::string& base, uint32_t& type, uint32_t& width) {
    // The last '#' counts, so a name may contain others. If what follows is not a valid suffix,
    // the function fails without touching its outputs and the '#' stays part of the name.
    const std::size_t hash = name.rfind('#');
    if (hash == std::string::npos) {
        return false;
    }
    const std::string suffix = name.substr(hash + 1);
    const std::size_t dot = suffix.find('.');
    uint64_t t = 0, w = 0;
    // "TBPM#21.2" splits into TBPM, type 21 and width 2. An explicit width of 0 is refused, so a
    // width of 0 in the result means that none was given.
    if (!ParseNumber(suffix.substr(0, dot), false, 4, t) ||
        (dot != std::string::npos && (!ParseNumber(suffix.substr(dot + 1), false, 1, w) ||
                                      (!IsNumberWidth(uint32_t(w)) && w != 6)))) {
        return false;
    }
    base = name.substr(0, hash);
    type = uint32_t(t);
    width = uint32_t(w);
    return true;
}

ItemKey Freeform(const std::string& mean, const std::string& name) {
    return {freeformAtom, mean, name};
}

// A freeform name ends its mean at the first ':', so a mean's own ':' (and '%') is escaped.
std::string EscapedMean(const std::string& mean) {
    std::string out;
    for (char c : mean) {
        // Escaping '%' as well keeps a literal "%3A" intact: it is written as "%253A" and read
        // back as "%3A", not as a colon.
        out += c == ':' ? "%3A" : c == '%' ? "%25" : std::string(1, c);
    }
    return out;
}
std::string UnescapedMean(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "%3A") == 0 || text.compare(i, 3, "%25") == 0) {
            // The third character tells the two escapes apart: 'A' ends "%3A" and '5' ends "%25".
            out += text[i + 2] == 'A' ? ':' : '%';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The item a name without its suffix makes.
ItemKey KeyOfBase(const std::string& base) {
    // The order of the tests matters: explicit freeform names first, then the table, then the
    // looser families, then raw atoms. A "----:" name without a second colon is not taken here.
    if (base.compare(0, 5, "----:") == 0 && base.find(':', 5) != std::string::npos) {
        const std::size_t colon = base.find(':', 5);
        return Freeform(UnescapedMean(base.substr(5, colon - 5)), base.substr(colon + 1));
    }
    const std::string canonical = tags::CanonicalName(base);
    for (const ItemName& known : itemNames) {
        if (canonical == known.element) {
            return {known.atom, "", ""};
        }
    }
    // Pictures of every kind share the one covr item, just as comments and lyrics of any language
    // or description share theirs below.
    if (tags::IsPictureName(base)) {
        return {"covr", "", ""};
    }
    if (base.compare(0, 5, "COMM:") == 0) {
        return {"\xA9"
                "cmt",
                "", ""};
    }
    if (base.compare(0, 5, "USLT:") == 0) {
        return {"\xA9lyr", "", ""};
    }
    if (base.compare(0, 5, "TXXX:") == 0) {
        return Freeform(itunesMean, base.substr(5));
    }
    // Exactly eight hex digits after "0x", the form BaseOfKey writes. strchr also finds the
    // terminating NUL, hence the extra test of c.
    if (base.size() == 10 && base.compare(0, 2, "0x") == 0 &&
        std::all_of(base.begin() + 2, base.end(),
                    [](char c) { return std::strchr(hexDigits, c) && c; })) {
        std::string atom;
        for (std::size_t i = 2; i < 10; i += 2) {
            // Two digits make one byte, so "0xa96e616d" gives 0xA9 followed by "nam".
            atom += char(std::strchr(hexDigits, base[i]) - hexDigits) * 16 +
                    char(std::strchr(hexDigits, base[i + 1]) - hexDigits);
        }
        return {atom, "", ""};
    }
    // Four capitals or digits are another codec's frame id ("TPE3"), not an item of that name.
    std::string atom;
    // The freeform atom is left out because it means nothing without a mean and a name.
    if (Latin1OfUtf8(base, atom) && atom.size() == 4 && IsPrintableAtom(atom) &&
        atom != freeformAtom && !tags::IsFrameIdText(base)) {
        return {atom, "", ""};
    }
    // A name that fits nowhere else is kept whole as a freeform name, so every name makes some
    // item.
    return Freeform(itunesMean, base);
}

// The inverse of KeyOfBase. ElementOf parses the result again and relies on getting the same key
// back.
std::string BaseOfKey(const ItemKey& key) {
    if (key.atom == freeformAtom) {
        return "----:" + EscapedMean(key.mean) + ":" + key.name;
    }
    for (const ItemName& known : itemNames) {
        if (key.atom == known.atom) {
            return known.element;
        }
    }
    // An atom whose name would read as another item ("TPE2", "YEAR", "ab#1") or is not
    // printable is named by its four bytes in hex.
    const std::string name = Utf8OfLatin1(key.atom);
    // Parsing the name back is the test. A raw atom "TPE2" would come back as aART, so it is named
    // "0x54504532" instead.
    if (!IsPrintableAtom(key.atom) || name.find('#') != std::string::npos ||
        !(KeyOfBase(name) == key)) {
        std::string hex = "0x";
        for (char c : key.atom) {
            // Without the cast a negative char would shift to a negative index; the mask on the
            // next line needs none.
            hex += hexDigits[static_cast<unsigned char>(c) >> 4];
            hex += hexDigits[c & 15];
        }
        return hex;
    }
    return name;
}

// An element name taken apart: the item it makes and the form its value is in.
struct ParsedName {
    ItemKey key;
    ValueForm form;
    // Whether the name itself stated the form, as opposed to the atom's default. ItemsOfElements
    // needs this to know if the type must be kept.
    bool suffixed = false;
};

ParsedName ParseName(const std::string& name) {
    ParsedName parsed;
    std::string base;
    uint32_t type = 0, width = 0;
    parsed.suffixed = SplitSuffix(name, base, type, width);
    parsed.key = KeyOfBase(parsed.suffixed ? base : name);
    parsed.form = DefaultForm(parsed.key.atom);
    if (parsed.suffixed) {
        // Only a suffix with a width can ask for a number or a pair, and a pair also needs one of
        // these two atoms and type 0.
        const bool pair = parsed.key.atom == "trkn" || parsed.key.atom == "disk";
        if (width) {
            parsed.form = {pair && type == 0 ? Form::Pair : Form::Integer, type, width};
            // A width that does not suit the form turns it into bytes: "disk#0.4" and "TBPM#21.6"
            // both become Binary.
            if (parsed.form.form == Form::Pair ? (width != 6 && width != 8)
                                               : !IsNumberWidth(width)) {
                parsed.form = {Form::Binary, type, 0};
            }
        } else {
            // Without a width a type is either text or bytes, so "TBPM#21" is Binary, not a
            // number.
            parsed.form = {IsTextType(type) ? Form::Text : Form::Binary, type, 0};
        }
    }
    return parsed;
}

// The NUL separators keep the parts from running together, so mean "ab" with name "c" differs from
// mean "a" with name "bc".
std::string KeyText(const ItemKey& key) {
    return key.atom + '\0' + key.mean + '\0' + key.name;
}

// Ignores the suffix: "TITLE" and "TITLE#2" lead to the same item and share a key.
std::string NameKey(const std::string& name) {
    return KeyText(ParseName(name).key);
}

bool TextCannotMake(const std::string& name) {
    const Form form = ParseName(name).form.form;
    return form == Form::Image || form == Form::Binary;
}

// The element of one value of an item.
tags::TagItem ElementOf(const ItemKey& key, const DataValue& value) {
    tags::TagItem element;
    // Binary until a branch below finds a form that ValueOf can turn back into the same bytes.
    ValueForm form{Form::Binary, value.type, 0};
    const std::size_t size = value.bytes.size();
    const uint8_t* b = value.bytes.data();
    const bool pairItem = key.atom == "trkn" || key.atom == "disk";
    std::string text;
    if (key.atom == "covr" && size &&
        std::any_of(std::begin(imageTypes), std::end(imageTypes),
                    [&](const auto& t) { return t.type == value.type; })) {
        form = {Form::Image, 0, 0};
        for (const auto& known : imageTypes) {
            if (known.type == value.type) {
                element.value = known.mime;
            }
        }
        element.payload = value.bytes;
    } else if (pairItem && value.type == 0 && (size == 6 || size == 8) && !b[0] && !b[1] &&
               (size == 6 || (!b[6] && !b[7]))) {
        form = {Form::Pair, 0, uint32_t(size)};
        // Reached only when the unused bytes are zero, since ValueOf writes zeros there and other
        // content would be lost. 00 00 00 03 00 0C 00 00 reads "3/12"; a total of 0 is left out,
        // and ParsePair supplies it again.
        const uint32_t number = tags::ReadBigEndian16(b + 2), total = tags::ReadBigEndian16(b + 4);
        element.value = std::to_string(number) + (total ? "/" + std::to_string(total) : "");
    } else if ((value.type == 21 || value.type == 22 || (value.type == 0 && key.atom == "gnre")) &&
               IsNumberWidth(uint32_t(size))) {
        form = {Form::Integer, value.type, uint32_t(size)};
        element.value = NumberText(value.bytes, value.type == 21);
    } else if (IsTextType(value.type) && TextOfValue(value, text)) {
        form = {Form::Text, value.type, 0};
        element.value = text;
    } else {
        element.payload = value.bytes;
    }
    // A covr value that is no picture is named by its atom, not as a picture.
    const std::string base =
        key.atom == "covr" && form.form != Form::Image ? "covr" : BaseOfKey(key);
    // The form goes into the name where the name alone would make another item or form.
    const ParsedName plain = ParseName(base);
    const bool imageDefault = form.form == Form::Image && DefaultForm(key.atom).form == Form::Image;
    // A two-byte tmpo of type 21 is the default and becomes "TBPM"; with one byte it becomes
    // "TBPM#21.1". A freeform name that itself ends like a suffix also gets one, because only the
    // last '#' is split off.
    if (plain.suffixed || !(plain.key == key) || (!imageDefault && !(plain.form == form))) {
        element.name = base + "#" + std::to_string(form.type);
        if (form.form == Form::Integer || form.form == Form::Pair) {
            element.name += "." + std::to_string(form.width);
        }
    } else {
        element.name = base;
    }
    return element;
}

// The value an element makes in its form; false when its text does not make that form.
bool ValueOf(const ParsedName& parsed, const tags::TagItem& element, DataValue& value) {
    value = DataValue();
    value.type = parsed.form.type;
    uint64_t bits = 0, number = 0, total = 0;
    switch (parsed.form.form) {
    case Form::Text:
        EncodeText(element.value, value.type, value.bytes);
        return true;
    case Form::Integer:
        if (!ParseNumber(element.value, value.type == 21, parsed.form.width, bits)) {
            return false;
        }
        // Most significant byte first: 300 in two bytes is 01 2C. The condition decrements i, so
        // the loop ends correctly at 0 although i is unsigned.
        for (uint32_t i = parsed.form.width; i-- > 0;) {
            value.bytes.push_back(uint8_t(bits >> (8 * i)));
        }
        return true;
    case Form::Pair:
        if (!ParsePair(element.value, number, total)) {
            return false;
        }
        value.bytes = {
            0, 0, uint8_t(number >> 8), uint8_t(number), uint8_t(total >> 8), uint8_t(total)};
        // ParseName lets only widths 6 and 8 through as pairs, so this never cuts into the total.
        value.bytes.resize(parsed.form.width, 0);
        return true;
    case Form::Image:
        // The type comes from the picture, because the default image form has none of its own.
        value.type = ImageType(element.value, element.payload);
        value.bytes = element.payload;
        return !element.payload.empty();
    case Form::Binary:
        value.bytes = element.payload;
        // Text without bytes is refused; an element with neither makes an empty value.
        return !element.payload.empty() || element.value.empty();
    }
    return false;
}

// Finds the item or appends it, so items keep the order in which they are first named. The
// reference lasts only until the next item is added.
IlstItem& ItemFor(const ItemKey& key, std::vector<IlstItem>& items) {
    for (IlstItem& item : items) {
        if (item.atom == key.atom && item.mean == key.mean && item.name == key.name) {
            return item;
        }
    }
    items.push_back({key.atom, key.mean, key.name, {}});
    return items.back();
}

// A child atom of an item: where its payload is and what it is.
bool NextChild(const uint8_t* bytes, std::size_t size, std::size_t& at, AtomHeader& header) {
    // On failure at does not move. On success it already points past the child, which is why
    // callers save the start beforehand.
    if (!ReadAtomHeader(bytes + at, size - at, false, header)) {
        return false;
    }
    at += std::size_t(header.size);
    return true;
}

void PutFullAtom(const char* type, const std::vector<uint8_t>& payload, std::vector<uint8_t>& out) {
    // The 12 bytes are size, type and a zero word for version and flags. type must supply at least
    // four characters.
    tags::PutBigEndian32(uint32_t(payload.size() + 12), out);
    out.insert(out.end(), type, type + 4);
    tags::PutBigEndian32(0, out);
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

bool ParseIlst(const uint8_t* bytes, std::size_t size, std::vector<IlstItem>& items) {
    // On failure items still holds those read before the bad one, so the result counts only when
    // true is returned.
    items.clear();
    std::size_t at = 0;
    while (at < size) {
        AtomHeader header;
        const std::size_t itemStart = at;
        if (!NextChild(bytes, size, at, header)) {
            return false;
        }
        IlstItem item;
        item.atom = header.type;
        const uint8_t* body = bytes + itemStart + header.headerSize;
        const std::size_t bodySize = std::size_t(header.size - header.headerSize);
        bool hasMean = false, hasName = false;
        for (std::size_t child = 0; child < bodySize;) {
            AtomHeader part;
            const std::size_t partStart = child;
            if (!NextChild(body, bodySize, child, part)) {
                return false;
            }
            const uint8_t* p = body + partStart + part.headerSize;
            const std::size_t n = std::size_t(part.size - part.headerSize);
            // A data child starts with four bytes of type and four of locale, so a shorter one is
            // refused below.
            if (part.type == "data" && n >= 8) {
                item.values.push_back({tags::ReadBigEndian32(p), tags::ReadBigEndian32(p + 4),
                                       std::vector<uint8_t>(p + 8, p + n)});
            } else if (item.atom == freeformAtom && (part.type == "mean" || part.type == "name") &&
                       n >= 4) {
                (part.type == "mean" ? item.mean : item.name).assign(p + 4, p + n);
                (part.type == "mean" ? hasMean : hasName) = true;
            } else {
                // Any other child fails the whole list. RenderIlst writes only mean, name and
                // data, so an ignored child would vanish at the next write.
                return false;
            }
        }
        // Tracked by flags and not by the strings, since a mean or name that is present may be
        // empty.
        if (item.atom == freeformAtom && (!hasMean || !hasName)) {
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool RenderIlst(const std::vector<IlstItem>& items, std::vector<uint8_t>& out) {
    // Appends to out. On failure out keeps the items rendered so far.
    for (const IlstItem& item : items) {
        std::vector<uint8_t> body;
        if (item.atom == freeformAtom) {
            PutFullAtom("mean", std::vector<uint8_t>(item.mean.begin(), item.mean.end()), body);
            PutFullAtom("name", std::vector<uint8_t>(item.name.begin(), item.name.end()), body);
        }
        for (const DataValue& value : item.values) {
            // 16 bytes precede the content: size, "data", type and locale. The total has to fit
            // the 32-bit size field, as does the whole item below with its 8-byte header.
            if (value.bytes.size() > 0xFFFFFFFFu - 16) {
                return false;
            }
            tags::PutBigEndian32(uint32_t(value.bytes.size() + 16), body);
            body.insert(body.end(), {'d', 'a', 't', 'a'});
            tags::PutBigEndian32(value.type, body);
            tags::PutBigEndian32(value.locale, body);
            body.insert(body.end(), value.bytes.begin(), value.bytes.end());
        }
        if (body.size() > 0xFFFFFFFFu - 8) {
            return false;
        }
        tags::PutBigEndian32(uint32_t(body.size() + 8), out);
        out.insert(out.end(), item.atom.begin(), item.atom.end());
        out.insert(out.end(), body.begin(), body.end());
    }
    return true;
}

std::vector<tags::TagItem> ElementsOfItems(const std::vector<IlstItem>& items) {
    std::vector<tags::TagItem> elements;
    for (const IlstItem& item : items) {
        // One element per value, so an item with several values gives several elements of the same
        // base name, and one without values gives none.
        for (const DataValue& value : item.values) {
            elements.push_back(ElementOf({item.atom, item.mean, item.name}, value));
        }
    }
    return elements;
}

std::vector<IlstItem> ItemsOfElements(const std::vector<tags::TagItem>& elements) {
    std::vector<IlstItem> items;
    for (const tags::TagItem& element : elements) {
        ParsedName parsed = ParseName(element.name);
        // Bytes where a text was expected: text that an element cannot carry (type kept), or
        // another codec's frame (implicit type).
        if (parsed.form.form == Form::Text && !element.payload.empty()) {
            // The type from a suffix is kept so that "TITLE#1" with bytes is written back as type
            // 1; a plain "TITLE" with bytes gets type 0.
            parsed.form = {Form::Binary, parsed.suffixed ? parsed.form.type : 0, 0};
        }
        DataValue value;
        if (!ValueOf(parsed, element, value)) {
            if (parsed.form.form == Form::Image || element.value.empty()) {
                continue; // a picture without image bytes has no place in covr
            }
            // A number or pair its text does not make stays as text, under its own name.
            parsed = {Freeform(itunesMean, element.name), ValueForm(), false};
            // Cannot fail: the form is now plain text, which ValueOf always accepts.
            ValueOf(parsed, element, value);
        }
        // Elements that lead to the same item become further values of it, undoing the split made
        // by ElementsOfItems.
        ItemFor(parsed.key, items).values.push_back(std::move(value));
    }
    return items;
}

std::vector<tags::TagItem> MergeItems(const std::vector<tags::TagItem>& existing,
                                      const std::vector<tags::TagItem>& updates) {
    // NameKey matches elements by the item they name and not by their spelling.
    return tags::MergeItemsBy(existing, updates, NameKey, TextCannotMake);
}

bool WritableFromText(const std::string& name) {
    // Judged from the name alone. "TBPM" counts as writable even though a particular text may not
    // be a number; ItemsOfElements deals with that case.
    return !TextCannotMake(name);
}

} // namespace mp4
