/*
 * Finds a Lyrics3 block by its closing marker and turns its contents into tag items.
 * MeasureLyrics3 works backwards from the given end and settles only where the block starts.
 * ReadLyrics3Items then needs that whole block in memory; it handles version 1 text itself and
 * leaves version 2 fields to ReadV2Fields. Nothing is kept between calls.
 */
#include "reference_codecs/tags/lyrics3.h"

#include "reference_codecs/tags/text_encoding.h"

#include <cstring>

namespace tags {

namespace {

const char beginMarker[] = "LYRICSBEGIN";
const char endV1[] = "LYRICSEND";
const char endV2[] = "LYRICS200";
// The NUL that ends each literal is no part of the marker, which leaves 11 bytes here and 9 for
// either end marker.
constexpr std::size_t beginSize = sizeof beginMarker - 1;
constexpr std::size_t endSize = sizeof endV1 - 1; // the same for both versions
constexpr std::size_t v2SizeDigits = 6;
constexpr std::size_t v1MaxLyrics = 5100;

// Callers ask for at most six digits, so the value stays at or below 999999 and cannot overflow.
bool ReadDigits(const uint8_t* p, std::size_t n, uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
        value = value * 10 + uint32_t(p[i] - '0');
    }
    return true;
}

const char* FieldName(const std::string& id) {
    static const struct {
        const char* id;
        const char* name;
    } lyricsFields[] = {{"LYR", "USLT:eng:"}, {"INF", "COMM:eng:"}, {"ETT", "TITLE"},
                        {"EAR", "ARTIST"},    {"EAL", "ALBUM"},     {"AUT", "TEXT"}};
    for (const auto& field : lyricsFields) {
        if (id == field.id) {
            return field.name;
        }
    }
    return nullptr;
}

bool ReadV2Fields(const uint8_t* p, std::size_t n, std::vector<TagItem>& items) {
    std::size_t at = 0;
    while (at < n) {
        uint32_t size = 0;
        // The 8-byte header must be there before its digits are read, and only then can n - at - 8
        // not wrap. For "ETT00005Hello" the size is 5 and the next field starts 13 bytes on.
        if (n - at < 8 || !ReadDigits(p + at + 3, 5, size) || size > n - at - 8) {
            return false;
        }
        const std::string id(reinterpret_cast<const char*>(p + at), 3);
        for (char c : id) {
            if (c < 'A' || c > 'Z') {
                return false;
            }
        }
        const uint8_t* data = p + at + 8;
        at += 8 + size;
        // The indicators only describe the block itself, which goes when the tags are written.
        // Text ends at a NUL, which no text frame could carry further.
        std::string text = DecodeTerminated(data, size, Latin1);
        if (id == "IND" || text.empty()) {
            continue;
        }
        const char* name = FieldName(id);
        items.push_back({name ? std::string(name) : "TXXX:LYRICS3_" + id, std::move(text), {}});
    }
    return true;
}

} // namespace

bool MeasureLyrics3(ByteSource& source, uint64_t floor, uint64_t end, uint64_t& size) {
    size = 0;
    // An end below floor counts as no room instead of wrapping to a huge number.
    const uint64_t room = end >= floor ? end - floor : 0;
    if (room < beginSize + endSize) {
        return true;
    }
    uint8_t tail[v2SizeDigits + endSize];
    // With fewer than 26 bytes no version 2 block fits, so just the 9-byte marker is read.
    const std::size_t tailSize = room >= beginSize + sizeof tail ? sizeof tail : endSize;
    if (!source.Read(end - tailSize, tail, tailSize)) {
        return false;
    }
    const uint8_t* marker = tail + tailSize - endSize;
    uint8_t begin[beginSize];
    uint32_t counted = 0;
    if (tailSize == sizeof tail && std::memcmp(marker, endV2, endSize) == 0 &&
        ReadDigits(tail, v2SizeDigits, counted)) {
        // The six digits count the bytes from "LYRICSBEGIN" up to themselves.
        const uint64_t total = uint64_t(counted) + sizeof tail;
        // A block with one 13-byte field counts 11 + 13 = 24 and totals 39 bytes. A count too
        // small for the opening marker, or one reaching below floor, means no block, not an error.
        if (counted >= beginSize && total <= room) {
            if (!source.Read(end - total, begin, beginSize)) {
                return false;
            }
            if (std::memcmp(begin, beginMarker, beginSize) == 0) {
                size = total;
            }
        }
        return true;
    }
    if (std::memcmp(marker, endV1, endSize) != 0) {
        return true;
    }
    // Version 1 has no size: its start is the last "LYRICSBEGIN" within reach, since lyrics
    // cannot hold the word and the audio is never taken for lyrics beyond that.
    const uint64_t reach = beginSize + v1MaxLyrics + endSize;
    const uint64_t from = end - (room < reach ? room : reach);
    const std::vector<uint8_t> window = ReadBytes(source, from, std::size_t(end - from));
    // At least 20 bytes were asked for, so an empty window means a failed read.
    if (window.empty()) {
        return false;
    }
    // Starts at window.size() - 20, the last place where both markers still fit, and tests every
    // position down to 0.
    for (std::size_t at = window.size() - endSize - beginSize + 1; at-- > 0;) {
        if (std::memcmp(&window[at], beginMarker, beginSize) == 0) {
            size = window.size() - at;
            break;
        }
    }
    return true;
}

bool ReadLyrics3Items(const uint8_t* block, std::size_t size, std::vector<TagItem>& items) {
    if (size < beginSize + endSize || std::memcmp(block, beginMarker, beginSize) != 0) {
        return false;
    }
    const uint8_t* end = block + size - endSize;
    if (std::memcmp(end, endV1, endSize) == 0) {
        std::string text =
            DecodeTerminated(block + beginSize, std::size_t(end - block) - beginSize, Latin1);
        if (!text.empty()) {
            items.push_back({"USLT:eng:", std::move(text), {}});
        }
        return true;
    }
    // The minimum of 26 bytes keeps the length passed to ReadV2Fields from wrapping below zero.
    if (std::memcmp(end, endV2, endSize) != 0 || size < beginSize + v2SizeDigits + endSize) {
        return false;
    }
    return ReadV2Fields(block + beginSize, size - beginSize - v2SizeDigits - endSize, items);
}

} // namespace tags
