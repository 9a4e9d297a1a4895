#include "reference_codecs/ogg/core/base64.h"

#include <gtest/gtest.h>

namespace {
std::vector<uint8_t> Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectorsAndEveryByte) {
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
        EXPECT_EQ(ogg::EncodeBase64(Of(c.plain)), c.encoded);
        std::vector<uint8_t> decoded;
        EXPECT_TRUE(ogg::DecodeBase64(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, Of(c.plain));
    }
    std::vector<uint8_t> every;
    for (int i = 0; i < 256; ++i) {
        every.push_back(uint8_t(255 - i));
    }
    std::vector<uint8_t> back;
    ASSERT_TRUE(ogg::DecodeBase64(ogg::EncodeBase64(every), back));
    EXPECT_EQ(back, every);
}

TEST(Base64, RefusesTextThatIsNoBase64) {
    for (const char* text :
         {"Zg=", "Zm9", "Zg=a", "Z===", "Zm8=Zm9v", "Zm 9", "Zm9v\n", "Zm9-", "Zm9_", "===="}) {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(ogg::DecodeBase64(text, bytes)) << text;
    }
}
