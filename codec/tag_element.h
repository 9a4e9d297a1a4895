#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_interface.h"
#include "containers/dual_text.h"

// One tag. Codecs build these in the lists they fill and read them in the lists they are handed,
// so the layout is fixed. A plain record without constructor: it owns its name, payload and
// value, each of which may be null.
struct TagElement {
    DualText* name;
    int32_t dataLength;
    uint8_t* data;
    DualText* value;
};

static_assert(sizeof(TagElement) == 16, "TagElement layout is shared with codecs");
static_assert(offsetof(TagElement, name) == 0, "TagElement layout is shared with codecs");
static_assert(offsetof(TagElement, dataLength) == 4, "TagElement layout is shared with codecs");
static_assert(offsetof(TagElement, data) == 8, "TagElement layout is shared with codecs");
static_assert(offsetof(TagElement, value) == 12, "TagElement layout is shared with codecs");

// Element texts, elements and payloads the library builds come from malloc, like everything a
// codec may be handed.
DualText* NewTagText();
void DeleteTagText(DualText* text);
// A malloc'd element set up by InitTagElement; null unless both its texts are there.
TagElement* NewTagElement();

// Releases the payload, the name and the value; the record itself stays the caller's.
void FreeTagElement(TagElement* element);
// Appends an element the library built; one the list has no room for (no memory) is released,
// record and all, and false returned.
bool AddTagElement(TagList* list, TagElement* element);
// Releases every element of a list the library built, then its slot array; the list stays usable
// and empty. A null list is ignored. Never for a list a codec filled.
void FreeTagList(TagList* list);
// Wide forms equal ignoring case.
bool TagNamesEqual(const DualText* a, const DualText* b);
// The first element with a name equal to name; elements without a name are passed over.
TagElement* FindTagElement(const DualText* name, const TagList* list);
bool HasTagElement(const DualText* name, const TagList* list);
// Zeroes the element and gives it an empty name and an empty value.
void InitTagElement(TagElement* element);
// Appends deep copies of the named source elements; without allowDuplicates an element whose
// name the destination already holds (copies made in this call included) is skipped.
void CopyTagList(const TagList* source, TagList* destination, bool allowDuplicates);
