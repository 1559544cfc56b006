/*
 * Checks that Base64 encodes and decodes standard text both ways, keeps every byte value intact
 * and turns down any text that departs from the strict form.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Base64.hpp"

using namespace corvale;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    // Lengths 0 to 6 cover every padding case twice or more: two signs, one sign and none.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : vectors) {
        EXPECT_EQ(Base64::encode(bytesOf(plain)), text) << plain;
        EXPECT_EQ(Base64::decode(text), bytesOf(plain)) << text;
    }
}

TEST(Base64, RoundTripsEveryByteValueWithTheFullAlphabet) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    const std::string text = Base64::encode(all);
    // Both characters must appear, which shows that the standard alphabet is in use and not the
    // URL-safe one.
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(Base64::decode(text), all);
}

TEST(Base64, RejectsTextThatIsNotStrictBase64) {
    // Covers missing, misplaced and surplus padding, joined texts, whitespace, URL-safe characters
    // and non-ASCII bytes. The whole text is refused, with no partial result.
    for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm=v", "Zm9v\n", " Zm9v", "Zm9-",
                             "Zm9_", "Zm9v====", "\xC3\xA9Zm9"})
        EXPECT_EQ(Base64::decode(text), std::nullopt) << text;
}

} // namespace
