#pragma once

#include "reference_codecs/flac/core/flac_metadata.h"
#include "reference_codecs/mp3/core/tag_item.h"

#include <string>
#include <vector>

namespace flac {

// Vorbis comment fields and the codec's elements. Fields the MP3 codec also names travel under
// its element names, so that a tag list read by one codec means the same to the other:
// ARTIST, TITLE, ALBUM, GENRE as they are; DATE as "YEAR"; TRACKNUMBER (with TRACKTOTAL) as
// "TRACK" "7/12", DISCNUMBER (with DISCTOTAL) as "TPOS"; COMMENT as "COMM:XXX:", LYRICS as
// "USLT:XXX:"; ALBUMARTIST as "TPE2", COMPOSER as "TCOM", and the other fields of fieldFrames.
// Every other field keeps its own name. Several fields of one name give one element each.
std::vector<mp3::TagItem> ItemsFromFields(const std::vector<std::string>& fields);

// The fields for elements with a text value; elements with a payload (pictures, foreign binary
// frames) make none. "TXXX:desc" becomes the field desc. A name a field cannot carry (outside
// printable ASCII, or with '=') has those characters replaced by '_'.
std::vector<std::string> FieldsFromItems(const std::vector<mp3::TagItem>& items);

// Pictures travel as the MP3 codec's "APIC:type:desc" with the MIME type as value and the
// image as payload.
mp3::TagItem ItemFromPicture(const PictureBlock& picture);
// False for an element that is no picture (name or payload missing).
bool PictureFromItem(const mp3::TagItem& item, PictureBlock& picture);

// Elements with the names of updates replaced by the updates (all elements of one name
// together, names compared without regard to case as Vorbis comments are); an update with an
// empty value and no payload removes its name, and a picture name with a text value alone
// changes nothing.
std::vector<mp3::TagItem> MergeItems(const std::vector<mp3::TagItem>& existing,
                                     const std::vector<mp3::TagItem>& updates);

} // namespace flac
