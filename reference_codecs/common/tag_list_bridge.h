#pragma once

#include "codec/tag_element.h"
#include "reference_codecs/tags/tag_item.h"

#include <string>
#include <vector>

// Elements the codec hands out: malloc'd TagElement records with their own texts and payload,
// appended with the list's own Add; FreeTagList releases them and the slot array. False when
// memory ran out: the list then lacks elements, and must not pass for the file's tags.
bool AppendElements(const std::vector<tags::TagItem>& items, TagList* list);

// The items of a list someone else built, read without changing it: names and values by their
// wide forms, payloads copied. Elements without a name are passed over.
std::vector<tags::TagItem> ItemsFromList(const TagList* list);

// Between the element texts' forms and the core's UTF-8.
std::string Utf8FromWideText(const wchar_t* text);
std::string Utf8FromNarrowText(const char* text);
// The narrow (ANSI) form of a UTF-8 text, cut to fit size bytes with its terminator.
void CopyAsNarrow(const std::string& utf8, char* destination, std::size_t size);
