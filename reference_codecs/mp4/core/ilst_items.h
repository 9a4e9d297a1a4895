#pragma once

#include "reference_codecs/tags/tag_item.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mp4 {

// One data atom of an ilst item: its well-known type (1 UTF-8, 2 UTF-16, 21 signed integer,
// 13 JPEG, ...), its locale and its value bytes.
struct DataValue {
    uint32_t type = 0;
    uint32_t locale = 0;
    std::vector<uint8_t> bytes;
};

// An item of moov/udta/meta/ilst: the atom's four bytes ("\xA9nam", "trkn"), for freeform items
// ("----") their mean and name, and every value in order.
struct IlstItem {
    std::string atom;
    std::string mean, name;
    std::vector<DataValue> values;
};

// The items of an ilst payload. False when an item or data atom runs past what holds it, is
// shorter than its header, or an item holds something other than data atoms (and a freeform
// item's mean and name): what was read is in items, but is not the whole list.
bool ParseIlst(const uint8_t* bytes, std::size_t size, std::vector<IlstItem>& items);
// The ilst payload holding items. False when an item or data atom is too long for its size.
bool RenderIlst(const std::vector<IlstItem>& items, std::vector<uint8_t>& out);

// One element per value. Names: the common names and the other codecs' names for what the
// items mean ("TITLE" for \xA9nam, "TPE2" for aART, "APIC:3:" for covr, ...), other items by
// their atom ("rtng", "\xC2\xA9xyz" in UTF-8, or its bytes in hex, "0x00000001", when it is not
// printable or would read as another name), freeform items as "----:mean:name". A value that
// is not in its item's usual form carries it after '#': "#type" for texts and bytes, "#type.width"
// for numbers ("TITLE#2" is UTF-16 text, "TBPM#21.4" a four-byte tempo).
std::vector<tags::TagItem> ElementsOfItems(const std::vector<IlstItem>& items);
// The items that elements make, each item where its first element was, values in element order.
// Elements of other codecs' names go where they mean the same (any "COMM" into \xA9cmt, any
// picture into covr, "TXXX:desc" into a freeform item of iTunes'), or else into a freeform
// item of iTunes' named by the element; a number or picture that the value cannot make does too,
// as text, so that nothing is lost.
std::vector<IlstItem> ItemsOfElements(const std::vector<tags::TagItem>& elements);

// The elements of the file with the names of updates replaced, as the other codecs merge: names
// match when they make the same item.
std::vector<tags::TagItem> MergeItems(const std::vector<tags::TagItem>& existing,
                                      const std::vector<tags::TagItem>& updates);

// False for a name whose value is bytes (a picture, a binary value): a text cannot make it.
bool WritableFromText(const std::string& name);

} // namespace mp4
