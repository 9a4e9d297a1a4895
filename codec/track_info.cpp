#include "codec/track_info.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "codec/codec_door.h"
#include "codec/codec_registry.h"
#include "codec/tag_file.h"
#include "system/path_text.h"
#include "system/text_helpers.h"

namespace {

const std::size_t trackTextSize = sizeof(TrackInfo::artist);
static_assert(trackTextSize == trackTextBufferSize, "the codec writes the record's texts in place");

// The numbers the codec reports before they are cut to the record's fields.
struct TrackNumbers {
    int32_t file[fileNumberCount];
    int32_t sixth;
    int32_t year;
    int32_t track;
};

// Leading blanks and a sign allowed, reading stops at the first non-digit, 0 without a number.
int32_t ReadDecimal(const char* text) {
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

// A text the process has no memory to convert leaves its field as it was.
void CopyUtf8(char* destination, DualText* value, std::size_t size) {
    const char* utf8 = value->ToUtf8();
    if (utf8 != nullptr) {
        CopyBounded(destination, utf8, size);
    }
}

void StoreTag(TagElement* element, TrackInfo* record, char* genre, TrackNumbers& numbers) {
    const char* name = element->name->Narrow();
    if (_stricmp(name, "ARTIST") == 0) {
        CopyUtf8(record->artist, element->value, sizeof record->artist);
    }
    if (_stricmp(name, "TITLE") == 0) {
        CopyUtf8(record->title, element->value, sizeof record->title);
    }
    if (_stricmp(name, "ALBUM") == 0) {
        CopyUtf8(record->album, element->value, sizeof record->album);
    }
    if (_stricmp(name, "GENRE") == 0) {
        CopyUtf8(genre, element->value, trackGenreSize);
    }
    if (_stricmp(name, "TRACK") == 0) {
        numbers.track = ReadDecimal(element->value->Narrow());
    }
    if (_stricmp(name, "YEAR") == 0) {
        numbers.year = ReadDecimal(element->value->Narrow());
    }
}

// A part of 100 characters or more is cut to 99.
void CopyNamePart(char* destination, const char* part, std::size_t length, bool trim) {
    if (length > trackTextSize - 1) {
        length = trackTextSize - 1;
    }
    std::memcpy(destination, part, length);
    destination[length] = 0;
    if (trim) {
        TrimSpaces(destination);
    }
}

void FillFromFileName(TrackInfo* record) {
    char fileName[pathBufferSize];
    char bareName[pathBufferSize];
    GetFileNamePart(record->path, fileName);
    StripExtension(fileName, bareName);
    const char* hyphen = std::strchr(bareName, '-');
    if (hyphen == nullptr) {
        CopyNamePart(record->title, bareName, std::strlen(bareName), false);
        return;
    }
    CopyNamePart(record->artist, bareName, hyphen - bareName, true);
    CopyNamePart(record->title, hyphen + 1, std::strlen(hyphen + 1), true);
}

// A fault in the codec's information call ends the filling: the record then holds what was
// stored up to that point, and neither the numbers nor the file-name fallback are stored.
void FillTrackInfo(TrackInfo* record, char* genre, bool useTagFunctions) {
    genre[0] = 0;
    if (record->artist[0] != 0 || record->title[0] != 0) {
        return;
    }
    char path[pathBufferSize];
    CopyPath(path, record->path);
    std::memset(record, 0, sizeof *record);
    CopyPath(record->path, path);

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    record->timeStamp = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;

    char extension[pathBufferSize];
    GetLongNameExtension(record->path, extension);
    const CodecModule* codec = FindCodecForExtension(extension);
    TrackNumbers numbers = {};
    if (useTagFunctions && codec != nullptr && codec->GetTags != nullptr &&
        codec->ClearTags != nullptr && codec->GetFileInfoShort1 != nullptr) {
        if (!CallGetFileInfoShort1(codec->GetFileInfoShort1, record->path, numbers.file)) {
            return;
        }
        // A fault in the tag read ends only that read: what arrived before it is used.
        TagList tags;
        TagFile file(record->path);
        file.ReadTags(&tags, codec->GetIDTagElement, codec->GetTags, codec->ClearTags);
        for (int32_t index = 0; index < tags.count; ++index) {
            TagElement* element = static_cast<TagElement*>(tags.items[index]);
            if (element->name != nullptr && element->value != nullptr) {
                StoreTag(element, record, genre, numbers);
            }
        }
        FreeTagList(&tags);
    } else if (codec != nullptr && codec->GetTrackInfo != nullptr) {
        int32_t yearAndTrack = 0;
        if (!CallGetTrackInfo(codec->GetTrackInfo, record->path, numbers.file, record->artist,
                              record->title, record->album, yearAndTrack, numbers.sixth, genre)) {
            return;
        }
        numbers.track = yearAndTrack / 65536;
        numbers.year = yearAndTrack - 65536 * numbers.track;
    }

    record->fileInfo1 = static_cast<uint16_t>(numbers.file[0]);
    record->fileInfo2 = numbers.file[1];
    record->fileInfo3 = static_cast<uint8_t>(numbers.file[2]);
    record->fileInfo4 = numbers.file[3];
    record->fileInfo5 = numbers.file[4];
    record->extraInfo = static_cast<uint8_t>(numbers.sixth);
    record->year = static_cast<uint16_t>(numbers.year);
    record->trackNumber = static_cast<uint8_t>(numbers.track);

    if (record->artist[0] == 0 && record->title[0] == 0) {
        FillFromFileName(record);
    }
}

} // namespace

void ReadTrackInfo(TrackInfo* record, char* genre, bool useTagFunctions) {
    GetCodecRegistry();
    char localGenre[trackGenreSize];
    FillTrackInfo(record, genre != nullptr ? genre : localGenre, useTagFunctions);
}
