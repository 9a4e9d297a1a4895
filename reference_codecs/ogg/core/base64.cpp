#include "reference_codecs/ogg/core/base64.h"

#include <array>

#include <immintrin.h>

namespace ogg {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t notBase64 = 0xFF;

// A character's six bits, by table, for what the vector code leaves: the last groups, and every
// group where the processor lacks SSSE3.
constexpr std::array<uint8_t, 256> MakeValues() {
    std::array<uint8_t, 256> values{};
    for (uint8_t& value : values) {
        value = notBase64;
    }
    for (uint8_t i = 0; i < 64; ++i) {
        values[uint8_t(alphabet[i])] = i;
    }
    return values;
}

constexpr std::array<uint8_t, 256> values = MakeValues();

bool HasSsse3() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
    }();
    return has;
}

// A cover is a megabyte of text, read by every codec call that reads the tags and written by
// every tag write: sixteen characters at a time, each character's class taken from its two
// halves by table lookups within a register.

// Twelve bytes from in to sixteen characters at out; reads sixteen bytes.
__attribute__((target("ssse3"))) void EncodeSixteen(const uint8_t* in, char* out) {
    // Each group of three bytes s0 s1 s2 as the 32-bit number s0 s1 s2 in its lane.
    const __m128i spread = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i group =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
    // Its four six-bit parts, first to last, in the lane's bytes 0 to 3.
    const __m128i index = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(group, 18), _mm_set1_epi32(0x3F)),
                     _mm_and_si128(_mm_srli_epi32(group, 4), _mm_set1_epi32(0x3F00))),
        _mm_or_si128(_mm_and_si128(_mm_slli_epi32(group, 10), _mm_set1_epi32(0x3F0000)),
                     _mm_and_si128(_mm_slli_epi32(group, 24), _mm_set1_epi32(0x3F000000))));
    // The alphabet's five runs by what is added to the index: 0-25 'A' (class 13), 26-51 'a'
    // (class 0), 52-61 the digits (classes 1-10), 62 '+' (11), 63 '/' (12).
    const __m128i runClass =
        _mm_or_si128(_mm_subs_epu8(index, _mm_set1_epi8(51)),
                     _mm_and_si128(_mm_cmplt_epi8(index, _mm_set1_epi8(26)), _mm_set1_epi8(13)));
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi8(index, _mm_shuffle_epi8(offsets, runClass)));
}

// Sixteen characters at in to twelve bytes at out; writes sixteen bytes. False, with nothing
// known of what was written, when a character is outside the alphabet.
__attribute__((target("ssse3"))) bool DecodeSixteen(const uint8_t* in, uint8_t* out) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_and_si128(text, _mm_set1_epi8(0x0F));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), _mm_set1_epi8(0x0F));
    // A character is valid when no class of its high half lists its low half as invalid:
    // class 1 for high half 2 ('+' and '/'), 2 for 3 (digits), 4 for 4 and 6 (letters from
    // 1), 8 for 5 and 7 (letters up to 0xA), 16 for the rest, where nothing is valid.
    const __m128i highClass =
        _mm_setr_epi8(16, 16, 1, 2, 4, 8, 4, 8, 16, 16, 16, 16, 16, 16, 16, 16);
    const __m128i invalidFor = _mm_setr_epi8(
        16 | 1 | 4, 16 | 1, 16 | 1, 16 | 1, 16 | 1, 16 | 1, 16 | 1, 16 | 1, 16 | 1, 16 | 1,
        16 | 1 | 2, 16 | 2 | 8, 16 | 1 | 2 | 8, 16 | 1 | 2 | 8, 16 | 1 | 2 | 8, 16 | 2 | 8);
    const __m128i invalid =
        _mm_and_si128(_mm_shuffle_epi8(invalidFor, low), _mm_shuffle_epi8(highClass, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
    // What takes a valid character to its six bits, by its high half; '/' shares its high half
    // with '+' and takes the entry before.
    const __m128i offsets = _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a',
                                          26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
    const __m128i sixBits =
        _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(high, slash)));
    // a b c d: a * 64 + b and c * 64 + d in 16 bits, then the 24-bit group in 32 bits.
    const __m128i pairs = _mm_maddubs_epi16(sixBits, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(
        groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

} // namespace

void AppendBase64(const uint8_t* bytes, std::size_t size, std::string& text) {
    const std::size_t start = text.size();
    text.resize(start + (size + 2) / 3 * 4, '=');
    char* out = &text[start];
    std::size_t i = 0;
    if (HasSsse3()) {
        for (; size - i >= 16; i += 12, out += 16) {
            EncodeSixteen(bytes + i, out);
        }
    }
    for (; size - i >= 3; i += 3, out += 4) {
        const uint32_t group =
            (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 0x3F];
        out[2] = alphabet[(group >> 6) & 0x3F];
        out[3] = alphabet[group & 0x3F];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 0x3F];
        if (two) {
            out[2] = alphabet[(group >> 6) & 0x3F];
        }
    }
}

bool DecodeBase64(const char* text, std::size_t size, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (size % 4 != 0) {
        return false;
    }
    // '=' may stand only in the last group's last place, or its last two.
    const std::size_t padding = size == 0               ? 0
                                : text[size - 1] != '=' ? 0
                                : text[size - 2] == '=' ? 2
                                                        : 1;
    bytes.resize(size / 4 * 3 - padding);
    uint8_t* out = bytes.data();
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    const std::size_t whole = padding == 0 ? size : size - 4;
    std::size_t i = 0;
    // Sixteen bytes are written for twelve: the vector code stops while the rest has room.
    if (HasSsse3()) {
        for (; whole - i >= 24; i += 16, out += 12) {
            if (!DecodeSixteen(in + i, out)) {
                bytes.clear();
                return false;
            }
        }
    }
    for (; i < whole; i += 4, out += 3) {
        const uint8_t a = values[in[i]], b = values[in[i + 1]], c = values[in[i + 2]],
                      d = values[in[i + 3]];
        if ((a | b | c | d) & 0x80) {
            bytes.clear();
            return false;
        }
        const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
        out[0] = uint8_t(group >> 16);
        out[1] = uint8_t(group >> 8);
        out[2] = uint8_t(group);
    }
    if (padding != 0) {
        const std::size_t at = size - 4;
        const uint8_t a = values[in[at]], b = values[in[at + 1]],
                      c = padding == 1 ? values[in[at + 2]] : 0;
        if ((a | b | c) & 0x80) {
            bytes.clear();
            return false;
        }
        const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
        out[0] = uint8_t(group >> 16);
        if (padding == 1) {
            out[1] = uint8_t(group >> 8);
        }
    }
    return true;
}

} // namespace ogg
