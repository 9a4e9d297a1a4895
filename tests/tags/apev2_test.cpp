/*
 * Checks how APE tags are read into the element names shared with the ID3v2 code. ApeTag builds
 * the tag bytes from key, value and type, ApeItems parses them, and ExpectSameItems compares the
 * elements. The item type steers a version 2 item towards text, picture or opaque bytes; version 1
 * reads everything as text.
 */
#include "reference_codecs/tags/apev2.h"
#include "tags/tag_items.h"

using namespace tagtest;
using tags::TagItem;

namespace {

const Bytes pngBytes = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + B("rest of a png");
// The fifth byte is a NUL, so cutting at the first NUL would take the start of the image for a
// file name. Without a name, the MIME type can only come from these leading bytes.
const Bytes jpegBytes = Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10} + B("JFIF");

} // namespace

TEST(Apev2, ReadsEveryKindOfItemIntoElements) {
    const Bytes allBytes = AllByteValues();
    // The third field is the item type: left out for text, 1 for binary, 2 for a link, 3 for the
    // reserved type. A NUL inside a text separates values.
    const Bytes tag = ApeTag({
        {"Title", B("A title")},
        {"ARTIST", B("First") + Bytes{0} + B("Second")}, // keys match in any case
        {"album", B("Caf\xC3\xA9")},
        {"Year", B("2004-05-06")},
        {"Track", B("3/12")},
        {"Genre", B("Jazz")},
        {"Comment", B("Nice")},
        {"Composer", B("Bach")},
        {"Disc", B("1/2")},
        {"Lyrics", B("la\nla")},
        {"Album Artist", B("Various")},
        {"REPLAYGAIN_TRACK_GAIN", B("-6.5 dB")},
        {"Latin", B("Caf\xE9")}, // not UTF-8: taken as Latin-1
        {"Empty", {}},
        {"Related", B("http://example.org/"), 2},
        {"Cover Art (Front)", B("cover.png") + Bytes{0} + pngBytes, 1},
        {"cover art (back)", jpegBytes, 1}, // an image without a file name
        {"Cover Art (Spine)", B("x.bin") + Bytes{0} + B("no image"), 1},
        {"MP3GAIN_BLOB", allBytes, 1},
        {"Reserved type", B("r"), 3},
    });
    // The empty item yields no element. Unmapped text keys keep their spelling behind "TXXX:".
    // Front and back covers become picture types 3 and 4, the spine falls to 0, and its
    // unrecognised data leaves the MIME type at "image/". Other binary and reserved items become
    // PRIV, with the key held in the payload.
    ExpectSameItems(ApeItems(tag), {
                                       {"TITLE", "A title", {}},
                                       {"ARTIST", "First", {}},
                                       {"ARTIST", "Second", {}},
                                       {"ALBUM", "Caf\xC3\xA9", {}},
                                       {"YEAR", "2004-05-06", {}},
                                       {"TRACK", "3/12", {}},
                                       {"GENRE", "Jazz", {}},
                                       {"COMM:eng:", "Nice", {}},
                                       {"TCOM", "Bach", {}},
                                       {"TPOS", "1/2", {}},
                                       {"USLT:eng:", "la\nla", {}},
                                       {"TPE2", "Various", {}},
                                       {"TXXX:REPLAYGAIN_TRACK_GAIN", "-6.5 dB", {}},
                                       {"TXXX:Latin", "Caf\xC3\xA9", {}},
                                       {"TXXX:Related", "http://example.org/", {}},
                                       {"APIC:3:cover.png", "image/png", pngBytes},
                                       {"APIC:4:", "image/jpeg", jpegBytes},
                                       {"APIC:0:x.bin", "image/", B("no image")},
                                       {"PRIV", "", ApeObject("MP3GAIN_BLOB", allBytes)},
                                       {"PRIV", "", ApeObject("Reserved type", B("r"))},
                                   });
}

TEST(Apev2, Version1HasTextItemsOnly) {
    // Version 1 has no item types: the bits a version 2 tag would read as "binary" mean nothing.
    const Bytes tag =
        ApeTag({{"Title", B("Old"), 1}, {"Cover Art (Front)", B("x"), 1}}, false, 1000);
    // The type value 1 would have made the cover a picture in version 2; here "x" is plain text
    // under the item's own key.
    ExpectSameItems(ApeItems(tag), {{"TITLE", "Old", {}}, {"TXXX:Cover Art (Front)", "x", {}}});
}
