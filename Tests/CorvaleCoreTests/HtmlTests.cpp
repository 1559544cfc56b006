#include <gtest/gtest.h>

#include "Support/Html.hpp"

using namespace corvale;

TEST(Html, EscapesTheFourCharactersInOrder) {
    EXPECT_EQ(Html::escape("a & b < c > d \"e\" 'f'"), "a &amp; b &lt; c &gt; d &quot;e&quot; 'f'");
    EXPECT_EQ(Html::escape("&lt;"), "&amp;lt;"); // an existing entity is escaped again
    EXPECT_EQ(Html::escape("\u00E9\n"), "\u00E9\n");
    EXPECT_EQ(Html::escape(""), "");
    std::string out = "x";
    Html::appendEscaped(out, "<");
    EXPECT_EQ(out, "x&lt;");
}

TEST(Html, EscapesEachCharacterWhereverItStandsInALongText) {
    // Long texts are scanned several bytes at a time: each of the four, alone or in a pair, at every offset
    // of a text longer than one such step, with other bytes (UTF-8 and controls among them) around it.
    const std::string filler = "abc\u00E9\x01\x7F xyz0123456789";
    const auto byHand = [](const std::string& text) {
        std::string out;
        for (const char c : text)
            out += c == '&'   ? "&amp;"
                   : c == '<' ? "&lt;"
                   : c == '>' ? "&gt;"
                   : c == '"' ? "&quot;"
                              : std::string(1, c);
        return out;
    };
    for (const std::string special : {"&", "<", ">", "\"", "&&", "<>", "\"&"})
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            const std::string text = filler.substr(0, at) + special + filler.substr(at);
            EXPECT_EQ(Html::escape(text), byHand(text)) << text;
        }
    EXPECT_EQ(Html::escape(filler + filler), filler + filler);
}
