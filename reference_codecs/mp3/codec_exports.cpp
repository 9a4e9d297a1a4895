// The codec's entry points: cdecl, one-byte bool, nothing thrown past them.
#include "codec/codec_interface.h"
#include "reference_codecs/common/codec_answers.h"
#include "reference_codecs/common/codec_settings.h"
#include "reference_codecs/common/tag_list_bridge.h"
#include "reference_codecs/mp3/core/element_names.h"
#include "reference_codecs/mp3/core/mp3_file.h"
#include "reference_codecs/mp3/mp3_disk_file.h"
#include "system/text_helpers.h"

#include <array>
#include <cstdint>

namespace {

// Scans a file for reading; false for a file that is missing or holds no MPEG audio.
bool ScanForReading(const char* path, mp3::Mp3Scan& scan) {
    Mp3DiskFile file;
    return path && file.Open(path, false) && file.Scan(scan);
}

// Elements the per-element interface can carry: text values, not payloads (nor a picture
// without image data, whose value is its MIME type).
std::vector<mp3::TagItem> TextItems(const mp3::Mp3Scan& scan) {
    std::vector<mp3::TagItem> items;
    for (const mp3::TagItem& item : scan.items) {
        if (item.payload.empty() && !item.value.empty() && !mp3::NeedsPayload(item.name)) {
            items.push_back(item);
        }
    }
    return items;
}

// Replaces the named elements of the file's tag with updates and writes it. A file whose tags
// cannot be read in full is refused rather than written over.
bool WriteMerged(const char* path, const std::vector<mp3::TagItem>& updates) {
    Mp3DiskFile file;
    mp3::Mp3Scan scan;
    if (!path || !file.Open(path, true) || !file.Scan(scan) || !scan.tagsReadable) {
        return false;
    }
    const CodecSettings settings = ReadCodecSettings();
    mp3::WritePlan plan;
    return mp3::PlanTagWrite(scan, mp3::MergeItems(scan.items, updates), settings.write, plan) &&
           file.Apply(scan, plan, settings.keepFileTime);
}

std::array<int32_t, 5> InfoNumbers(const mp3::Mp3Scan& scan) {
    return {scan.audio.sampleRate, scan.audio.bitrateKbps, scan.audio.channels,
            int32_t(scan.audio.durationMs), int32_t(scan.audio.frameCount)};
}

} // namespace

extern "C" {

void __cdecl WhatFormats(int32_t index, char* extension, char* description) {
    if (extension) {
        CopyBounded(extension, index == 0 ? ".mp3" : "", formatExtensionBufferSize);
    }
    if (description) {
        CopyBounded(description, index == 0 ? "MPEG Layer-3 Audio" : "",
                    formatDescriptionBufferSize);
    }
}

bool __cdecl GetTags(const char* path, TagList* list, char*) {
    try {
        mp3::Mp3Scan scan;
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
        Mp3DiskFile file;
        mp3::Mp3Scan scan;
        if (!path || !file.Open(path, true) || !file.Scan(scan)) {
            return false;
        }
        return file.Apply(scan, mp3::PlanRemoval(scan), ReadCodecSettings().keepFileTime);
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
        mp3::Mp3Scan scan;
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
        if (mp3::NeedsPayload(item.name)) {
            return false; // a frame of bytes cannot be written from a text
        }
        return WriteMerged(path, {item});
    } catch (...) {
        return false;
    }
}

void __cdecl GetFileInfoShort1(const char* path, int32_t* info1, int32_t* info2, int32_t* info3,
                               int32_t* info4, int32_t* info5, char*) {
    try {
        mp3::Mp3Scan scan;
        ScanForReading(path, scan);
        PutFileNumbers(InfoNumbers(scan), info1, info2, info3, info4, info5);
    } catch (...) {
    }
}

void __cdecl GetTrackInfo(const char* path, int32_t* info1, int32_t* info2, int32_t* info3,
                          int32_t* info4, int32_t* info5, char* artist, char* title, char* album,
                          int32_t* yearAndTrack, int32_t* extra, char* genre) {
    try {
        mp3::Mp3Scan scan;
        if (!ScanForReading(path, scan)) {
            scan = mp3::Mp3Scan();
        }
        PutFileNumbers(InfoNumbers(scan), info1, info2, info3, info4, info5);
        PutTrackTexts(scan.items, artist, title, album, yearAndTrack, extra, genre);
    } catch (...) {
    }
}

} // extern "C"
