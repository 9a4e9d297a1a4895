#include "reference_codecs/tags/comment_naming.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/byte_source.h"
#include "reference_codecs/tags/element_names.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace tags {

namespace {

// The picture numbers element: width, height, depth and colours, 32-bit big-endian each.
constexpr std::size_t pictureNumbersSize = 16;
const char pictureNumbersPrefix[] = "PICTURE:";

struct FieldName {
    const char* field;
    const char* element;
};

// Fields whose element is the ID3 name for the same thing (its ID3v2.4 frame id).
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

std::string ElementOfField(const std::string& field) {
    const std::string upper = AsciiUpper(field);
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
    const std::string canonical = CanonicalName(element);
    for (const FieldName& name : fieldFrames) {
        if (canonical == name.element) {
            return name.field;
        }
    }
    KeyedName keyed;
    if (!ParseKeyedName(canonical, keyed)) {
        return canonical;
    }
    if (keyed.id == "TXXX" && !keyed.description.empty()) {
        return keyed.description;
    }
    // A comment or lyrics with a language: the language has no place in a field.
    if (keyed.id == "COMM" || keyed.id == "USLT") {
        const std::string field = keyed.id == "COMM" ? "COMMENT" : "LYRICS";
        return keyed.description.empty() ? field : field + ":" + keyed.description;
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
    const std::string canonical = CanonicalName(element);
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
                             IsPictureName(field) || IsPictureNumbersName(field))) {
        return UserTextName(field);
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

std::vector<TagItem> ItemsFromFields(const std::vector<std::string>& fields) {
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
            const bool number = SameIgnoringAsciiCase(f.name, pair.number),
                       total = SameIgnoringAsciiCase(f.name, pair.total);
            numbers += number ? 1 : 0;
            totals += total ? 1 : 0;
            slashes = slashes || ((number || total) && f.value.find('/') != std::string::npos);
        }
        if (numbers == 1 && totals == 1 && !slashes) {
            joined.insert(pair.number);
        }
    }
    std::vector<TagItem> items;
    for (const Field& f : split) {
        const NumberPair* pair = nullptr;
        for (const NumberPair& candidate : numberPairs) {
            if (SameIgnoringAsciiCase(f.name, candidate.number)) {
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
                if (SameIgnoringAsciiCase(t.name, pair->total)) {
                    value += "/" + t.value;
                }
            }
        }
        items.push_back({pair->element, value, {}});
    }
    return items;
}

std::vector<std::string> FieldsFromItems(const std::vector<TagItem>& items) {
    // "n/total" is written as the number alone only where reading joined it: the one element of
    // its name beside the one total, which holds the same total. Otherwise it goes as it came.
    std::set<const NumberPair*> joined;
    for (const NumberPair& pair : numberPairs) {
        const TagItem* number = nullptr;
        const TagItem* total = nullptr;
        int numbers = 0, totals = 0;
        for (const TagItem& item : items) {
            if (!item.payload.empty() || item.value.empty()) {
                continue;
            }
            if (PairOfElement(item.name) == &pair) {
                number = &item;
                ++numbers;
            } else if (SameIgnoringAsciiCase(FieldOfElement(item.name), pair.total)) {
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
    for (const TagItem& item : items) {
        // A picture without image data is still a picture, whose value is its MIME type.
        if (!item.payload.empty() || item.value.empty() || IsPictureName(item.name)) {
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

TagItem ItemFromPicture(const PictureBlock& picture) {
    return {PictureName(picture.pictureType, picture.description), picture.mime, picture.data};
}

bool PictureFromItem(const TagItem& item, PictureBlock& picture) {
    KeyedName keyed;
    if (!ParseKeyedName(item.name, keyed) || keyed.id != "APIC" ||
        (item.payload.empty() && item.value.empty())) {
        return false;
    }
    picture = PictureBlock();
    picture.pictureType = keyed.pictureType;
    picture.description = keyed.description;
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

TagItem PictureNumbersItem(const PictureBlock& picture) {
    std::vector<uint8_t> numbers;
    for (uint32_t n : {picture.width, picture.height, picture.depth, picture.colors}) {
        PutBigEndian32(n, numbers);
    }
    return {pictureNumbersPrefix + ItemFromPicture(picture).name.substr(5), std::string(),
            std::move(numbers)};
}

bool TakePictureNumbers(const TagItem& numbers, const TagItem& pictureItem, PictureBlock& picture) {
    if (!IsPictureNumbersName(numbers.name) || numbers.payload.size() != pictureNumbersSize ||
        numbers.name.substr(sizeof pictureNumbersPrefix - 1) != pictureItem.name.substr(5)) {
        return false;
    }
    const uint8_t* p = numbers.payload.data();
    picture.width = ReadBigEndian32(p);
    picture.height = ReadBigEndian32(p + 4);
    picture.depth = ReadBigEndian32(p + 8);
    picture.colors = ReadBigEndian32(p + 12);
    return true;
}

std::vector<PictureBlock> PicturesToWrite(const std::vector<TagItem>& items,
                                          const std::vector<PictureBlock>& held) {
    std::vector<PictureBlock> pictures;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PictureBlock picture;
        if (!PictureFromItem(items[i], picture)) {
            continue;
        }
        bool known = i + 1 < items.size() && TakePictureNumbers(items[i + 1], items[i], picture);
        for (const PictureBlock& old : held) {
            // Only the numbers: the rest is equal, and the image is large.
            if (!known && old.pictureType == picture.pictureType && old.mime == picture.mime &&
                old.description == picture.description && old.data == picture.data) {
                picture.width = old.width;
                picture.height = old.height;
                picture.depth = old.depth;
                picture.colors = old.colors;
                known = true;
            }
        }
        if (!known) {
            ReadImageDimensions(picture.data, picture);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

void AppendPictureItems(PictureBlock&& picture, std::vector<TagItem>& items) {
    const bool numbersDiffer = PictureNumbersDiffer(picture);
    TagItem numbers = numbersDiffer ? PictureNumbersItem(picture) : TagItem();
    std::vector<uint8_t> image = std::move(picture.data);
    items.push_back(ItemFromPicture(picture));
    items.back().payload = std::move(image);
    if (numbersDiffer) {
        items.push_back(std::move(numbers));
    }
}

void AppendPictureItems(const PictureBlock& picture, std::vector<TagItem>& items) {
    AppendPictureItems(PictureBlock(picture), items);
}

void AddMissingFields(const std::vector<TagItem>& foreign, std::vector<TagItem>& items) {
    // The field an element is written as; pictures by type, as the MP3 codec's tags rank them.
    auto key = [](const TagItem& item) {
        if (IsPictureName(item.name)) {
            return item.name.substr(0, item.name.find(':', 5));
        }
        const NumberPair* pair = PairOfElement(item.name);
        return AsciiUpper(pair ? pair->number : FieldNameFrom(FieldOfElement(item.name)));
    };
    std::set<std::string> held;
    for (const TagItem& item : items) {
        held.insert(key(item));
    }
    for (const TagItem& item : foreign) {
        if ((item.payload.empty() || IsPictureName(item.name)) && !held.count(key(item))) {
            items.push_back(item);
        }
    }
}

std::vector<TagItem> MergeCommentItems(const std::vector<TagItem>& existing,
                                       const std::vector<TagItem>& updates) {
    // A picture from a text alone is one without image data, as the MP3 codec keeps it; its
    // numbers are nothing without their bytes.
    return MergeItemsBy(
        existing, updates, [](const std::string& name) { return AsciiUpper(name); },
        IsPictureNumbersName);
}

} // namespace tags
