#pragma once

#include "reference_codecs/tags/tag_item.h"
#include "reference_codecs/tags/vorbis_comment.h"

#include <string>
#include <vector>

namespace tags {

// Vorbis comment fields and the codecs' elements. Fields that ID3 also names travel under the
// ID3 element names, so that a tag list read by one codec means the same to another:
// ARTIST, TITLE, ALBUM, GENRE as they are; DATE as "YEAR"; TRACKNUMBER (with TRACKTOTAL) as
// "TRACK" "7/12", DISCNUMBER (with DISCTOTAL) as "TPOS"; COMMENT as "COMM:XXX:", LYRICS as
// "USLT:XXX:"; ALBUMARTIST as "TPE2", COMPOSER as "TCOM", and the other fields of fieldFrames.
// Every other field keeps its own name. Several fields of one name give one element each.
std::vector<TagItem> ItemsFromFields(const std::vector<std::string>& fields);

// The fields for elements with a text value; elements with a payload (pictures, foreign binary
// frames) make none. "TXXX:desc" becomes the field desc. A name a field cannot carry (outside
// printable ASCII, or with '=') has those characters replaced by '_'.
std::vector<std::string> FieldsFromItems(const std::vector<TagItem>& items);

// Pictures travel as ID3's "APIC:type:desc" with the MIME type as value and the image as
// payload.
TagItem ItemFromPicture(const PictureBlock& picture);
// False for an element that is no picture (name or payload missing).
bool PictureFromItem(const TagItem& item, PictureBlock& picture);
// The picture an element stands for, as a write stores it: the same picture among those the file
// held keeps its width, height, depth and colour count; a new one takes its image's. False for an
// element that is no picture.
bool PictureToWrite(const TagItem& item, const std::vector<PictureBlock>& held,
                    PictureBlock& picture);

// Elements with the names of updates replaced by the updates (all elements of one name
// together, names compared without regard to case as Vorbis comments are); an update with an
// empty value and no payload removes its name, and a picture name with a text value alone
// changes nothing.
std::vector<TagItem> MergeCommentItems(const std::vector<TagItem>& existing,
                                       const std::vector<TagItem>& updates);

} // namespace tags
