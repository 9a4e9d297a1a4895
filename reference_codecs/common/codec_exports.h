#pragma once

// The nine entry points of a reference codec, the same for every codec but for what its traits
// record names. Included once, by a codec's codec_exports.cpp after it has declared that record
// as ExportedCodec, so that the functions are that DLL's own as its .def exports them:
//   Scan                          the core's record of a file (its plans are WritePlan)
//   formats                       WhatFormats' formats: {extension, description} each
//   numbersOfFailedScan           whether GetFileInfoShort1 reports what a failed scan had found
//   ScanFile(source, scan)        the core's scan: false for a file the codec does not take
//   ScanFileForRemoval(source, scan)  optional: a scan enough for PlanRemoval, which may leave
//                                 out what only reading the tags needs (ScanFile otherwise)
//   PlanTagWrite(scan, updates, settings, plan)   the file with updates merged into its elements
//   PlanRemoval(scan, settings, plan)             the file without tags
//   PlanChangesNothing(scan, plan)                a plan not worth carrying out
//   Written(file, scan, plan, written)            told of a write carried out (written) or tried
//   FileNumbers(scan)             the five numbers of GetFileInfoShort1 and GetTrackInfo
//   ListsAsText(name)             whether a text element is handed out by GetIDTagElement
//   WritableFromText(name)        whether SetIDTagElement may write the element
// cdecl, one-byte bool, nothing thrown past them.

#include "codec/codec_interface.h"
#include "reference_codecs/common/codec_answers.h"
#include "reference_codecs/common/codec_disk_file.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/common/tag_list_bridge.h"
#include "system/text_helpers.h"

#include <cstdint>
#include <vector>

namespace {

using ExportedScan = ExportedCodec::Scan;
using ExportedDiskFile = CodecDiskFile<ExportedCodec>;

// False for a file that is missing or that the codec does not take.
bool ScanForReading(const char* path, ExportedScan& scan) {
    ExportedDiskFile file;
    return path && file.Open(path, false) && file.Scan(scan);
}

// Elements the per-element interface can carry: text values, not payloads.
std::vector<tags::TagItem> TextItems(const ExportedScan& scan) {
    std::vector<tags::TagItem> items;
    for (const tags::TagItem& item : scan.items) {
        if (item.payload.empty() && !item.value.empty() && ExportedCodec::ListsAsText(item.name)) {
            items.push_back(item);
        }
    }
    return items;
}

// Replaces the named elements of the file's tags with updates and writes them. A file whose tags
// cannot be read in full is refused rather than written over.
bool WriteMerged(const char* path, const std::vector<tags::TagItem>& updates) {
    ExportedDiskFile file;
    ExportedScan scan;
    if (!path || !file.Open(path, true) || !file.Scan(scan) || !scan.tagsReadable) {
        return false;
    }
    const CodecSettings settings = ReadCodecSettings();
    WritePlan plan;
    return ExportedCodec::PlanTagWrite(scan, updates, settings, plan) &&
           file.Apply(scan, plan, settings.keepFileTime);
}

} // namespace

extern "C" {

void __cdecl WhatFormats(int32_t index, char* extension, char* description) {
    constexpr int32_t count =
        int32_t(sizeof ExportedCodec::formats / sizeof ExportedCodec::formats[0]);
    const bool known = index >= 0 && index < count;
    if (extension) {
        CopyBounded(extension, known ? ExportedCodec::formats[index][0] : "",
                    formatExtensionBufferSize);
    }
    if (description) {
        CopyBounded(description, known ? ExportedCodec::formats[index][1] : "",
                    formatDescriptionBufferSize);
    }
}

bool __cdecl GetTags(const char* path, TagList* list, char*) {
    try {
        ExportedScan scan;
        if (!list || !ScanForReading(path, scan) || !scan.tagsReadable) {
            return false;
        }
        return AppendElements(scan.items, list);
    } catch (...) {
        return false;
    }
}

void __cdecl ClearTags(TagList* list) {
    if (list) {
        FreeTagList(list);
    }
}

bool __cdecl SetTags(const char* path, TagList* list) {
    try {
        return WriteMerged(path, ItemsFromList(list));
    } catch (...) {
        return false;
    }
}

bool __cdecl DeleteAllTags(const char* path) {
    try {
        ExportedDiskFile file;
        ExportedScan scan;
        if (!path || !file.Open(path, true) || !file.ScanForRemoval(scan)) {
            return false;
        }
        const CodecSettings settings = ReadCodecSettings();
        WritePlan plan;
        return ExportedCodec::PlanRemoval(scan, settings, plan) &&
               file.Apply(scan, plan, settings.keepFileTime);
    } catch (...) {
        return false;
    }
}

void __cdecl GetIDTagElement(const char* path, int32_t index, char* name, char* value) {
    try {
        if (name) {
            name[0] = '\0';
        }
        if (value) {
            value[0] = '\0';
        }
        ExportedScan scan;
        if (!name || !value || index < 0 || !ScanForReading(path, scan) || !scan.tagsReadable) {
            return;
        }
        PutTextElement(TextItems(scan), index, name, value);
    } catch (...) {
        if (name) {
            name[0] = '\0';
        }
    }
}

bool __cdecl SetIDTagElement(const char* path, const char* name, const char* value) {
    try {
        if (!name || !*name) {
            return false;
        }
        tags::TagItem item{Utf8FromNarrowText(name), Utf8FromNarrowText(value ? value : ""), {}};
        if (!ExportedCodec::WritableFromText(item.name)) {
            return false;
        }
        return WriteMerged(path, {item});
    } catch (...) {
        return false;
    }
}

void __cdecl GetFileInfoShort1(const char* path, int32_t* info1, int32_t* info2, int32_t* info3,
                               int32_t* info4, int32_t* info5, char*) {
    try {
        ExportedScan scan;
        if (!ScanForReading(path, scan) && !ExportedCodec::numbersOfFailedScan) {
            scan = ExportedScan();
        }
        PutFileNumbers(ExportedCodec::FileNumbers(scan), info1, info2, info3, info4, info5);
    } catch (...) {
    }
}

void __cdecl GetTrackInfo(const char* path, int32_t* info1, int32_t* info2, int32_t* info3,
                          int32_t* info4, int32_t* info5, char* artist, char* title, char* album,
                          int32_t* yearAndTrack, int32_t* extra, char* genre) {
    try {
        ExportedScan scan;
        if (!ScanForReading(path, scan)) {
            scan = ExportedScan();
        }
        PutFileNumbers(ExportedCodec::FileNumbers(scan), info1, info2, info3, info4, info5);
        PutTrackTexts(scan.items, artist, title, album, yearAndTrack, extra, genre);
    } catch (...) {
    }
}

} // extern "C"
