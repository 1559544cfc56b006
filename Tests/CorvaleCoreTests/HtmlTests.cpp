/*
 * Checks that Html::escape replaces &, <, > and double quotes, leaves apostrophes and accented
 * letters alone, and that appendEscaped keeps its output's earlier contents.
 */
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
