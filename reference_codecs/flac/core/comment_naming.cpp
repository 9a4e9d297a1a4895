#include "reference_codecs/flac/core/comment_naming.h"

#include "reference_codecs/mp3/core/byte_source.h"
#include "reference_codecs/mp3/core/element_names.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace flac {

namespace {

// The picture numbers element: width, height, depth and colours, 32-bit big-endian each.
constexpr std::size_t pictureNumbersSize = 16;
const char pictureNumbersPrefix[] = "PICTURE:";

struct FieldName {
    const char* field;
    const char* element;
};

// Fields whose element is the MP3 codec's name for the same thing (its ID3v2.4 frame id).
const FieldName fieldFrames[] = {
    {"DATE", "YEAR"},         {"ALBUMARTIST", "TPE2"},   {"COMPOSER", "TCOM"},
    {"CONDUCTOR", "TPE3"},    {"REMIXER", "TPE4"},       {"LYRICIST", "TEXT"},
    {"BPM", "TBPM"},          {"COPYRIGHT", "TCOP"},     {"ENCODEDBY", "TENC"},
    {"ENCODER", "TSSE"},      {"ISRC", "TSRC"},          {"LABEL", "TPUB"},
    {"MOOD", "TMOO"},         {"ORIGINALDATE", "TDOR"},  {"ALBUMSORT", "TSOA"},
    {"ARTISTSORT", "TSOP"},   {"TITLESORT", "TSOT"},     {"ALBUMARTISTSORT", "TSO2"},
    {"COMPOSERSORT", "TSOC"}, {"GROUPING", "TIT1"},      {"SUBTITLE", "TIT3"},
    {"LANGUAGE", "TLAN"},     {"MEDIA", "TMED"},         {"COMPILATION", "TCMP"},
    {"DISCSUBTITLE", "TSST"}, {"ORIGINALALBUM", "TOAL"}, {"ORIGINALARTIST", "TOPE"},
    {"COMMENT", "COMM:XXX:"}, {"LYRICS", "USLT:XXX:"},
};

// Number fields that join their total into one "n/total" element.
struct NumberPair {
    const char* number;
    const char* total;
    const char* element;
};
const NumberPair numberPairs[] = {
    {"TRACKNUMBER", "TRACKTOTAL", "TRACK"},
    {"DISCNUMBER", "DISCTOTAL", "TPOS"},
};

std::string Upper(std::string text) {
    for (char& c : text) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

bool SameName(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

std::string ElementOfField(const std::string& field) {
    const std::string upper = Upper(field);
    for (const FieldName& name : fieldFrames) {
        if (upper == name.field) {
            return name.element;
        }
    }
    for (const char* common : {"ARTIST", "TITLE", "ALBUM", "GENRE"}) {
        if (upper == common) {
            return upper;
        }
    }
    return field;
}

std::string FieldOfElement(const std::string& element) {
    const std::string canonical = mp3::CanonicalName(element);
    for (const FieldName& name : fieldFrames) {
        if (canonical == name.element) {
            return name.field;
        }
    }
    if (canonical.compare(0, 5, "TXXX:") == 0 && canonical.size() > 5) {
        return canonical.substr(5);
    }
    // A comment or lyrics with a language: the language has no place in a field.
    for (const char* id : {"COMM", "USLT"}) {
        if (canonical.size() >= 9 && canonical.compare(0, 4, id) == 0 && canonical[4] == ':' &&
            canonical[8] == ':') {
            const std::string field = canonical[0] == 'C' ? "COMMENT" : "LYRICS";
            return canonical.size() == 9 ? field : field + ":" + canonical.substr(9);
        }
    }
    return canonical;
}

// Field names are printable ASCII without '='.
std::string FieldNameFrom(std::string name) {
    for (char& c : name) {
        if (c < 0x20 || c > 0x7D || c == '=') {
            c = '_';
        }
    }
    return name;
}

const NumberPair* PairOfElement(const std::string& element) {
    const std::string canonical = mp3::CanonicalName(element);
    for (const NumberPair& pair : numberPairs) {
        if (canonical == pair.element) {
            return &pair;
        }
    }
    return nullptr;
}

// The element of a field, so that writing it gives the same field again: a field that merely
// looks like an element name of ours ("TPE2", "TRACK", "TXXX:x", "YEAR") comes as "TXXX:" + it.
std::string ItemNameOfField(const std::string& field) {
    const std::string element = ElementOfField(field);
    if (element == field && (PairOfElement(field) || FieldOfElement(field) != field ||
                             mp3::IsPictureName(field) || IsPictureNumbersName(field))) {
        return "TXXX:" + field;
    }
    return element;
}

// "n/total" with one slash between two non-empty parts, as reading joins a number and its total.
bool SplitJoined(const std::string& value, std::string& number, std::string& total) {
    const std::size_t slash = value.find('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == value.size() ||
        value.find('/', slash + 1) != std::string::npos) {
        return false;
    }
    number = value.substr(0, slash);
    total = value.substr(slash + 1);
    return true;
}

} // namespace

std::vector<mp3::TagItem> ItemsFromFields(const std::vector<std::string>& fields) {
    struct Field {
        std::string name, value;
    };
    std::vector<Field> split;
    for (const std::string& field : fields) {
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos || equals == 0) {
            continue; // no field name: nothing a reader or a writer can address
        }
        // What the codec interface can carry, which is what a write gives back: a name in the
        // characters a field name may hold, a value up to its first NUL, and no empty value
        // (the interface reads one as no value).
        std::string value = field.substr(equals + 1);
        value.erase(std::min(value.find('\0'), value.size()));
        if (!value.empty()) {
            split.push_back({FieldNameFrom(field.substr(0, equals)), std::move(value)});
        }
    }
    // A number takes its total as "n/total" when each occurs once and neither holds a slash; the
    // total stays an element of its own, so that a write can tell the two fields from one.
    std::set<std::string> joined;
    for (const NumberPair& pair : numberPairs) {
        int numbers = 0, totals = 0;
        bool slashes = false;
        for (const Field& f : split) {
            const bool number = SameName(f.name, pair.number), total = SameName(f.name, pair.total);
            numbers += number ? 1 : 0;
            totals += total ? 1 : 0;
            slashes = slashes || ((number || total) && f.value.find('/') != std::string::npos);
        }
        if (numbers == 1 && totals == 1 && !slashes) {
            joined.insert(pair.number);
        }
    }
    std::vector<mp3::TagItem> items;
    for (const Field& f : split) {
        const NumberPair* pair = nullptr;
        for (const NumberPair& candidate : numberPairs) {
            if (SameName(f.name, candidate.number)) {
                pair = &candidate;
            }
        }
        if (pair == nullptr) {
            items.push_back({ItemNameOfField(f.name), f.value, {}});
            continue;
        }
        std::string value = f.value;
        if (joined.count(pair->number)) {
            for (const Field& t : split) {
                if (SameName(t.name, pair->total)) {
                    value += "/" + t.value;
                }
            }
        }
        items.push_back({pair->element, value, {}});
    }
    return items;
}

std::vector<std::string> FieldsFromItems(const std::vector<mp3::TagItem>& items) {
    // "n/total" is written as the number alone only where reading joined it: the one element of
    // its name beside the one total, which holds the same total. Otherwise it goes as it came.
    std::set<const NumberPair*> joined;
    for (const NumberPair& pair : numberPairs) {
        const mp3::TagItem* number = nullptr;
        const mp3::TagItem* total = nullptr;
        int numbers = 0, totals = 0;
        for (const mp3::TagItem& item : items) {
            if (!item.payload.empty() || item.value.empty()) {
                continue;
            }
            if (PairOfElement(item.name) == &pair) {
                number = &item;
                ++numbers;
            } else if (SameName(FieldOfElement(item.name), pair.total)) {
                total = &item;
                ++totals;
            }
        }
        std::string n, t;
        if (numbers == 1 && totals == 1 && SplitJoined(number->value, n, t) && t == total->value &&
            total->value.find('/') == std::string::npos) {
            joined.insert(&pair);
        }
    }
    std::vector<std::string> fields;
    for (const mp3::TagItem& item : items) {
        // A picture without image data is still a picture, whose value is its MIME type.
        if (!item.payload.empty() || item.value.empty() || mp3::IsPictureName(item.name)) {
            continue;
        }
        if (const NumberPair* pair = PairOfElement(item.name)) {
            fields.push_back(
                std::string(pair->number) + "=" +
                (joined.count(pair) ? item.value.substr(0, item.value.find('/')) : item.value));
            continue;
        }
        const std::string name = FieldNameFrom(FieldOfElement(item.name));
        if (!name.empty()) {
            fields.push_back(name + "=" + item.value);
        }
    }
    return fields;
}

mp3::TagItem ItemFromPicture(const PictureBlock& picture) {
    return {"APIC:" + std::to_string(picture.pictureType) + ":" + picture.description, picture.mime,
            picture.data};
}

bool PictureFromItem(const mp3::TagItem& item, PictureBlock& picture) {
    if (!mp3::IsPictureName(item.name) || (item.payload.empty() && item.value.empty())) {
        return false;
    }
    const std::size_t colon = item.name.find(':', 5);
    const std::string type = item.name.substr(5, colon == std::string::npos ? colon : colon - 5);
    if (colon == std::string::npos || type.empty() || type.size() > 10 ||
        type.find_first_not_of("0123456789") != std::string::npos ||
        std::strtoull(type.c_str(), nullptr, 10) > UINT32_MAX) {
        return false;
    }
    picture = PictureBlock();
    picture.pictureType = uint32_t(std::strtoul(type.c_str(), nullptr, 10));
    picture.description = item.name.substr(colon + 1);
    picture.mime = item.value;
    picture.data = item.payload;
    return true;
}

bool IsPictureNumbersName(const std::string& name) {
    return name.compare(0, sizeof pictureNumbersPrefix - 1, pictureNumbersPrefix) == 0;
}

bool PictureNumbersDiffer(const PictureBlock& picture) {
    PictureBlock measured;
    ReadImageDimensions(picture.data, measured);
    return picture.width != measured.width || picture.height != measured.height ||
           picture.depth != measured.depth || picture.colors != measured.colors;
}

mp3::TagItem PictureNumbersItem(const PictureBlock& picture) {
    std::vector<uint8_t> numbers;
    for (uint32_t n : {picture.width, picture.height, picture.depth, picture.colors}) {
        mp3::PutBigEndian32(n, numbers);
    }
    return {pictureNumbersPrefix + ItemFromPicture(picture).name.substr(5), std::string(),
            std::move(numbers)};
}

bool TakePictureNumbers(const mp3::TagItem& numbers, const mp3::TagItem& pictureItem,
                        PictureBlock& picture) {
    if (!IsPictureNumbersName(numbers.name) || numbers.payload.size() != pictureNumbersSize ||
        numbers.name.substr(sizeof pictureNumbersPrefix - 1) != pictureItem.name.substr(5)) {
        return false;
    }
    const uint8_t* p = numbers.payload.data();
    picture.width = mp3::ReadBigEndian32(p);
    picture.height = mp3::ReadBigEndian32(p + 4);
    picture.depth = mp3::ReadBigEndian32(p + 8);
    picture.colors = mp3::ReadBigEndian32(p + 12);
    return true;
}

void AddMissingFields(const std::vector<mp3::TagItem>& foreign, std::vector<mp3::TagItem>& items) {
    // The field an element is written as; pictures by type, as the MP3 codec's tags rank them.
    auto key = [](const mp3::TagItem& item) {
        if (mp3::IsPictureName(item.name)) {
            return item.name.substr(0, item.name.find(':', 5));
        }
        const NumberPair* pair = PairOfElement(item.name);
        return Upper(pair ? pair->number : FieldNameFrom(FieldOfElement(item.name)));
    };
    std::set<std::string> held;
    for (const mp3::TagItem& item : items) {
        held.insert(key(item));
    }
    for (const mp3::TagItem& item : foreign) {
        if ((item.payload.empty() || mp3::IsPictureName(item.name)) && !held.count(key(item))) {
            items.push_back(item);
        }
    }
}

std::vector<mp3::TagItem> MergeItems(const std::vector<mp3::TagItem>& existing,
                                     const std::vector<mp3::TagItem>& updates) {
    // A picture from a text alone is one without image data, as the MP3 codec keeps it; its
    // numbers are nothing without their bytes.
    return mp3::MergeItemsBy(
        existing, updates, [](const std::string& name) { return Upper(name); },
        IsPictureNumbersName);
}

} // namespace flac
