#include <gtest/gtest.h>

#include "Support/Text.hpp"

using namespace corvale;

namespace {

struct LowerCase {
    const char* input;
    const char* expected;
};

TEST(Text, LowerMapsEachCodePointOnItsOwn) {
    const LowerCase cases[] = {
        {"\u0391\u03A3", "\u03B1\u03C3"}, // no final sigma
        {"\u0130", "i\u0307"},            // full mapping of I with dot above
        {"ABC xyz", "abc xyz"},
        {"\u00C9COLE", "\u00E9cole"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::lower(c.input), c.expected) << c.input;
    EXPECT_EQ(Text::upper("stra\u00DFe"), "STRASSE");
}

TEST(Text, CanonicallyEquivalentTextsShareAKey) {
    const std::string composed = "caf\u00E9";
    const std::string decomposed = "cafe\u0301";
    EXPECT_NE(composed, decomposed);
    EXPECT_EQ(Text::key(composed), Text::key(decomposed));
    EXPECT_TRUE(Text::equal(composed, decomposed));
    EXPECT_TRUE(Text::startsWith(decomposed, "caf\u00E9"));
    EXPECT_TRUE(Text::endsWith(composed, "e\u0301"));
    EXPECT_TRUE(Text::contains("le caf\u00E9 noir", decomposed));
    EXPECT_EQ(Text::compare(composed, decomposed), 0);
    EXPECT_LT(Text::compare("B", "a"), 0); // scalar order, case-sensitive
}

struct ClusterCase {
    const char* input;
    std::size_t clusters;
};

TEST(Text, CountsGraphemeClusters) {
    const ClusterCase cases[] = {
        {"", 0},
        {"abc", 3},
        {"\U0001F1E7\U0001F1F7", 1},                                       // flag
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1}, // family
        {"e\u0301", 1},
        {"\U0001F1E7\U0001F1F7x", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::graphemeCount(c.input), c.clusters) << c.input;
    EXPECT_EQ(Text::graphemePrefix("\U0001F1E7\U0001F1F7\U0001F1F5\U0001F1F9", 1), "\U0001F1E7\U0001F1F7");
    EXPECT_EQ(Text::graphemePrefix("ab", 5), "ab");
    // A cap in bytes never splits a cluster.
    EXPECT_EQ(Text::byteCappedPrefix("a\U0001F1E7\U0001F1F7", 5), "a");
    EXPECT_EQ(Text::byteCappedPrefix("a\U0001F1E7\U0001F1F7", 9), "a\U0001F1E7\U0001F1F7");
}

TEST(Text, TrimsWhitespaceClass) {
    EXPECT_EQ(Text::trim("\u00A0 \t name \n\u2028\u0085"), "name");
    EXPECT_EQ(Text::trim("\u200B x"), "\u200B x"); // zero-width space is a format character, not trimmed
    EXPECT_EQ(Text::trim("   "), "");
}

TEST(Text, RepairsInvalidUTF8) {
    EXPECT_EQ(Text::repairUTF8("a\xFF\xFE"
                               "b"),
              "a\uFFFD\uFFFD"
              "b");
    EXPECT_EQ(Text::repairUTF8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD"); // surrogate
    EXPECT_EQ(Text::repairUTF8("\xC0\xAF"), "\uFFFD\uFFFD");           // overlong
    EXPECT_EQ(Text::repairUTF8("\xE2\x82"), "\uFFFD");                 // truncated
    EXPECT_EQ(Text::repairUTF8("ok \u00E9"), "ok \u00E9");
    EXPECT_FALSE(Text::isValidUTF8("\xFF"));
    EXPECT_TRUE(Text::isValidUTF8("\U0010FFFF"));
}

// The test reads whole words first, then the tail: a non-ASCII byte must be seen at every position.
TEST(Text, FindsNonASCIIBytesAtEveryPosition) {
    EXPECT_TRUE(Text::isASCII(""));
    for (std::size_t length = 1; length <= 19; ++length) {
        const std::string plain(length, '\x7F');
        EXPECT_TRUE(Text::isASCII(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string marked = plain;
            marked[at] = '\x80';
            EXPECT_FALSE(Text::isASCII(marked)) << length << " " << at;
        }
    }
    // Only the view's own bytes count, not what follows it in memory.
    const std::string text = "abcdefgh\xC3\xA9";
    EXPECT_TRUE(Text::isASCII(std::string_view(text).substr(0, 8)));
    EXPECT_TRUE(Text::isASCII(std::string_view(text).substr(1, 7)));
}

TEST(Text, LocalizedCaseInsensitiveOrder) {
    // Case is ignored, accents and letters are not; the locale's alphabet decides.
    EXPECT_EQ(Text::localizedCaseInsensitiveCompare("alice", "ALICE", "en_US"), 0);
    EXPECT_LT(Text::localizedCaseInsensitiveCompare("alice", "Bob", "en_US"), 0);
    EXPECT_LT(Text::localizedCaseInsensitiveCompare("Émile", "Fabio", "pt-BR"), 0);
    EXPECT_NE(Text::localizedCaseInsensitiveCompare("e", "é", "pt-BR"), 0);
    EXPECT_LT(Text::localizedCaseInsensitiveCompare("zebra", "öl", "sv_SE"), 0);
    EXPECT_GT(Text::localizedCaseInsensitiveCompare("zebra", "öl", "de_DE"), 0);
    // An unknown locale still orders.
    EXPECT_LT(Text::localizedCaseInsensitiveCompare("a", "b", "not a locale!"), 0);
}

} // namespace
