/*
 * Renders small chats with TranscriptWriter and compares the text and HTML with strings written
 * out by hand. One sample chat feeds the two golden tests and the renaming test, while the
 * narrower tests build single rows to pin bodies, link targets, day separators and the styling of
 * own messages. The renaming tests use rendering as their yardstick: renaming a finished
 * transcript must give what rendering with the new names gives. The last test does the same for
 * message views, whose output must equal that of the lines made from them. Zone and locale are
 * passed to each render call, so the expected times don't depend on the machine.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Archive/TranscriptWriter.hpp"

using namespace corvale;
using Line = TranscriptWriter::Line;

namespace {

// The fixed offset lets the expected strings be worked out by hand: 1700009999 is 00:59:59 UTC on
// the 15th and 21:59:59 on the 14th here.
constexpr const char* kZone = "America/Sao_Paulo"; // UTC-3 all year since 2019
constexpr const char* kLocale = "en_US";
// Holds the characters that HTML must escape, in a title that the text form prints unchanged.
constexpr const char* kChatName = "Ana & <Bob> \"Team\"";

// Instants as seconds since 1970, named by their wall-clock time in São Paulo.
constexpr double k14th100005 = 1699966805;
// The fraction checks that seconds are cut off, not rounded: the golden transcripts show 10:01:30,
// not 10:01:31.
constexpr double k14th100130 = 1699966890.75;
// Near enough to midnight that the day heading depends on the zone, which the locale and time zone
// test relies on.
constexpr double k14th215959 = 1700009999; // already the 15th in UTC
constexpr double k15th081500 = 1700046900;
constexpr double k15th233000 = 1700101800;

// Each row covers a case the golden strings spell out, so a row added, removed or moved here
// changes both of them. The undated row sits between two rows of the 14th to show that it neither
// opens nor closes a day. The last row has neither text nor attachment.
std::vector<Line> sampleChat() {
    return {
        {Date{k14th100005}, "Ana", "Hello <b>there</b> & \"you\"\nsecond line", std::nullopt, std::nullopt},
        {Date{k14th100130}, "You", "", "IMG 01&a.jpg", MediaKind::photos, true},
        {std::nullopt, "Ana", "undated note", std::nullopt, std::nullopt},
        // A contact who is called like the "You" label.
        {Date{k14th215959}, "You", "look", "clip #1.mp4", MediaKind::videos, false},
        {Date{k15th081500}, "Ana <admin>", std::nullopt, "voice;1.opus", MediaKind::voiceNotes},
        {Date{k15th081500}, "Ana <admin>", std::nullopt, "s.webp", MediaKind::stickers},
        {Date{k15th233000}, "You", "the report", "Report [final] a\u00E7\u00E3o.pdf", MediaKind::documents,
         true},
        {Date{k15th233000}, "Ana", std::nullopt, "notes.txt", std::nullopt},
        {Date{k15th233000}, "Ana", std::nullopt, std::nullopt, std::nullopt},
    };
}

// Replaces each occurrence of a marker from left to right. The marker must not be empty, since an
// empty one is found at every position and the loop would never end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the marker is
    // not expanded again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The page from its first byte through the heading, including the line break after it, so a test
// can append the message markup or the closing tags directly. The title and heading carry the
// escaped kChatName and the language is "en", so it only fits pages rendered with that name and
// the English style.
const std::string kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Ana &amp; &lt;Bob&gt; &quot;Team&quot;</title>
<style>
:root { color-scheme: light dark; }
body { font: 15px/1.45 -apple-system, BlinkMacSystemFont, system-ui, sans-serif; margin: 0 auto; max-width: 40rem; padding: 1.5rem 1.25rem 3rem; }
h1 { font-size: 1.25rem; font-weight: 600; margin: 0 0 1.25rem; }
.day { margin: 1.5rem 0 0.75rem; color: #6e6e73; font-size: 0.8rem; text-align: center; }
.msg { margin: 0.65rem 0; }
.msg.me { display: flex; flex-direction: column; align-items: flex-end; }
.msg.me .bubble { background: #d8ead2; }
.bubble { background: #f2f2f7; border-radius: 12px; padding: 0.5rem 0.75rem; display: inline-block; max-width: 100%; }
.meta { color: #6e6e73; font-size: 0.75rem; margin-bottom: 0.2rem; }
p { margin: 0.15rem 0; white-space: pre-wrap; }
img, video { max-width: 100%; height: auto; border-radius: 8px; display: block; margin-top: 0.35rem; }
audio { width: 16rem; margin-top: 0.35rem; }
a { color: inherit; }
@media (prefers-color-scheme: dark) {
  .day, .meta { color: #98989d; }
  .bubble { background: #2c2c2e; }
  .msg.me .bubble { background: #1f3d2b; }
}
</style>
</head>
<body>
<h1>Ana &amp; &lt;Bob&gt; &quot;Team&quot;</h1>
)";

// ICU's en_US medium time puts a narrow no-break space before AM/PM; "{sp}" stands for it and "{dot}"
// for the middle dot, so the expected text stays readable.
std::string pinned(const std::string& text) {
    return replaced(replaced(text, "{sp}", "\u202F"), "{dot}", "\u00B7");
}

} // namespace

// The text form escapes nothing and prints a line break in a message as it is, so "second line"
// stands without a date or sender. An empty text leaves no gap before the bracketed file name, and
// a row with neither text nor file still shows as "[media]".
TEST(TranscriptWriter, RendersGoldenTextTranscript) {
    const std::string expected = "=== Ana & <Bob> \"Team\" ===\n"
                                 "[2023-11-14 10:00:05] Ana: Hello <b>there</b> & \"you\"\n"
                                 "second line\n"
                                 "[2023-11-14 10:01:30] You: [IMG 01&a.jpg]\n"
                                 "[undated] Ana: undated note\n"
                                 "[2023-11-14 21:59:59] You: look [clip #1.mp4]\n"
                                 "[2023-11-15 08:15:00] Ana <admin>: [voice;1.opus]\n"
                                 "[2023-11-15 08:15:00] Ana <admin>: [s.webp]\n"
                                 "[2023-11-15 23:30:00] You: the report [Report [final] a\u00E7\u00E3o.pdf]\n"
                                 "[2023-11-15 23:30:00] Ana: [notes.txt]\n"
                                 "[2023-11-15 23:30:00] Ana: [media]\n";
    EXPECT_EQ(TranscriptWriter::renderText(kChatName, sampleChat(), kZone, kLocale), expected);
}

// Covers the choice of element for each kind: photos and stickers become images, videos and voice
// notes become players, and documents and files of no known kind become links. The "You" row at
// 9:59:59 PM belongs to a contact and so lacks the "me" class.
TEST(TranscriptWriter, RendersGoldenHTMLPage) {
    const std::string body = pinned(
        R"(<div class="day">Tuesday, November 14, 2023</div>
<article class="msg"><div class="meta">Ana {dot} 10:00:05{sp}AM</div><div class="bubble"><p>Hello &lt;b&gt;there&lt;/b&gt; &amp; &quot;you&quot;<br>second line</p></div></article>
<article class="msg me"><div class="meta">You {dot} 10:01:30{sp}AM</div><div class="bubble"><p><img src="IMG%2001&amp;a.jpg" alt="IMG 01&amp;a.jpg"></p></div></article>
<article class="msg"><div class="meta">Ana</div><div class="bubble"><p>undated note</p></div></article>
<article class="msg"><div class="meta">You {dot} 9:59:59{sp}PM</div><div class="bubble"><p>look</p><p><video controls src="clip%20%231.mp4"></video></p></div></article>
<div class="day">Wednesday, November 15, 2023</div>
<article class="msg"><div class="meta">Ana &lt;admin&gt; {dot} 8:15:00{sp}AM</div><div class="bubble"><p><audio controls src="voice%3B1.opus"></audio></p></div></article>
<article class="msg"><div class="meta">Ana &lt;admin&gt; {dot} 8:15:00{sp}AM</div><div class="bubble"><p><img src="s.webp" alt="s.webp"></p></div></article>
<article class="msg me"><div class="meta">You {dot} 11:30:00{sp}PM</div><div class="bubble"><p>the report</p><p><a href="Report%20%5Bfinal%5D%20a%C3%A7%C3%A3o.pdf">Report [final] a)"
        "\u00E7\u00E3"
        R"(o.pdf</a></p></div></article>
<article class="msg"><div class="meta">Ana {dot} 11:30:00{sp}PM</div><div class="bubble"><p><a href="notes.txt">notes.txt</a></p></div></article>
<article class="msg"><div class="meta">Ana {dot} 11:30:00{sp}PM</div><div class="bubble"></div></article>
)");
    // The body already ends in a line break, and the page has none after its last tag.
    const std::string expected = kHead + body + "</body>\n</html>";
    EXPECT_EQ(
        TranscriptWriter::renderHTML(kChatName, sampleChat(), TranscriptStyle::english(), kZone, kLocale),
        expected);
}

// Rendering one instant under two locales and two zones shows that the dates follow the arguments.
TEST(TranscriptWriter, FollowsTheGivenLocaleAndTimeZone) {
    const std::vector<Line> lines = {{Date{k14th215959}, "Ana", "hi", std::nullopt, std::nullopt}};
    const std::string portuguese =
        TranscriptWriter::renderHTML("c", lines, TranscriptStyle::brazilianPortuguese(), kZone, "pt_BR");
    // The language tag isn't a copy of the locale argument: the golden page reads "en" under
    // "en_US", and this one has a hyphen where the locale has an underscore.
    EXPECT_NE(portuguese.find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_NE(portuguese.find("<div class=\"day\">ter\u00E7a-feira, 14 de novembro de 2023</div>\n"),
              std::string::npos);
    // The Brazilian locale writes a 24-hour time without AM or PM, where the golden page has
    // 9:59:59 PM for the same instant.
    EXPECT_NE(portuguese.find("Ana \u00B7 21:59:59</div>"), std::string::npos);

    // The same instant is already the next day in UTC.
    EXPECT_EQ(TranscriptWriter::renderText("c", lines, "UTC", kLocale),
              "=== c ===\n[2023-11-15 00:59:59] Ana: hi\n");
    const std::string utc =
        TranscriptWriter::renderHTML("c", lines, TranscriptStyle::english(), "UTC", kLocale);
    // In São Paulo this instant falls under Tuesday the 14th, so the heading must be derived in
    // the given zone.
    EXPECT_NE(utc.find("<div class=\"day\">Wednesday, November 15, 2023</div>"), std::string::npos);
}

// A chat without rows still gives a complete page, with its heading and closing tags but no day
// separator, and a text file with just the title line.
TEST(TranscriptWriter, RendersAChatWithoutRows) {
    EXPECT_EQ(TranscriptWriter::renderText(kChatName, {}, kZone, kLocale), "=== Ana & <Bob> \"Team\" ===\n");
    EXPECT_EQ(TranscriptWriter::renderHTML(kChatName, {}, TranscriptStyle::english(), kZone, kLocale),
              kHead + "</body>\n</html>");
}

// One message body with both of its expected renderings: textLine is the whole text line without
// its line break, and bubble is the markup inside the bubble element only.
struct BodyCase {
    std::optional<std::string> text;
    std::optional<std::string> mediaFileName;
    std::optional<MediaKind> kind;
    std::string textLine;
    std::string bubble;
};

// Missing and empty text count as the same, but a missing and an empty file name do not: the first
// gives "[media]" and an empty bubble, the second "[]" and an empty link. Text that already looks
// escaped is escaped again, so "&lt;" becomes "&amp;lt;" and reads as the user typed it. Each line
// feed becomes a break, while a carriage return stays.
TEST(TranscriptWriter, BuildsBodiesFromTextAndAttachment) {
    const std::vector<BodyCase> cases = {
        {std::nullopt, std::nullopt, std::nullopt, "[undated] A: [media]", ""},
        {"", std::nullopt, std::nullopt, "[undated] A: [media]", ""},
        {"", "a.jpg", MediaKind::photos, "[undated] A: [a.jpg]", R"(<p><img src="a.jpg" alt="a.jpg"></p>)"},
        {"hi", "a.jpg", MediaKind::photos, "[undated] A: hi [a.jpg]",
         R"(<p>hi</p><p><img src="a.jpg" alt="a.jpg"></p>)"},
        {std::nullopt, "", std::nullopt, "[undated] A: []", R"(<p><a href=""></a></p>)"},
        {"&lt; is <br>", std::nullopt, std::nullopt, "[undated] A: &lt; is <br>",
         "<p>&amp;lt; is &lt;br&gt;</p>"},
        {"it's\r\nok\n\n", std::nullopt, std::nullopt, "[undated] A: it's\r\nok\n\n",
         "<p>it's\r<br>ok<br><br></p>"},
        {std::nullopt, "a b&c.jpg", MediaKind::photos, "[undated] A: [a b&c.jpg]",
         R"(<p><img src="a%20b&amp;c.jpg" alt="a b&amp;c.jpg"></p>)"},
        {std::nullopt, "r.pdf", MediaKind::documents, "[undated] A: [r.pdf]",
         R"(<p><a href="r.pdf">r.pdf</a></p>)"},
    };
    for (const BodyCase& c : cases) {
        const std::vector<Line> lines = {{std::nullopt, "A", c.text, c.mediaFileName, c.kind}};
        EXPECT_EQ(TranscriptWriter::renderText("c", lines, kZone, kLocale), "=== c ===\n" + c.textLine + "\n")
            << c.textLine;
        // Running from the article's opening tag to the end of the body, this also proves that
        // nothing follows the message and that an undated row shows only the sender's name.
        const std::string expected =
            "<article class=\"msg\"><div class=\"meta\">A</div><div class=\"bubble\">" + c.bubble +
            "</div></article>\n</body>";
        EXPECT_NE(TranscriptWriter::renderHTML("c", lines, TranscriptStyle::english(), kZone, kLocale)
                      .find(expected),
                  std::string::npos)
            << c.bubble;
    }
}

// Two encodings apply in turn. A percent sign becomes %25, so decoding restores the name, and
// other characters are encoded per UTF-8 byte: the two bytes of U+00E9 give %C3%A9. An ampersand
// may stand in a URL path, so it is only HTML-escaped, for the attribute around it.
TEST(TranscriptWriter, PercentEncodesLinkTargetsForAURLPath) {
    const struct {
        std::string name;
        std::string target;
    } cases[] = {
        {"AZaz09-._~!$'()*+,=:@/", "AZaz09-._~!$'()*+,=:@/"},
        {"&", "&amp;"},
        {" \"#%;<>?[\\]^`{|}", "%20%22%23%25%3B%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D"},
        {"\t\x7F", "%09%7F"},
        {"\u00E9\U0001F600", "%C3%A9%F0%9F%98%80"},
    };
    for (const auto& c : cases) {
        // A voice note's markup names the file nowhere but in src, so the expected string needs no
        // second form of the name.
        const std::vector<Line> lines = {{std::nullopt, "A", std::nullopt, c.name, MediaKind::voiceNotes}};
        const std::string page =
            TranscriptWriter::renderHTML("c", lines, TranscriptStyle::english(), kZone, kLocale);
        EXPECT_NE(page.find("<p><audio controls src=\"" + c.target + "\"></audio></p>"), std::string::npos)
            << c.name;
    }
}

TEST(TranscriptWriter, WritesADaySeparatorWheneverTheDayChanges) {
    // Counts the day headings in a rendered page, whatever their text.
    const auto count = [](const std::vector<Line>& lines) {
        const std::string page =
            TranscriptWriter::renderHTML("c", lines, TranscriptStyle::english(), kZone, kLocale);
        std::size_t n = 0;
        for (std::size_t at = page.find("<div class=\"day\">"); at != std::string::npos;
             at = page.find("<div class=\"day\">", at + 1))
            ++n;
        return n;
    };
    const Line on14th{Date{k14th100005}, "A", "x", std::nullopt, std::nullopt};
    const Line on15th{Date{k15th081500}, "A", "x", std::nullopt, std::nullopt};
    const Line undated{std::nullopt, "A", "x", std::nullopt, std::nullopt};
    // An undated row doesn't reset the current day: the rows of the 14th around it share one
    // heading.
    EXPECT_EQ(count({on14th, undated, on14th, undated, on14th}), 1u);
    EXPECT_EQ(count({undated, undated}), 0u);
    // Each dated row is compared with the day before it in the list, not with all days seen, so
    // 14th, 15th, 14th gives three headings.
    EXPECT_EQ(count({on14th, on15th, on14th}), 3u); // backwards too
}

TEST(TranscriptWriter, StylesOnlyTheUsersOwnMessagesAsTheUsers) {
    // The name decides nothing: a contact called "You" is another person, and an own message keeps its
    // styling under whatever label the caller gave it.
    const std::vector<Line> lines = {
        {std::nullopt, "You", "from a contact", std::nullopt, std::nullopt, false},
        {std::nullopt, "Me myself", "from the user", std::nullopt, std::nullopt, true},
    };
    const std::string page =
        TranscriptWriter::renderHTML("c", lines, TranscriptStyle::english(), kZone, kLocale);
    // The closing quote right after "msg" matters: it tells a contact's article from one with the
    // class "msg me".
    EXPECT_NE(page.find("<article class=\"msg\"><div class=\"meta\">You</div>"), std::string::npos);
    EXPECT_NE(page.find("<article class=\"msg me\"><div class=\"meta\">Me myself</div>"), std::string::npos);
}

TEST(TranscriptWriter, RenamedAttachmentsReadAsIfWrittenWithTheirNewNames) {
    // Every kind, names that need encoding or hold brackets, a name taken over by another file, and one
    // attachment that keeps its name.
    const std::map<std::string, std::string> newNames = {
        {"IMG 01&a.jpg", "IMG 01&a-2.jpg"},
        {"clip #1.mp4", "s.webp"},
        {"s.webp", "clip #1.mp4"},
        {"voice;1.opus", "voice;1-3.opus"},
        {"Report [final] a\u00E7\u00E3o.pdf", "Report [final] a\u00E7\u00E3o-2.pdf"},
        {"notes.txt", "Notes <1> \"x\".txt"},
    };
    // An empty result means that the attachment keeps its name, as happens for "kept.jpg".
    const TranscriptWriter::RenamedFile renamed = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = newNames.find(std::string(name));
        return found == newNames.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    std::vector<Line> lines = sampleChat();
    lines.push_back({std::nullopt, "Ana", "kept", "kept.jpg", MediaKind::photos});
    // The expected side changes only the file names and leaves the kinds alone, so the clip now
    // called "s.webp" must still be a video element.
    std::vector<Line> renamedLines = lines;
    for (Line& line : renamedLines)
        if (line.mediaFileName && newNames.count(*line.mediaFileName))
            line.mediaFileName = newNames.at(*line.mediaFileName);

    EXPECT_EQ(
        TranscriptWriter::renameMediaInHTML(
            TranscriptWriter::renderHTML(kChatName, lines, TranscriptStyle::english(), kZone, kLocale),
            renamed),
        TranscriptWriter::renderHTML(kChatName, renamedLines, TranscriptStyle::english(), kZone, kLocale));
    EXPECT_EQ(TranscriptWriter::renameMediaInText(
                  TranscriptWriter::renderText(kChatName, lines, kZone, kLocale), renamed),
              TranscriptWriter::renderText(kChatName, renamedLines, kZone, kLocale));
}

// One link that can't be decoded makes the whole result empty, instead of a page with some names
// changed. The cases are a percent sign without two hex digits, one cut short, a bare ampersand in
// an attribute, and an attribute that is never closed.
TEST(TranscriptWriter, APageWhoseLinksCannotBeReadIsNotRenamed) {
    // Gives every name a new one, so an empty result can't come from a file that had nothing to
    // rename.
    const TranscriptWriter::RenamedFile renameAll = [](std::string_view name) {
        return std::optional<std::string>(std::string(name) + "-2");
    };
    for (const std::string bubble :
         {R"(<p><img src="a%zz.jpg" alt="a"></p>)", R"(<p><a href="a%2">a</a></p>)",
          R"(<p><img src="a&b.jpg" alt="a"></p>)", R"(<p><video controls src="a.mp4)"})
        EXPECT_EQ(TranscriptWriter::renameMediaInHTML("<body>" + bubble + "</body>", renameAll), std::nullopt)
            << bubble;
    // Markup that is no attachment, and a page edited to show another name, keep their text.
    EXPECT_EQ(TranscriptWriter::renameMediaInHTML("<p><br>x</p><p><img src=\"a.jpg\" alt=\"photo\"></p>",
                                                  renameAll),
              "<p><br>x</p><p><img src=\"a.jpg-2\" alt=\"photo\"></p>");
}

// A view points to its record, sender name and exported path, so these locals must outlive the
// views, and the records vector must not grow once the views exist.
TEST(TranscriptWriter, RendersMessageViewsAsTheRowsTheyStandFor) {
    const std::string ana = "Ana <admin>", you = "You";
    const std::string photoPath = "Ana & Bob/IMG 01&a.jpg", notePath = "Ana/voice;1.opus";
    const auto record = [](std::int64_t pk, std::optional<double> at, std::optional<std::string> text,
                           std::optional<std::string> media, bool fromMe = false) {
        MessageRecord r;
        r.pk = pk;
        if (at)
            r.date = Date{*at};
        r.text = std::move(text);
        r.mediaLocalPath = std::move(media);
        r.isFromMe = fromMe;
        return r;
    };
    const std::vector<MessageRecord> records = {
        record(1, k14th100005, "Hello <b>there</b>\nsecond line", std::nullopt),
        record(2, k14th100130, "", "Media/x/a/b/IMG 01&a.jpg", true),
        record(3, std::nullopt, "undated note", std::nullopt),
        record(4, k15th081500, std::nullopt, "Media/x/a/b/voice.opus"),
        record(5, k15th081500, "not exported", "Media/x/a/b/clip.mp4"),
        record(6, k15th233000, std::nullopt, ""),
        record(7, k15th233000, std::nullopt, std::nullopt),
    };
    const std::vector<MessageView> views = {
        {&records[0], &ana},
        {&records[1], &you, &photoPath, MediaKind::photos, true},
        {&records[2], &ana},
        {&records[3], &ana, &notePath, MediaKind::voiceNotes, false},
        {&records[4], &ana, nullptr, MediaKind::videos},
        {&records[5], &ana, nullptr, MediaKind::documents},
        {&records[6], &ana},
    };
    std::vector<Line> lines;
    for (const MessageView& view : views)
        lines.push_back(TranscriptWriter::line(view));
    EXPECT_EQ(lines[1], (Line{Date{k14th100130}, "You", "", "IMG 01&a.jpg", MediaKind::photos, true}));
    // The file name is the last part of the exported path, not of the path in the record, which
    // ends in "voice.opus" here.
    EXPECT_EQ(lines[3], (Line{Date{k15th081500}, ana, std::nullopt, "voice;1.opus", MediaKind::voiceNotes}));
    // Without an exported path the line has no file name, even though the record names a media
    // file, but the kind is kept.
    EXPECT_EQ(lines[4], (Line{Date{k15th081500}, ana, "not exported", std::nullopt, MediaKind::videos}));
    EXPECT_EQ(lines[5], (Line{Date{k15th233000}, ana, std::nullopt, std::nullopt, MediaKind::documents}));
    EXPECT_EQ(lines[6], (Line{Date{k15th233000}, ana, std::nullopt, std::nullopt, std::nullopt}));

    const TranscriptStyle& style = TranscriptStyle::english();
    // Comparing whole pages also covers the rows not checked one by one above.
    EXPECT_EQ(TranscriptWriter::renderViewsHTML(kChatName, views, style, kZone, kLocale),
              TranscriptWriter::renderHTML(kChatName, lines, style, kZone, kLocale));
    EXPECT_EQ(TranscriptWriter::renderViewsText(kChatName, views, kZone, kLocale),
              TranscriptWriter::renderText(kChatName, lines, kZone, kLocale));
}
