/*
 * Appends to one list of tag elements those of a fallback list that it lacks, leaving its own
 * entries first and unchanged. Both lists are compared through a derived key that ignores details
 * such as a comment's language or a description's ASCII letter case. The key is used only for
 * matching, so appended elements keep their own names.
 */
#include "codecs/mp3/core/tag_precedence.h"

#include "codecs/mp3/core/element_names.h"
#include "codecs/mp3/core/text_encoding.h"

#include <set>

namespace mp3 {

namespace {
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

// GEOB: encoding, MIME type, file name, description, object.
std::string ObjectDescription(const std::vector<uint8_t>& body) {
    if (body.empty() || body[0] > Utf8) {
        return std::string();
    }
    const TextEncoding e = TextEncoding(body[0]);
    const uint8_t* p = body.data() + 1;
    std::size_t n = body.size() - 1;
    // The MIME type is Latin-1 whatever the encoding byte says; only the texts after it use e.
    for (TextEncoding skipped : {Latin1, e}) {
        const std::size_t consumed = FindTextEnd(p, n, skipped).consumed;
        p += consumed;
        n -= consumed;
    }
    return DecodeText(p, FindTextEnd(p, n, e).length, e);
}

std::string PrecedenceName(const TagItem& item) {
    const std::string name = CanonicalName(item.name);
    const std::string kind = name.substr(0, 5);
    // Drops the three-character language: "COMM:eng:note" gives the key "COMM:note".
    if ((kind == "COMM:" || kind == "USLT:") && name.size() >= 9 && name[8] == ':') {
        return kind + name.substr(9);
    }
    if (kind == "APIC:") {
        return name.substr(0, name.find(':', 5));
    }
    if (kind == "TXXX:") {
        return kind + Upper(name.substr(5));
    }
    if (name == "GEOB") {
        return "GEOB:" + Upper(ObjectDescription(item.payload));
    }
    return name;
}
} // namespace

void AddMissingItems(const std::vector<TagItem>& fallback, std::vector<TagItem>& items) {
    std::set<std::string> present;
    for (const TagItem& item : items) {
        present.insert(PrecedenceName(item));
    }
    // present is not extended here, so fallback items sharing a missing key are all added.
    for (const TagItem& candidate : fallback) {
        if (!present.count(PrecedenceName(candidate))) {
            items.push_back(candidate);
        }
    }
}

} // namespace mp3
