#include "reference_codecs/ogg/core/base64.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 as its definition states it, six bits at a time.
std::string Reference(const uint8_t* bytes, std::size_t size) {
    std::string text;
    uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | bytes[i];
        for (held += 8; held >= 6; held -= 6) {
            text += alphabet[(bits >> (held - 6)) & 0x3F];
        }
    }
    if (held > 0) {
        text += alphabet[(bits << (6 - held)) & 0x3F];
    }
    while (text.size() % 4 != 0) {
        text += '=';
    }
    return text;
}

std::string Encoded(const uint8_t* bytes, std::size_t size) {
    std::string text = "prefix:";
    ogg::AppendBase64(bytes, size, text);
    EXPECT_EQ(text.compare(0, 7, "prefix:"), 0);
    return text.substr(7);
}

bool Decoded(const std::string& text, std::vector<uint8_t>& bytes) {
    return ogg::DecodeBase64(text.data(), text.size(), bytes);
}

std::vector<uint8_t> Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> plain = Of(c.plain);
        EXPECT_EQ(Encoded(plain.data(), plain.size()), c.encoded);
        std::vector<uint8_t> decoded;
        EXPECT_TRUE(Decoded(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, plain);
    }
}

// Every length from the short texts the tables take alone through several vector blocks, at
// every alignment, over random bytes and every byte value: what the definition gives, and back.
TEST(Base64, EveryLengthAndAlignmentIsTheDefinitions) {
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(160 + 16);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    std::vector<uint8_t> every(256);
    for (int i = 0; i < 256; ++i) {
        every[std::size_t(i)] = uint8_t(255 - i);
    }
    for (const std::vector<uint8_t>* source : {&bytes, &every}) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t size = 0; size + offset <= source->size() && size <= 160; ++size) {
                const uint8_t* plain = source->data() + offset;
                const std::string text = Encoded(plain, size);
                ASSERT_EQ(text, Reference(plain, size)) << "offset " << offset << ", size " << size;
                // The text at an odd place in memory too.
                const std::string shifted = std::string(offset, ' ') + text;
                std::vector<uint8_t> back;
                ASSERT_TRUE(ogg::DecodeBase64(shifted.data() + offset, text.size(), back)) << text;
                ASSERT_EQ(back, std::vector<uint8_t>(plain, plain + size)) << text;
            }
        }
    }
}

TEST(Base64, RefusesTextThatIsNoBase64) {
    for (const char* text :
         {"Zg=", "Zm9", "Zg=a", "Z===", "Zm8=Zm9v", "Zm 9", "Zm9v\n", "Zm9-", "Zm9_", "===="}) {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(Decoded(text, bytes)) << text;
    }
}

// Each character outside the alphabet, '=' among them, at each place of texts that the vector
// code reads (and the tables after it) is refused, and leaves no bytes.
TEST(Base64, RefusesEveryForeignCharacterAtEveryPlace) {
    std::string foreign;
    for (int c = 0; c < 256; ++c) {
        if (std::strchr(alphabet, c) == nullptr || c == 0) {
            foreign += char(c);
        }
    }
    ASSERT_EQ(foreign.size(), 192u);
    std::mt19937 random(5);
    std::vector<uint8_t> plain(72);
    for (uint8_t& b : plain) {
        b = uint8_t(random());
    }
    for (std::size_t size : {48u, 60u, 72u}) {
        const std::string text = Encoded(plain.data(), size);
        for (std::size_t at = 0; at < text.size(); ++at) {
            for (char c : foreign) {
                std::string bad = text;
                bad[at] = c;
                std::vector<uint8_t> bytes = {1};
                const bool padding = c == '=' && (at + 1 == text.size() ||
                                                  (at + 2 == text.size() && bad.back() == '='));
                if (padding) {
                    continue; // a valid padded text, for which the short-form cases stand
                }
                ASSERT_FALSE(Decoded(bad, bytes))
                    << "size " << size << ", at " << at << ", " << int(uint8_t(c));
                ASSERT_TRUE(bytes.empty());
            }
        }
    }
}
