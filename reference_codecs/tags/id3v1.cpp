/*
 * Converts between the fixed 128-byte ID3v1 tag and named elements. Reading checks the "TAG" mark,
 * cuts each field out at its offset and appends only non-empty values; rendering starts from a
 * zeroed buffer and fills the same offsets, so a text field without an element stays blank. When
 * merged with elements already collected, a v1 comment gives way to any comment among them.
 */
#include "reference_codecs/tags/id3v1.h"

#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/genre_table.h"
#include "reference_codecs/tags/tag_precedence.h"
#include "reference_codecs/tags/text_encoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tags {

namespace {
// Stops at the first NUL or the field's full size, then drops trailing spaces, so zero-padded and
// space-padded fields read alike and a blank one gives no text.
std::string Field(const uint8_t* p, std::size_t size) {
    std::size_t n = 0;
    while (n < size && p[n] != 0) {
        ++n;
    }
    while (n > 0 && p[n - 1] == ' ') {
        --n;
    }
    return DecodeText(p, n, Latin1);
}

// Writes no terminator or padding: the bytes after a short text are zero only because the caller's
// buffer was.
void PutField(const std::string& utf8, uint8_t* p, std::size_t size) {
    std::vector<uint8_t> latin;
    EncodeText(utf8, Latin1, latin);
    std::memcpy(p, latin.data(), latin.size() < size ? latin.size() : size);
}

const TagItem* FirstNamed(const std::vector<TagItem>& items, const char* name) {
    for (const TagItem& item : items) {
        if (CanonicalName(item.name) == name && !item.value.empty()) {
            return &item;
        }
    }
    return nullptr;
}

bool IsComment(const std::string& name) {
    return name.compare(0, 5, "COMM:") == 0;
}
} // namespace

bool ParseId3v1(const uint8_t* tag, std::vector<TagItem>& items) {
    if (std::memcmp(tag, "TAG", 3) != 0) {
        return false;
    }
    auto add = [&](const char* name, std::string value) {
        if (!value.empty()) {
            items.push_back({name, std::move(value), {}});
        }
    };
    add("TITLE", Field(tag + 3, 30));
    add("ARTIST", Field(tag + 33, 30));
    add("ALBUM", Field(tag + 63, 30));
    add("YEAR", Field(tag + 93, 4));
    // Bytes 0, 7 here mean a 28-byte comment and track 7; 0, 0 leave a 30-byte comment and no
    // track.
    const bool v11 = tag[125] == 0 && tag[126] != 0;
    add("COMM:eng:", Field(tag + 97, v11 ? 28 : 30));
    if (v11) {
        add("TRACK", std::to_string(tag[126]));
    }
    add("GENRE", GenreName(tag[127]));
    return true;
}

TagItem Id3v1Element() {
    return {"ID3v1", std::string(), {'T', 'A', 'G'}};
}

bool IsId3v1Element(const TagItem& item) {
    return item.name == "ID3v1" && !item.payload.empty();
}

std::vector<uint8_t> RenderId3v1(const std::vector<TagItem>& items) {
    std::vector<uint8_t> tag(id3v1Size, 0);
    std::memcpy(tag.data(), "TAG", 3);
    auto put = [&](const char* name, std::size_t at, std::size_t size) {
        if (const TagItem* item = FirstNamed(items, name)) {
            PutField(item->value, tag.data() + at, size);
        }
    };
    put("TITLE", 3, 30);
    put("ARTIST", 33, 30);
    put("ALBUM", 63, 30);
    put("YEAR", 93, 4);
    // A comment with a description (iTunNORM and the like) is often data for a program.
    const TagItem* comment = nullptr;
    for (const TagItem& item : items) {
        // The first comment is a fallback until a nine-character name such as "COMM:eng:", which
        // has no description, replaces it; after that nothing does.
        if (IsComment(item.name) && !item.value.empty() &&
            (!comment || (item.name.size() == 9 && comment->name.size() != 9))) {
            comment = &item;
        }
    }
    if (comment) {
        // Limited to 28 bytes so that byte 125 stays zero, which marks the track byte as valid.
        PutField(comment->value, tag.data() + 97, 28);
    }
    if (const TagItem* track = FirstNamed(items, "TRACK")) {
        // strtol stops at the first non-digit, so "3/12" gives 3; "300" does not fit the byte and
        // is stored as 0, no track.
        const long number = std::strtol(track->value.c_str(), nullptr, 10);
        tag[126] = number > 0 && number < 256 ? uint8_t(number) : 0;
    }
    tag[127] = 255;
    if (const TagItem* genre = FirstNamed(items, "GENRE")) {
        int index = GenreIndex(genre->value);
        if (index < 0) {
            // A v2.3 tag joins several genres with "/": ID3v1 takes the first.
            index = GenreIndex(genre->value.substr(0, genre->value.find('/')));
        }
        if (index >= 0) {
            tag[127] = uint8_t(index);
        }
    }
    return tag;
}

void AddMissingId3v1Items(std::vector<TagItem> v1, std::vector<TagItem>& items) {
    for (const TagItem& item : items) {
        if (IsComment(item.name)) {
            v1.erase(std::remove_if(v1.begin(), v1.end(),
                                    [](const TagItem& field) { return IsComment(field.name); }),
                     v1.end());
            break;
        }
    }
    AddMissingItems(v1, items);
}

} // namespace tags
