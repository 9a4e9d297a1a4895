#include "reference_codecs/ogg/core/base64.h"

#include <array>

namespace ogg {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t notBase64 = 0xFF;

// A character's six bits, by table: a cover is a megabyte of text, read by every codec call.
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

} // namespace

std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    char* out = &text[0];
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, out += 4) {
        const uint32_t group =
            (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 0x3F];
        out[2] = alphabet[(group >> 6) & 0x3F];
        out[3] = alphabet[group & 0x3F];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 0x3F];
        if (two) {
            out[2] = alphabet[(group >> 6) & 0x3F];
        }
    }
    return text;
}

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) {
        return false;
    }
    const std::size_t size = text.size();
    // '=' may stand only in the last group's last place, or its last two.
    const std::size_t padding = size == 0               ? 0
                                : text[size - 1] != '=' ? 0
                                : text[size - 2] == '=' ? 2
                                                        : 1;
    bytes.resize(size / 4 * 3 - padding);
    uint8_t* out = bytes.data();
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const std::size_t whole = padding == 0 ? size : size - 4;
    for (std::size_t i = 0; i < whole; i += 4, out += 3) {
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
        const std::size_t i = size - 4;
        const uint8_t a = values[in[i]], b = values[in[i + 1]],
                      c = padding == 1 ? values[in[i + 2]] : 0;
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
