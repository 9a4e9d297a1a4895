// The codec's entry points: cdecl, one-byte bool, nothing thrown past them.
#include "codec/codec_interface.h"
#include "reference_codecs/common/codec_answers.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/common/tag_list_bridge.h"
#include "reference_codecs/flac/core/comment_naming.h"
#include "reference_codecs/flac/core/flac_file.h"
#include "reference_codecs/flac/flac_disk_file.h"
#include "reference_codecs/mp3/core/element_names.h"
#include "system/text_helpers.h"

#include <array>
#include <cstdint>

namespace {

// Scans a file for reading; false for a file that is missing or not FLAC.
bool ScanForReading(const char* path, flac::FlacScan& scan) {
    FlacDiskFile file;
    return path && file.Open(path, false) && file.Scan(scan);
}

// Elements the per-element interface can carry: text values, not payloads.
std::vector<mp3::TagItem> TextItems(const flac::FlacScan& scan) {
    std::vector<mp3::TagItem> items;
    for (const mp3::TagItem& item : scan.items) {
        if (item.payload.empty() && !item.value.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

// Replaces the named elements of the file's tags with updates and writes them. A file whose
// tags cannot be read in full is refused rather than written over.
bool WriteMerged(const char* path, const std::vector<mp3::TagItem>& updates) {
    FlacDiskFile file;
    flac::FlacScan scan;
    if (!path || !file.Open(path, true) || !file.Scan(scan) || !scan.tagsReadable) {
        return false;
    }
    const CodecSettings settings = ReadCodecSettings();
    flac::WritePlan plan;
    return flac::PlanTagWrite(scan, flac::MergeItems(scan.items, updates), settings.write.padding,
                              plan) &&
           file.Apply(scan, plan, settings.keepFileTime);
}

std::array<int32_t, 5> InfoNumbers(const flac::FlacScan& scan) {
    const flac::FileNumbers n = flac::NumbersOf(scan);
    return {n.sampleRate, n.bitrateKbps, n.channels, n.durationMs, n.bitsPerSample};
}

} // namespace

extern "C" {

void __cdecl WhatFormats(int32_t index, char* extension, char* description) {
    if (extension) {
        CopyBounded(extension, index == 0 ? ".flac" : "", formatExtensionBufferSize);
    }
    if (description) {
        CopyBounded(description, index == 0 ? "Free Lossless Audio Codec" : "",
                    formatDescriptionBufferSize);
    }
}

bool __cdecl GetTags(const char* path, TagList* list, char*) {
    try {
        flac::FlacScan scan;
        if (!list || !ScanForReading(path, scan) || !scan.tagsReadable) {
            return false;
        }
        AppendElements(scan.items, list);
        return true;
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
        FlacDiskFile file;
        flac::FlacScan scan;
        if (!path || !file.Open(path, true) || !file.Scan(scan)) {
            return false;
        }
        const CodecSettings settings = ReadCodecSettings();
        flac::WritePlan plan;
        return flac::PlanRemoval(scan, settings.write.padding, plan) &&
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
        flac::FlacScan scan;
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
        mp3::TagItem item{Utf8FromNarrowText(name), Utf8FromNarrowText(value ? value : ""), {}};
        if (item.name.compare(0, 5, "APIC:") == 0) {
            return false; // a picture cannot be written from a text
        }
        return WriteMerged(path, {item});
    } catch (...) {
        return false;
    }
}

void __cdecl GetFileInfoShort1(const char* path, int32_t* info1, int32_t* info2, int32_t* info3,
                               int32_t* info4, int32_t* info5, char*) {
    try {
        flac::FlacScan scan;
        if (!ScanForReading(path, scan)) {
            scan = flac::FlacScan();
        }
        PutFileNumbers(InfoNumbers(scan), info1, info2, info3, info4, info5);
    } catch (...) {
    }
}

void __cdecl GetTrackInfo(const char* path, int32_t* info1, int32_t* info2, int32_t* info3,
                          int32_t* info4, int32_t* info5, char* artist, char* title, char* album,
                          int32_t* yearAndTrack, int32_t* extra, char* genre) {
    try {
        flac::FlacScan scan;
        if (!ScanForReading(path, scan)) {
            scan = flac::FlacScan();
        }
        PutFileNumbers(InfoNumbers(scan), info1, info2, info3, info4, info5);
        PutTrackTexts(scan.items, artist, title, album, yearAndTrack, extra, genre);
    } catch (...) {
    }
}

} // extern "C"
