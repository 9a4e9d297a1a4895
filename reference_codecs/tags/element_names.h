#pragma once

#include "reference_codecs/tags/tag_item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tags {

// The name under which an element is matched: the common names in capitals, others as given.
std::string CanonicalName(const std::string& name);

// True for names whose frames carry bytes (pictures, private frames, frames kept as stored):
// a text value alone cannot make them.
bool NeedsPayload(const std::string& name);

// "APIC:type:desc".
bool IsPictureName(const std::string& name);

// The element names with parts: "TXXX:desc" and "WXXX:desc" (user texts and links by
// description), "COMM:lng:desc" and "USLT:lng:desc" (comments and lyrics by a three-character
// language and description), "APIC:type:desc" (pictures by a picture type of up to 10 digits
// and at most 4294967295, as FLAC stores it in 32 bits; ID3 has one byte for it). Ids are
// matched with their case.
struct KeyedName {
    std::string id; // TXXX, WXXX, COMM, USLT or APIC
    std::string language;
    uint32_t pictureType = 0;
    std::string description;
};
// False for a name of none of those forms.
bool ParseKeyedName(const std::string& name, KeyedName& parts);
std::string FormatKeyedName(const KeyedName& parts);
inline std::string UserTextName(const std::string& description) {
    return FormatKeyedName({"TXXX", {}, 0, description});
}
inline std::string PictureName(uint32_t pictureType, const std::string& description) {
    return FormatKeyedName({"APIC", {}, pictureType, description});
}

// The items without exact repeats: an item whose name, value and payload equal an earlier one's
// goes (people-list values excepted).
std::vector<TagItem> CollapseDuplicates(const std::vector<TagItem>& items);

// Items with the names of updates replaced by the updates (all items of one name together);
// an update with an empty value and no payload removes its name, and a text value for a name
// that needs a payload is ignored, except for a picture, which then is one without image bytes.
std::vector<TagItem> MergeItems(const std::vector<TagItem>& existing,
                                const std::vector<TagItem>& updates);

// The merge both codecs make, with their own name comparison (nameKey gives the form names are
// matched in) and their own names for which an update with text and no payload changes nothing.
std::vector<TagItem> MergeItemsBy(const std::vector<TagItem>& existing,
                                  const std::vector<TagItem>& updates,
                                  std::string (*nameKey)(const std::string&),
                                  bool (*textCannotMake)(const std::string&));

// The frame a common name stands for ("ARTIST" -> "TPE1"), empty for other names; and the
// common name of a frame id, empty for frames without one.
std::string FrameOfCommonName(const std::string& name);
std::string CommonNameOf(const std::string& frameId);

// True for a text frame that the version (3 or 4) lacks and that has no equivalent in it (TMOO in
// v2.3, TRDA in v2.4): the version carries it as TXXX named by its id.
bool TravelsAsUserText(int version, const std::string& id);

// True when the version (3 or 4) defines no frame of that id while the other one does (RVAD in
// v2.4, RVA2 in v2.3). Ids neither defines (experimental, vendor) are not lacking.
bool VersionLacksFrame(int version, const std::string& id);

// A frame without a same-meaning frame in the version being written, or one kept as stored
// whose id the version lacks, travels in a PRIV frame whose owner is this prefix followed by
// the element's name; reading takes it back under that name.
constexpr char carriedFrameOwner[] = "ID3v2 frame ";

// Frames that hold one value (dates, numbers, codes: TRCK, TPOS, TDRC, TLEN, TBPM, ...), and
// the people lists, whose values are role/name pairs in which a repeat means something.
bool IsSingleValueFrame(const std::string& id);
bool IsPeopleList(const std::string& id);

// Four capital letters or digits, as frame ids of v2.3 and v2.4 are.
bool IsFrameIdText(const std::string& id);

// "ID#vff", the name of a frame kept as stored: v = version it came from, ff = its format flags.
std::string OpaqueName(const std::string& id, uint8_t version, uint8_t flags);
bool ParseOpaqueName(const std::string& name, std::string& id, uint8_t& version, uint8_t& flags);

// v2.3's date frames: TYER, TDAT (DDMM), TIME (HHMM), which together make one "YEAR".
struct DateParts {
    std::string year, date, time;
    bool any = false;
};

} // namespace tags
