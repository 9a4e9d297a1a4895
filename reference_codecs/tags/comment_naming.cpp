#include "reference_codecs/tags/comment_naming.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/element_names.h"

#include <set>

namespace tags {

namespace {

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
    if (element == field && (PairOfElement(field) || FieldOfElement(field) != field)) {
        return UserTextName(field);
    }
    return element;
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
        split.push_back({field.substr(0, equals), field.substr(equals + 1)});
    }
    // A total joins its number only when each occurs once and the number has no total yet.
    std::set<std::string> joined;
    for (const NumberPair& pair : numberPairs) {
        int numbers = 0, totals = 0;
        bool numberHasTotal = false;
        for (const Field& f : split) {
            if (SameIgnoringAsciiCase(f.name, pair.number)) {
                ++numbers;
                numberHasTotal = f.value.find('/') != std::string::npos;
            }
            totals += SameIgnoringAsciiCase(f.name, pair.total) ? 1 : 0;
        }
        if (numbers == 1 && totals == 1 && !numberHasTotal) {
            joined.insert(pair.total);
        }
    }
    std::vector<TagItem> items;
    for (const Field& f : split) {
        const NumberPair* pair = nullptr;
        for (const NumberPair& candidate : numberPairs) {
            if (SameIgnoringAsciiCase(f.name, candidate.number)) {
                pair = &candidate;
            }
            if (SameIgnoringAsciiCase(f.name, candidate.total) && joined.count(candidate.total)) {
                pair = &candidate;
            }
        }
        if (pair == nullptr) {
            items.push_back({ItemNameOfField(f.name), f.value, {}});
            continue;
        }
        if (!SameIgnoringAsciiCase(f.name, pair->number)) {
            continue; // a joined total is written with its number
        }
        std::string value = f.value;
        if (joined.count(pair->total)) {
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
    // "n/total" splits only where reading joins it back: one element of the name, a number
    // before the slash, and no total of its own beside it.
    std::set<const NumberPair*> whole;
    for (const NumberPair& pair : numberPairs) {
        int elements = 0;
        for (const TagItem& item : items) {
            elements += PairOfElement(item.name) == &pair ? 1 : 0;
            if (SameIgnoringAsciiCase(FieldOfElement(item.name), pair.total)) {
                whole.insert(&pair);
            }
        }
        if (elements > 1) {
            whole.insert(&pair);
        }
    }
    std::vector<std::string> fields;
    for (const TagItem& item : items) {
        if (!item.payload.empty() || item.value.empty()) {
            continue;
        }
        if (const NumberPair* pair = PairOfElement(item.name)) {
            const std::size_t slash = whole.count(pair) || item.value[0] == '/'
                                          ? std::string::npos
                                          : item.value.find('/');
            fields.push_back(std::string(pair->number) + "=" + item.value.substr(0, slash));
            if (slash != std::string::npos) {
                fields.push_back(std::string(pair->total) + "=" + item.value.substr(slash + 1));
            }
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
    if (!ParseKeyedName(item.name, keyed) || keyed.id != "APIC" || item.payload.empty()) {
        return false;
    }
    picture = PictureBlock();
    picture.pictureType = keyed.pictureType;
    picture.description = keyed.description;
    picture.mime = item.value;
    picture.data = item.payload;
    return true;
}

bool PictureToWrite(const TagItem& item, const std::vector<PictureBlock>& held,
                    PictureBlock& picture) {
    if (!PictureFromItem(item, picture)) {
        return false;
    }
    for (const PictureBlock& old : held) {
        if (old.pictureType == picture.pictureType && old.mime == picture.mime &&
            old.description == picture.description && old.data == picture.data) {
            picture = old;
            return true;
        }
    }
    ReadImageDimensions(picture.data, picture);
    return true;
}

std::vector<TagItem> MergeCommentItems(const std::vector<TagItem>& existing,
                                       const std::vector<TagItem>& updates) {
    return MergeItemsBy(
        existing, updates, [](const std::string& name) { return AsciiUpper(name); }, IsPictureName);
}

} // namespace tags
