#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tags {

// One element as the codec hands it out: a name, a text value and, for frames that carry bytes,
// a payload. Texts are UTF-8.
//
// Names: "ARTIST" (TPE1), "TITLE" (TIT2), "ALBUM" (TALB), "GENRE" (TCON), "TRACK" (TRCK),
// "YEAR" (TDRC, or TYER+TDAT+TIME); any other text or URL frame by its ID3v2.4 id ("TPE2",
// "TDOR", "TIPL", "WOAR"); "TXXX:desc", "WXXX:desc", "COMM:lng:desc", "USLT:lng:desc";
// "APIC:type:desc" with the MIME type as value and the image, if any, as payload; every other
// frame by its id with the frame body as payload; an encrypted frame (or a compressed one that
// does not inflate) as "ID#vff" (source version v, format flags ff in hex) with its stored bytes
// as payload. A text frame with several values gives one element per value.
struct TagItem {
    std::string name;
    std::string value;
    std::vector<uint8_t> payload;
};

} // namespace tags
