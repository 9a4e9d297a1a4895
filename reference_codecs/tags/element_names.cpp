/*
 * Translates between the codecs' element names and ID3v2 frame ids, builds and splits the names
 * that carry parts, and merges lists of elements. The id sets tell which version defines a frame
 * and which frames hold a single value; the functions over them are plain lookups without state.
 * Names are matched through CanonicalName, so "Artist" and "ARTIST" are one element, while frame
 * ids keep their case. CollapseDuplicates and MergeItems rest on that form and return new lists,
 * leaving their arguments as they were.
 */
#include "reference_codecs/tags/element_names.h"

#include "reference_codecs/tags/ascii_case.h"
#include "reference_codecs/tags/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace tags {

namespace {

struct CommonName {
    const char* name;
    const char* frame;
};
// Each name and each frame occurs once, so the table reads both ways. CanonicalName also relies on
// the names being in capitals and at most six characters long.
const CommonName commonNames[] = {
    {"ARTIST", "TPE1"}, {"TITLE", "TIT2"}, {"ALBUM", "TALB"},
    {"GENRE", "TCON"},  {"TRACK", "TRCK"}, {"YEAR", "TDRC"},
};

// Text frames that only v2.4 defines and v2.3 writers have no frame for: TXXX in v2.3.
const std::set<std::string> v24OnlyIds = {"TMOO", "TPRO", "TSST", "TDEN", "TDRL", "TDTG"};
// Frames that only v2.3 defines and that have no v2.4 equivalent: TXXX in v2.4.
const std::set<std::string> v23OnlyIds = {"TRDA", "TSIZ", "TDAT", "TIME"};

// Every id that one version defines and the other lacks. TSOA, TSOP and TSOT count as v2.3
// frames too: v2.3 writers and readers have long used them.
const std::set<std::string> onlyInV23 = {"EQUA", "IPLS", "RVAD", "TDAT", "TIME",
                                         "TORY", "TRDA", "TSIZ", "TYER"};
// Holds all of v24OnlyIds as well. The other ids here either have a v2.3 counterpart (TDRC, TDOR,
// TIPL) or are no text frames (RVA2, SEEK), so they must stay out of the TXXX set.
const std::set<std::string> onlyInV24 = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN",
                                         "TDEN", "TDOR", "TDRC", "TDRL", "TDTG",
                                         "TIPL", "TMCL", "TMOO", "TPRO", "TSST"};

// Dates, numbers and codes: one value each, whatever several frames said.
const std::set<std::string> singleValue = {"TBPM", "TCMP", "TDAT", "TDEN", "TDLY", "TDOR",
                                           "TDRC", "TDRL", "TDTG", "TIME", "TKEY", "TLEN",
                                           "TORY", "TPOS", "TRCK", "TSIZ", "TSRC", "TYER"};

} // namespace

// The version picks the other version's set, since what only v2.3 defines is what v2.4 lacks:
// "TMOO" gives true for 3 and false for 4.
bool TravelsAsUserText(int version, const std::string& id) {
    return (version >= 4 ? v23OnlyIds : v24OnlyIds).count(id) != 0;
}

// Wider than TravelsAsUserText: for version 3, "TDRC" is lacking here but does not travel as TXXX.
// An id in neither set gives false for both versions.
bool VersionLacksFrame(int version, const std::string& id) {
    return (version >= 4 ? onlyInV23 : onlyInV24).count(id) != 0;
}

bool IsSingleValueFrame(const std::string& id) {
    return singleValue.count(id) != 0;
}

bool IsPeopleList(const std::string& id) {
    return id == "TIPL" || id == "TMCL" || id == "IPLS";
}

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

// The buffer holds the longest suffix: '#', three digits of a uint8_t, two hex digits and the NUL
// make seven bytes. Version 4 with flags 0x08 turns "TIT2" into "TIT2#408".
std::string OpaqueName(const std::string& id, uint8_t version, uint8_t flags) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "#%u%02x", unsigned(version), unsigned(flags));
    return id + suffix;
}

bool ParseOpaqueName(const std::string& name, std::string& id, uint8_t& version, uint8_t& flags) {
    // The length is tested first, so the fixed positions after it exist. The casts keep bytes
    // above 0x7F from reaching isxdigit as negative values, which it does not allow. The outputs
    // are written only once the whole name has passed.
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

std::string FrameOfCommonName(const std::string& name) {
    for (const CommonName& common : commonNames) {
        if (name == common.name) {
            return common.frame;
        }
    }
    return std::string();
}

std::string CommonNameOf(const std::string& frameId) {
    for (const CommonName& common : commonNames) {
        if (frameId == common.frame) {
            return common.name;
        }
    }
    return std::string();
}

std::string CanonicalName(const std::string& name) {
    // No common name is longer than "ARTIST", so longer names skip the capitals and the search. A
    // frame id in small letters, such as "tpe1", comes back unchanged.
    if (name.size() <= 6) {
        const std::string upper = AsciiUpper(name);
        for (const CommonName& common : commonNames) {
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
    if (IsPictureName(name) || ParseOpaqueName(name, id, version, flags)) {
        return true;
    }
    // "YEAR" has the form of a frame id and does not begin with T or W, so without the common-name
    // test it would count as a frame of bytes. "COMM:eng:" is not four characters long and so may
    // be text.
    return FrameOfCommonName(CanonicalName(name)).empty() && IsFrameIdText(name) &&
           name[0] != 'T' && name[0] != 'W' && name != "IPLS";
}

// Clears parts first, but may leave the id filled in when it returns false. Only the separators at
// their expected places split the name, so a description keeps its own colons: "TXXX:a:b" has the
// description "a:b".
bool ParseKeyedName(const std::string& name, KeyedName& parts) {
    parts = KeyedName();
    if (name.size() < 5 || name[4] != ':') {
        return false;
    }
    parts.id = name.substr(0, 4);
    if (parts.id == "TXXX" || parts.id == "WXXX") {
        parts.description = name.substr(5);
        return true;
    }
    if (parts.id == "COMM" || parts.id == "USLT") {
        // The language takes exactly three characters, so the shortest valid name is one like
        // "COMM:eng:", with nine characters and an empty description.
        if (name.size() < 9 || name[8] != ':') {
            return false;
        }
        parts.language = name.substr(5, 3);
        parts.description = name.substr(9);
        return true;
    }
    if (parts.id == "APIC") {
        const std::size_t colon = name.find(':', 5);
        // Up to the largest type a FLAC picture block holds.
        if (colon == std::string::npos || !IsDigits(name.substr(5, colon - 5), colon - 5) ||
            colon == 5 || colon - 5 > 10 ||
            std::strtoull(name.c_str() + 5, nullptr, 10) > UINT32_MAX) {
            return false;
        }
        // The conversion stops at the colon. Ten digits fit in 64 bits, so the limit was checked
        // on the true number: 4294967296 is refused instead of wrapping to type 0.
        parts.pictureType = uint32_t(std::strtoull(name.c_str() + 5, nullptr, 10));
        parts.description = name.substr(colon + 1);
        return true;
    }
    return false;
}

// Undoes ParseKeyedName, except that a picture type loses leading zeros: "APIC:03:x" comes back as
// "APIC:3:x". The parts are not checked, so a language of another length gives a name that does
// not parse back the same.
std::string FormatKeyedName(const KeyedName& parts) {
    if (parts.id == "APIC") {
        return "APIC:" + std::to_string(parts.pictureType) + ":" + parts.description;
    }
    if (parts.id == "COMM" || parts.id == "USLT") {
        return parts.id + ":" + parts.language + ":" + parts.description;
    }
    return parts.id + ":" + parts.description;
}

bool IsPictureName(const std::string& name) {
    return name.compare(0, 5, "APIC:") == 0;
}

std::vector<TagItem> CollapseDuplicates(const std::vector<TagItem>& items) {
    std::vector<TagItem> kept;
    // Earlier items by name and value; payloads are compared only among those.
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> seen;
    for (const TagItem& item : items) {
        const std::string name = CanonicalName(item.name);
        std::vector<std::size_t>& same = seen[{name, item.value}];
        const bool repeat =
            !IsPeopleList(name) && std::any_of(same.begin(), same.end(), [&](std::size_t i) {
                return kept[i].payload == item.payload;
            });
        if (!repeat) {
            // Positions are stored rather than pointers, because kept may move its elements as it
            // grows. The first of several equal items stays, with its own spelling of the name.
            same.push_back(kept.size());
            kept.push_back(item);
        }
    }
    return kept;
}

std::vector<TagItem> MergeItems(const std::vector<TagItem>& existing,
                                const std::vector<TagItem>& updates) {
    // Text alone cannot stand for a frame of bytes. A picture is the exception: without image
    // bytes it is a placeholder, kept as one.
    return MergeItemsBy(existing, updates, CanonicalName, [](const std::string& name) {
        return NeedsPayload(name) && !IsPictureName(name);
    });
}

// Names are gathered from all updates before anything is copied, so several updates of one name
// all survive and together replace the old ones. With CanonicalName as key, existing TITLE=a,
// TITLE=b, ALBUM=c and updates title=x, ALBUM="" give just title=x. Surviving old items come
// first, then the updates in their order.
std::vector<TagItem> MergeItemsBy(const std::vector<TagItem>& existing,
                                  const std::vector<TagItem>& updates,
                                  std::string (*nameKey)(const std::string&),
                                  bool (*textCannotMake)(const std::string&)) {
    std::set<std::string> replaced;
    std::vector<const TagItem*> kept;
    for (const TagItem& update : updates) {
        // Skipped before its name enters replaced, so an ignored update also leaves the existing
        // items of that name in place.
        if (update.payload.empty() && !update.value.empty() && textCannotMake(update.name)) {
            continue;
        }
        replaced.insert(nameKey(update.name));
        kept.push_back(&update);
    }
    std::vector<TagItem> merged;
    for (const TagItem& item : existing) {
        if (!replaced.count(nameKey(item.name))) {
            merged.push_back(item);
        }
    }
    for (const TagItem* update : kept) {
        // An empty update has already done its work by putting its name in replaced; adding it
        // would bring back an element without content.
        if (!update->value.empty() || !update->payload.empty()) {
            merged.push_back(*update);
        }
    }
    return merged;
}

} // namespace tags
