#pragma once

#include "codecs/mp3/core/tag_item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mp3 {

// The name under which an element is matched: the common names in capitals, others as given.
std::string CanonicalName(const std::string& name);

// True for names whose frames carry bytes (pictures, private frames, frames kept as stored):
// a text value alone cannot make them.
bool NeedsPayload(const std::string& name);

// Items with the names of updates replaced by the updates (all items of one name together);
// an update with an empty value and no payload removes its name, and a text value for a name
// that needs a payload is ignored.
std::vector<TagItem> MergeItems(const std::vector<TagItem>& existing,
                                const std::vector<TagItem>& updates);

// The frame a common name stands for ("ARTIST" -> "TPE1"), empty for other names; and the
// common name of a frame id, empty for frames without one.
std::string FrameOfCommonName(const std::string& name);
std::string CommonNameOf(const std::string& frameId);

// Text frames that only v2.4 defines (TMOO, ...) and only v2.3 defines (TRDA, ...): the other
// version carries them as TXXX named by their id.
bool IsV24OnlyFrame(const std::string& id);
bool IsV23OnlyFrame(const std::string& id);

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

} // namespace mp3
