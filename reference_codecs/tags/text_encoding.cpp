/*
 * Converts tag text between UTF-8 and the four ID3v2 encodings, with Unicode code points as the
 * common form. Decoding feeds code points to AppendUtf8, while encoding to Latin-1 or UTF-16
 * starts from Utf8ToCodePoints. FindTextEnd works on the raw bytes, so a terminated text is cut to
 * length before it is decoded.
 */
#include "reference_codecs/tags/text_encoding.h"

#include <cctype>

namespace tags {

void AppendUtf8(char32_t c, std::string& out) {
    // Surrogates and values past U+10FFFF have no UTF-8 form. Replacing them here also covers
    // unpaired surrogates coming from DecodeUtf16.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // U+00E9 gives C3 A9: the top bits go into the lead byte and the low six into the
        // continuation byte.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::u32string Utf8ToCodePoints(const std::string& utf8) {
    std::u32string points;
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        int extra;
        char32_t c;
        // The lead byte decides how many continuation bytes follow. C0, C1 and F5 upwards begin no
        // valid sequence and fall to the last branch, as do stray continuation bytes.
        if (b < 0x80) {
            extra = 0;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            c = b & 0x07;
        } else {
            points += 0xFFFD;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (p[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[j] & 0x3F);
        }
        // Smallest code point allowed for each count of continuation bytes, which rejects overlong
        // forms: E0 80 80 decodes to 0, below 0x800.
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            points += 0xFFFD;
            // A complete but forbidden sequence is skipped whole and gives one U+FFFD. A broken
            // one loses just its lead byte, so E2 82 41 gives two U+FFFD and then keeps the "A".
            i = ok ? j : i + 1;
            continue;
        }
        points += c;
        i = j;
    }
    return points;
}

namespace {
std::string DecodeUtf16(const uint8_t* data, std::size_t size, bool bigEndian) {
    std::string out;
    std::size_t i = 0;
    auto unit = [&](std::size_t at) -> char32_t {
        return bigEndian ? char32_t((data[at] << 8) | data[at + 1])
                         : char32_t((data[at + 1] << 8) | data[at]);
    };
    // An odd byte at the end makes no unit and is dropped.
    while (i + 1 < size) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size) {
            const char32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. When no low surrogate
                // follows, the next unit is left to be decoded on its own.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(c, out);
    }
    return out;
}
} // namespace

std::string DecodeText(const uint8_t* data, std::size_t size, TextEncoding encoding) {
    std::string out;
    switch (encoding) {
    case Latin1:
        for (std::size_t i = 0; i < size; ++i) {
            // Latin-1 byte values are the code points themselves.
            AppendUtf8(data[i], out);
        }
        return out;
    case Utf16Bom:
        // The BOM picks the byte order and is left out of the text.
        if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
            return DecodeUtf16(data + 2, size - 2, true);
        }
        if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
            return DecodeUtf16(data + 2, size - 2, false);
        }
        return DecodeUtf16(data, size, false);
    case Utf16BigEndian:
        return DecodeUtf16(data, size, true);
    case Utf8: {
        // Re-encode so that invalid input comes out well-formed.
        for (char32_t c :
             Utf8ToCodePoints(std::string(reinterpret_cast<const char*>(data), size))) {
            AppendUtf8(c, out);
        }
        return out;
    }
    }
    return out;
}

TextSpan FindTextEnd(const uint8_t* data, std::size_t size, TextEncoding encoding) {
    if (encoding == Utf16Bom || encoding == Utf16BigEndian) {
        // Steps by whole units, since zeros from two neighbouring units are no terminator: "A" and
        // U+0100 in little-endian are 41 00 00 01.
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            if (data[i] == 0 && data[i + 1] == 0) {
                return {i, i + 2};
            }
        }
        // Equal length and consumed tell the caller that no terminator was found; SplitPrivBody
        // relies on this.
        return {size, size};
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            return {i, i + 1};
        }
    }
    return {size, size};
}

std::string DecodeTerminated(const uint8_t* data, std::size_t size, TextEncoding encoding) {
    return DecodeText(data, FindTextEnd(data, size, encoding).length, encoding);
}

// Malformed UTF-8 does not fit either, as it turns into U+FFFD.
bool FitsLatin1(const std::string& utf8) {
    for (char32_t c : Utf8ToCodePoints(utf8)) {
        if (c > 0xFF) {
            return false;
        }
    }
    return true;
}

void EncodeText(const std::string& utf8, TextEncoding encoding, std::vector<uint8_t>& out) {
    const std::u32string points = Utf8ToCodePoints(utf8);
    switch (encoding) {
    case Latin1:
        for (char32_t c : points) {
            out.push_back(c > 0xFF ? '?' : uint8_t(c));
        }
        return;
    case Utf16Bom:
    case Utf16BigEndian: {
        const bool big = encoding == Utf16BigEndian;
        auto put = [&](char32_t u) {
            if (big) {
                out.push_back(uint8_t(u >> 8));
                out.push_back(uint8_t(u));
            } else {
                out.push_back(uint8_t(u));
                out.push_back(uint8_t(u >> 8));
            }
        };
        if (!big) {
            // Written low byte first, this gives FF FE, the mark DecodeText takes for
            // little-endian.
            put(0xFEFF);
        }
        for (char32_t c : points) {
            if (c >= 0x10000) {
                // The reverse of the pairing in DecodeUtf16: U+1F600 leaves 0xF600, which splits
                // into D83D and DE00.
                put(0xD800 + ((c - 0x10000) >> 10));
                put(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put(c);
            }
        }
        return;
    }
    case Utf8:
        out.insert(out.end(), utf8.begin(), utf8.end());
        return;
    }
}

void AppendTerminator(TextEncoding encoding, std::vector<uint8_t>& out) {
    out.push_back(0);
    if (encoding == Utf16Bom || encoding == Utf16BigEndian) {
        out.push_back(0);
    }
}

bool IsDigits(const std::string& text, std::size_t count) {
    if (text.size() != count) {
        return false;
    }
    for (char c : text) {
        // The cast is needed because isdigit is undefined for negative values, which bytes above
        // 0x7F are where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace tags
