/*
 * Checks the page, script and style sheet that ChatArchiveAssets supplies for the archive viewer
 * by searching their text, without running a browser. The page is built from a ChatArchiveStrings
 * set and a base path, so the tests vary these two and look for the expected markup, its escaping
 * and its order. The script's embedded text tables are parsed as JSON and compared with both the
 * resource and the C++ sets, which keeps the three copies of the texts in step.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveAssets.hpp"
#include "Archive/ChatArchiveStrings.hpp"

using namespace corvale;

namespace corvale::Resources {
// A const variable at namespace scope would have internal linkage; extern makes this name refer to
// the one resource shared by the program.
extern const std::string_view archive_strings_json;
}

namespace {

// The search resumes one character after each hit, so overlapping matches count as well: aa occurs
// twice in aaa.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(ChatArchiveAssets, IndexPageCarriesTheSetsTextsAndLanguage) {
    const std::string en = ChatArchiveAssets::indexHTML(ChatArchiveStrings::english(), "messages/");
    EXPECT_TRUE(en.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n"));
    EXPECT_NE(en.find("<title>Chat Archive</title>"), std::string::npos);
    EXPECT_NE(en.find("<h1>Chat Archive</h1>"), std::string::npos);
    EXPECT_NE(en.find("<h2 id=\"thread-title\">Select a chat</h2>"), std::string::npos);
    EXPECT_NE(en.find("placeholder=\"Filter chats\""), std::string::npos);
    EXPECT_NE(en.find("aria-label=\"Chats\""), std::string::npos);

    const std::string pt =
        ChatArchiveAssets::indexHTML(ChatArchiveStrings::brazilianPortuguese(), "messages/");
    EXPECT_TRUE(pt.starts_with("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n"));
    EXPECT_NE(pt.find("<h1>Arquivo de Conversas</h1>"), std::string::npos);
    EXPECT_NE(pt.find(">Selecione uma conversa</h2>"), std::string::npos);
    EXPECT_NE(pt.find(">Fechar</button>"), std::string::npos);

    // Each id must occur exactly once, since a lookup by id expects a single element. The quotes
    // are part of the searched text, so thread does not also match thread-title.
    for (const std::string* page : {&en, &pt}) {
        EXPECT_TRUE(page->ends_with("</html>"));
        for (const char* id : {"app", "sidebar", "mode-chats", "mode-messages", "search", "chat-list",
                               "search-results", "thread", "back", "thread-avatar", "thread-title",
                               "thread-sub", "messages", "lightbox", "lightbox-close", "lightbox-img"})
            EXPECT_EQ(occurrences(*page, std::string("id=\"") + id + "\""), 1u) << id;
    }
}

// Every inserted text is escaped one time only. The title already holds an escaped ampersand,
// which must become &amp;amp; so that the reader sees the title as it was given. Apostrophes stay
// as they are.
TEST(ChatArchiveAssets, IndexPageEscapesEveryInsertedTextOnce) {
    ChatArchiveStrings strings = ChatArchiveStrings::english();
    strings.title = "Tom & Jerry's <b>\"best\"</b> &amp;";
    strings.language = "en\"><script>";
    strings.close = "<x>";
    const std::string page = ChatArchiveAssets::indexHTML(strings, "a&b\"/");
    const std::string escaped = "Tom &amp; Jerry's &lt;b&gt;&quot;best&quot;&lt;/b&gt; &amp;amp;";
    EXPECT_NE(page.find("<title>" + escaped + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>" + escaped + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("<html lang=\"en&quot;&gt;&lt;script&gt;\">"), std::string::npos);
    EXPECT_NE(page.find(">&lt;x&gt;</button>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "a&amp;b&quot;/"), 4u);
    // The three are the page's own tags: the base assignment, the data and the viewer script. The
    // script tag hidden in the language value must not add a fourth.
    EXPECT_EQ(occurrences(page, "<script"), 3u);
}

// Scripts without async or defer run in document order, so the base has to be set before the data
// loads, and the data has to be there before the viewer starts.
TEST(ChatArchiveAssets, IndexPageLoadsStyleDataThenScriptAfterSettingTheBase) {
    const std::string page = ChatArchiveAssets::indexHTML(ChatArchiveStrings::english(), "messages/");
    const auto css = page.find("<link rel=\"stylesheet\" href=\"messages/_viewer/app.css\">");
    const auto base = page.find("<script>window.ARCHIVE_BASE=\"messages/\";</script>");
    const auto data = page.find("<script src=\"messages/_viewer/data/chats.js\"></script>");
    const auto script = page.find("<script src=\"messages/_viewer/app.js\"></script>");
    // These stop the test when a tag is absent. npos is the largest value of its type, so a
    // missing later tag would otherwise pass the order checks below.
    ASSERT_NE(css, std::string::npos);
    ASSERT_NE(base, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    ASSERT_NE(script, std::string::npos);
    EXPECT_LT(css, base);
    EXPECT_LT(base, data);
    EXPECT_LT(data, script);
    // The scripts run after every element of the page exists.
    EXPECT_LT(page.find("id=\"lightbox-img\""), base);
}

TEST(ChatArchiveAssets, ViewerScriptCarriesTheSameTextTablesAsTheArchive) {
    const std::string script(ChatArchiveAssets::appJS());
    const std::string begin = "/* texts:begin */", end = "/* texts:end */";
    const auto from = script.find(begin), to = script.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Cuts out the text between the two marker comments, starting after the first one. It must be
    // pure JSON, not just a JavaScript object, for the parser to accept it.
    const auto tables = nlohmann::json::parse(script.substr(from + begin.size(), to - from - begin.size()));
    // Parsed trees are compared, so spacing and key order in the script may differ from the
    // resource.
    EXPECT_EQ(tables, nlohmann::json::parse(Resources::archive_strings_json));
    EXPECT_EQ(tables.at("en"), nlohmann::json(ChatArchiveStrings::english().dictionary()));
    EXPECT_EQ(tables.at("pt-BR"), nlohmann::json(ChatArchiveStrings::brazilianPortuguese().dictionary()));
}

TEST(ChatArchiveAssets, StyleSheetDeclaresBothSchemesTokens) {
    const std::string css(ChatArchiveAssets::appCSS());
    EXPECT_NE(css.find("color-scheme: light dark"), std::string::npos);
    EXPECT_NE(css.find("@media (prefers-color-scheme: dark)"), std::string::npos);
    EXPECT_NE(css.find("@media (max-width: 720px)"), std::string::npos);
    // The tokens of the light and the dark scheme are searched in the whole sheet, so this proves
    // that each value is present but not which scheme uses it.
    for (const char* token :
         {"#f2f2f7", "#ffffff", "#1d1d1f", "#6e6e73", "rgba(60, 60, 67, 0.12)", "#315eab", "#e9e9eb",
          "#d6e4ff", "rgba(0, 0, 0, 0.04)", "#000000", "#1c1c1e", "#f5f5f7", "#98989d",
          "rgba(255, 255, 255, 0.1)", "#7aa2ff", "#2c2c2e", "#1e3358", "rgba(255, 255, 255, 0.06)"})
        EXPECT_NE(css.find(token), std::string::npos) << token;
}
