/*
 * Merges a fallback tag into the items already held by comparing reduced names, which serve as
 * keys only: the items keep their own names.
 */
#include "reference_codecs/tags/tag_precedence.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/element_names.h"
#include "reference_codecs/tags/priv_frame.h"

#include <set>

namespace tags {

namespace {
std::string Owner(const std::vector<uint8_t>& body) {
    std::string owner;
    std::vector<uint8_t> data;
    SplitPrivBody(body, owner, data);
    return owner;
}

std::string PrecedenceName(const TagItem& item) {
    const std::string name = CanonicalName(item.name);
    const std::string kind = name.substr(0, 5);
    // "COMM:eng:note" becomes "COMM:note"; the language takes three characters, so its closing
    // colon is at index 8.
    if ((kind == "COMM:" || kind == "USLT:") && name.size() >= 9 && name[8] == ':') {
        return kind + name.substr(9);
    }
    if (kind == "APIC:") {
        // "APIC:3:Front" becomes "APIC:3".
        return name.substr(0, name.find(':', 5));
    }
    if (kind == "TXXX:") {
        return kind + AsciiUpper(name.substr(5));
    }
    if (name == "PRIV") {
        return "PRIV:" + AsciiUpper(Owner(item.payload));
    }
    return name;
}
} // namespace

void AddMissingItems(const std::vector<TagItem>& fallback, std::vector<TagItem>& items) {
    std::set<std::string> present;
    for (const TagItem& item : items) {
        present.insert(PrecedenceName(item));
    }
    // The set is not extended here, so several fallback items of one name, such as two artists,
    // are all added.
    for (const TagItem& candidate : fallback) {
        if (!present.count(PrecedenceName(candidate))) {
            items.push_back(candidate);
        }
    }
}

} // namespace tags
