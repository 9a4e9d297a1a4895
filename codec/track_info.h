#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_interface.h"

// What ReadTrackInfo learns about one audio file. Codecs write the three texts in place, so the
// layout is part of the codec interface. Texts are NUL-terminated 8-bit strings: UTF-8 from
// tags, the codec's narrow text from GetTrackInfo, the path's own text from the file name.
struct TrackInfo {
    char artist[100];
    char title[100];
    char album[100];
    char path[260];
    uint8_t extraInfo;
    uint8_t reserved561;
    uint16_t fileInfo1;
    int32_t fileInfo2;
    uint8_t reserved568[42];
    uint16_t year;
    uint8_t fileInfo3;
    uint8_t reserved613[3];
    // The fifth number lies before the fourth.
    int32_t fileInfo5;
    int32_t fileInfo4;
    uint8_t reserved624[8];
    // A FILETIME: 100-ns intervals since 1601-01-01, UTC.
    uint64_t timeStamp;
    uint8_t reserved640[4];
    uint8_t trackNumber;
    uint8_t reserved645[3];
};

static_assert(sizeof(TrackInfo) == 648, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, title) == 100, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, album) == 200, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, path) == 300, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, extraInfo) == 560, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, fileInfo1) == 562, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, fileInfo2) == 564, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, year) == 610, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, fileInfo3) == 612, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, fileInfo5) == 616, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, fileInfo4) == 620, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, timeStamp) == 632, "TrackInfo layout is shared with codecs");
static_assert(offsetof(TrackInfo, trackNumber) == 644, "TrackInfo layout is shared with codecs");

const int trackGenreSize = trackGenreBufferSize;

// Fills the record for the file at record->path unless it already has an artist or a title,
// from the codec's tags (when useTagFunctions allows and the codec has them) or its GetTrackInfo,
// taking artist and title from the file name when the codec gave neither. genre, of
// trackGenreSize bytes or null, is emptied and then receives the genre. A fault inside the codec
// ends the filling where it stands.
void ReadTrackInfo(TrackInfo* record, char* genre, bool useTagFunctions);
