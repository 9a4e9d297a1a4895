#pragma once

#include "reference_codecs/tags/tag_item.h"
#include "reference_codecs/tags/vorbis_comment.h"

#include <string>
#include <vector>

namespace tags {

// Vorbis comment fields and the codecs' elements. Fields that ID3 also names travel under the
// ID3 element names, so that a tag list read by one codec means the same to another:
// ARTIST, TITLE, ALBUM, GENRE as they are; DATE as "YEAR"; TRACKNUMBER as "TRACK" (joined with a
// TRACKTOTAL as "7/12" when each occurs once without a slash; the TRACKTOTAL element stays beside
// it), DISCNUMBER (with DISCTOTAL) as "TPOS"; COMMENT as "COMM:XXX:", LYRICS as "USLT:XXX:";
// ALBUMARTIST as "TPE2", COMPOSER as "TCOM", and the other fields of fieldFrames. Every other
// field keeps its own name, one that looks like an element name of ours as "TXXX:" + it. Several
// fields of one name give one element each. A name has what a field name cannot hold as '_', a
// value ends at a NUL, and an empty value gives no element: the codec interface carries nothing
// else.
std::vector<TagItem> ItemsFromFields(const std::vector<std::string>& fields);

// The fields for elements with a text value; pictures (also those without image data) and
// elements with a payload (foreign binary frames) make none. "TXXX:desc" becomes the field desc. A
// name a field cannot carry (outside printable ASCII, or with '=') has those characters replaced by
// '_', as reading gives it. "TRACK" "n/total" is TRACKNUMBER=n only beside a TRACKTOTAL element of
// that total (the two fields reading joined); otherwise TRACKNUMBER=n/total, as it came. The same
// for "TPOS".
std::vector<std::string> FieldsFromItems(const std::vector<TagItem>& items);

// Pictures travel as ID3's "APIC:type:desc" with the MIME type as value and the image, if any,
// as payload.
TagItem ItemFromPicture(const PictureBlock& picture);
// False for an element that is no picture: another name, a type that is no 32-bit number, or
// neither a MIME type nor image bytes.
bool PictureFromItem(const TagItem& item, PictureBlock& picture);

// A picture's width, height, depth and colour count are what the file states, which need not be
// what its image's header gives (a link, an image the codec cannot measure, a writer's own
// figures). Where they differ, the picture's element is followed by "PICTURE:type:desc", whose
// payload holds the four numbers, so that they survive the tag job's DeleteAllTags. Its empty
// value and its payload make it nothing to the MP3 codec, which drops it.
bool IsPictureNumbersName(const std::string& name);
bool PictureNumbersDiffer(const PictureBlock& picture);
TagItem PictureNumbersItem(const PictureBlock& picture);
// Sets the picture's numbers from the element that follows its picture element; false when it is
// no numbers element of that picture.
bool TakePictureNumbers(const TagItem& numbers, const TagItem& pictureItem, PictureBlock& picture);
// The pictures of the elements, in their order, as a write stores them. Their numbers are those
// the elements state; else those of the same picture among the file's (held); else what the
// image's own header gives.
std::vector<PictureBlock> PicturesToWrite(const std::vector<TagItem>& items,
                                          const std::vector<PictureBlock>& held);
// A picture's elements: the picture, and its numbers where the image's header says otherwise.
// The image moves into the picture's element (its payload) rather than being copied.
void AppendPictureItems(PictureBlock&& picture, std::vector<TagItem>& items);
void AppendPictureItems(const PictureBlock& picture, std::vector<TagItem>& items);

// Adds the elements of the foreign tags on a FLAC file (ID3v2, APEv2, Lyrics3, ID3v1, ranked
// among themselves as the MP3 codec ranks them) whose fields the comments lack; pictures count
// by type. Elements with a payload other than pictures have no field and are left out.
void AddMissingFields(const std::vector<TagItem>& foreign, std::vector<TagItem>& items);

// Elements with the names of updates replaced by the updates (all elements of one name
// together, names compared without regard to case as Vorbis comments are); an update with an
// empty value and no payload removes its name, a picture name with a text value alone is a
// picture without image data, and picture numbers without their bytes change nothing.
std::vector<TagItem> MergeCommentItems(const std::vector<TagItem>& existing,
                                       const std::vector<TagItem>& updates);

} // namespace tags
