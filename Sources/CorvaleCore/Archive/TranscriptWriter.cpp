/*
 * Renders one chat as a plain-text or HTML transcript, and swaps attachment names inside such
 * output. Two row types, Line and MessageView, run through the same two templates, which take a
 * row's values from overloaded accessors such as dateOf and mediaNameOf. The rename functions know
 * nothing of the messages; they find names by the exact form the renders write, so the markup in
 * appendMediaHTML, the table kMediaMarkup and the bracketed line endings of renderTextOf have to
 * change together. The date formatters are the one state kept between calls, one set per thread.
 */
#include "Archive/TranscriptWriter.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "Support/DateFormatter.hpp"
#include "Support/Html.hpp"
#include "Support/PathText.hpp"

namespace corvale::TranscriptWriter {

namespace {

// Written into each page, which then needs no style sheet beside it. The class names must match
// those in renderHTMLOf. The rules go out unescaped and renameMediaInHTML scans them along with
// the rest, so they must not contain a closing style tag or an attachment's opening markup.
constexpr std::string_view kStyleRules =
    ":root { color-scheme: light dark; }\n"
    "body { font: 15px/1.45 -apple-system, BlinkMacSystemFont, system-ui, sans-serif; margin: 0 auto; "
    "max-width: 40rem; padding: 1.5rem 1.25rem 3rem; }\n"
    "h1 { font-size: 1.25rem; font-weight: 600; margin: 0 0 1.25rem; }\n"
    ".day { margin: 1.5rem 0 0.75rem; color: #6e6e73; font-size: 0.8rem; text-align: center; }\n"
    ".msg { margin: 0.65rem 0; }\n"
    ".msg.me { display: flex; flex-direction: column; align-items: flex-end; }\n"
    ".msg.me .bubble { background: #d8ead2; }\n"
    ".bubble { background: #f2f2f7; border-radius: 12px; padding: 0.5rem 0.75rem; display: inline-block; "
    "max-width: 100%; }\n"
    ".meta { color: #6e6e73; font-size: 0.75rem; margin-bottom: 0.2rem; }\n"
    "p { margin: 0.15rem 0; white-space: pre-wrap; }\n"
    "img, video { max-width: 100%; height: auto; border-radius: 8px; display: block; margin-top: 0.35rem; }\n"
    "audio { width: 16rem; margin-top: 0.35rem; }\n"
    "a { color: inherit; }\n"
    "@media (prefers-color-scheme: dark) {\n"
    "  .day, .meta { color: #98989d; }\n"
    "  .bubble { background: #2c2c2e; }\n"
    "  .msg.me .bubble { background: #1f3d2b; }\n"
    "}\n";

// The characters of an RFC 3986 path less ";": unreserved, the other sub-delimiters, ":", "@" and "/".
bool allowedInPath(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // What falls to the default gets encoded, among it the space, "%", "?", "#" and the double
    // quote. A bare "?" or "#" would end the path in a link, and renameMediaInHTML relies on the
    // target holding no double quote.
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '=':
    case ':':
    case '@':
    case '/':
        return true;
    default:
        return false;
    }
}

std::string percentEncodedPath(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        // The unsigned value keeps the shift and the table index non-negative for bytes above
        // 0x7F. Encoding goes byte by byte, so a UTF-8 character stored as C3 A9 becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (allowedInPath(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

void appendMediaHTML(std::string& out, std::string_view fileName, std::optional<MediaKind> kind) {
    // Encoding comes before escaping: "a&b c.jpg" turns into "a&b%20c.jpg" and then has its
    // ampersand escaped. decodedTarget undoes the two steps in reverse order.
    const std::string target = Html::escape(percentEncodedPath(fileName));
    const MediaKind shownAs = kind.value_or(MediaKind::documents);
    switch (shownAs) {
    case MediaKind::photos:
    case MediaKind::stickers:
        out += "<p><img src=\"";
        out += target;
        out += "\" alt=\"";
        Html::appendEscaped(out, fileName);
        out += "\"></p>";
        break;
    case MediaKind::videos:
        out += "<p><video controls src=\"";
        out += target;
        out += "\"></video></p>";
        break;
    case MediaKind::voiceNotes:
        out += "<p><audio controls src=\"";
        out += target;
        out += "\"></audio></p>";
        break;
    case MediaKind::documents:
        out += "<p><a href=\"";
        out += target;
        out += "\">";
        Html::appendEscaped(out, fileName);
        out += "</a></p>";
        break;
    }
}

void appendMessageText(std::string& out, std::string_view text) {
    out += "<p>";
    // Escaping never writes a line feed, so the line feeds can be turned into breaks in the same pass.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // The last piece runs to the end of the text. A trailing line feed leaves start at
        // text.size(), where substr is still valid and gives an empty piece, so the paragraph then
        // ends with a break.
        Html::appendEscaped(out, text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        out += "<br>";
        start = end + 1;
    }
    out += "</p>";
}

// Building ICU's formatters costs more than formatting all dates of a typical chat, and an export renders
// every chat in one zone and locale; so each thread keeps the formatters of its last call.
struct Formatters {
    std::string timeZone;
    std::string locale;
    DateFormatter day;
    DateFormatter time;
    DateFormatter stamp;
};

const Formatters& formattersFor(std::string_view timeZone, std::string_view locale) {
    using Style = DateFormatter::Style;
    // The returned reference holds until the next call on the same thread with another zone or
    // locale, which replaces the object; the renders fetch it once and make no such call while
    // using it.
    thread_local std::unique_ptr<Formatters> last;
    if (!last || last->timeZone != timeZone || last->locale != locale)
        last = std::make_unique<Formatters>(
            Formatters{std::string(timeZone), std::string(locale),
                       DateFormatter::styles(Style::full, Style::none, timeZone, locale),
                       DateFormatter::styles(Style::none, Style::medium, timeZone, locale),
                       DateFormatter::pattern("yyyy-MM-dd HH:mm:ss", timeZone, locale)});
    return *last;
}

// What the renders read of a row, for both kinds of rows.
const std::optional<Date>& dateOf(const Line& line) { return line.date; }
// For views, record and sender are dereferenced without a test here and in the accessors below, so
// both must be set.
const std::optional<Date>& dateOf(const MessageView& view) { return view.record->date; }
std::string_view senderOf(const Line& line) { return line.sender; }
std::string_view senderOf(const MessageView& view) { return *view.sender; }
const std::string* textOf(const Line& line) { return line.text ? &*line.text : nullptr; }
const std::string* textOf(const MessageView& view) {
    return view.record->text ? &*view.record->text : nullptr;
}
std::optional<std::string_view> mediaNameOf(const Line& line) {
    return line.mediaFileName ? std::optional<std::string_view>(*line.mediaFileName) : std::nullopt;
}
std::optional<std::string_view> mediaNameOf(const MessageView& view) {
    // Without an exported place there is no name even though the record has media; the HTML then
    // shows no attachment, and the text shows "[media]" if the message has no text either.
    if (!view.record->mediaLocalPath || !view.exportedPath)
        return std::nullopt;
    return PathText::lastPathComponentView(*view.exportedPath);
}
std::optional<MediaKind> kindOf(const Line& line) { return line.mediaKind; }
std::optional<MediaKind> kindOf(const MessageView& view) {
    return view.record->mediaLocalPath ? std::optional(view.kind) : std::nullopt;
}
bool fromMeOf(const Line& line) { return line.isFromMe; }
bool fromMeOf(const MessageView& view) { return view.record->isFromMe; }

// The texts of a chat's messages lie wherever the chat database's reader put them, apart from each other:
// asking for the ones a few rows ahead keeps the render from waiting on memory for each.
void prefetch(std::span<const MessageView> views, std::size_t i) {
    constexpr std::size_t ahead = 12;
    if (i + ahead < views.size())
        if (const auto& text = views[i + ahead].record->text)
            __builtin_prefetch(text->data());
}

void prefetch(std::span<const Line>, std::size_t) {}

// Each row becomes "[stamp] sender: body", for example "[undated] You: hi [a.jpg]". The file name
// closes the line because renameMediaInText looks for it there. The text goes in unchanged, so a
// message with line feeds spans several lines of the output.
template <typename Row>
std::string renderTextOf(std::string_view chatName, std::span<const Row> rows, std::string_view timeZone,
                         std::string_view locale) {
    const DateFormatter& formatter = formattersFor(timeZone, locale).stamp;
    std::string out;
    out += "=== ";
    out += chatName;
    out += " ===\n";
    std::string stamp;
    for (const Row& row : rows) {
        out += '[';
        if (const auto& date = dateOf(row)) {
            formatter.formatInto(stamp, *date);
            out += stamp;
        } else {
            out += "undated";
        }
        out += "] ";
        out += senderOf(row);
        out += ": ";
        const std::string* text = textOf(row);
        const std::string_view body = text ? std::string_view(*text) : std::string_view();
        out += body;
        if (const auto name = mediaNameOf(row)) {
            if (!body.empty())
                out += ' ';
            out += '[';
            out += *name;
            out += ']';
        } else if (body.empty()) {
            // Reached when a row has neither text nor a file name, so that no row ends in an empty
            // body.
            out += "[media]";
        }
        out += '\n';
    }
    return out;
}

template <typename Row>
std::string renderHTMLOf(std::string_view chatName, std::span<const Row> rows, const TranscriptStyle& style,
                         std::string_view timeZone, std::string_view locale) {
    const Formatters& formatters = formattersFor(timeZone, locale);
    const DateFormatter& dayFormatter = formatters.day;
    const DateFormatter& timeFormatter = formatters.time;

    std::string body;
    // lastDay is the heading written last. Days are compared as formatted text, so they change
    // with midnight in the given time zone; rows dated A, A, B, A give the headings A, B, A.
    std::string day, lastDay, time;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        prefetch(rows, i);
        const auto& date = dateOf(row);
        // An undated row gets no heading and no time and leaves lastDay alone, so a following row
        // of the same day does not repeat the heading.
        if (date) {
            dayFormatter.formatInto(day, *date);
            if (day != lastDay) {
                body += "<div class=\"day\">";
                Html::appendEscaped(body, day);
                body += "</div>\n";
                std::swap(day, lastDay);
            }
        }
        body += fromMeOf(row) ? "<article class=\"msg me\">" : "<article class=\"msg\">";
        body += "<div class=\"meta\">";
        Html::appendEscaped(body, senderOf(row));
        if (date) {
            body += " \u00B7 ";
            timeFormatter.formatInto(time, *date);
            Html::appendEscaped(body, time);
        }
        body += "</div><div class=\"bubble\">";
        if (const std::string* text = textOf(row); text && !text->empty())
            appendMessageText(body, *text);
        if (const auto name = mediaNameOf(row))
            appendMediaHTML(body, *name, kindOf(row));
        body += "</div></article>\n";
    }

    const std::string name = Html::escape(chatName);
    std::string page;
    page.reserve(kStyleRules.size() + 256 + 2 * name.size() + body.size());
    page += "<!DOCTYPE html>\n<html lang=\"";
    Html::appendEscaped(page, style.languageCode);
    page += "\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += name;
    page += "</title>\n<style>\n";
    page += kStyleRules;
    page += "</style>\n</head>\n<body>\n<h1>";
    page += name;
    page += "</h1>\n";
    page += body;
    page += "</body>\n</html>";
    return page;
}

// The attachment markup of appendMediaHTML: what opens it, what follows its link target, and for the
// two kinds that show the file name, what follows that name.
struct MediaMarkup {
    std::string_view opening;
    std::string_view afterTarget;
    std::string_view afterName; // empty: the name is not shown
};

// The entries repeat the strings of appendMediaHTML, the first serving photos and stickers alike.
// No opening is the beginning of another, so at most one entry matches at a given place.
constexpr std::array<MediaMarkup, 4> kMediaMarkup = {{
    {"<p><img src=\"", "\" alt=\"", "\"></p>"},
    {"<p><video controls src=\"", "\"></video></p>", ""},
    {"<p><audio controls src=\"", "\"></audio></p>", ""},
    {"<p><a href=\"", "\">", "</a></p>"},
}};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The file name behind a link target as appendMediaHTML writes it (percent-encoded, then escaped).
std::optional<std::string> decodedTarget(std::string_view target) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    // First step: undo the escaping in one pass that does not look again at what it produced, so
    // an escaped ampersand followed by "lt;" stays literal text. An ampersand that starts none of
    // the listed entities makes the whole target unreadable.
    std::string unescaped;
    for (std::size_t i = 0; i < target.size();) {
        if (target[i] != '&') {
            unescaped += target[i++];
            continue;
        }
        bool known = false;
        for (const auto& [entity, character] : kEntities)
            if (target.substr(i, entity.size()) == entity) {
                unescaped += character;
                i += entity.size();
                known = true;
                break;
            }
        if (!known)
            return std::nullopt;
    }
    // Second step: undo the percent-encoding. In "a%20b.jpg" high is 2 and low is 0, hence 2 * 16
    // + 0 = 32, the space.
    std::string name;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] != '%') {
            name += unescaped[i];
            continue;
        }
        const int high = i + 2 < unescaped.size() ? hexValue(unescaped[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(unescaped[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return name;
}

} // namespace

std::optional<std::string> renameMediaInHTML(std::string_view page, const RenamedFile& renamed) {
    std::string out;
    out.reserve(page.size());
    // Everything before done has been dealt with; the text between two changes is copied in one
    // piece when the next change or the end is reached.
    std::size_t done = 0;
    // Message texts and names are escaped, so an attachment's opening markup never stands inside them.
    for (std::size_t at = page.find("<p><"); at != std::string_view::npos; at = page.find("<p><", at + 1)) {
        const MediaMarkup* markup = nullptr;
        for (const MediaMarkup& candidate : kMediaMarkup)
            if (page.substr(at, candidate.opening.size()) == candidate.opening)
                markup = &candidate;
        // Not each hit is an attachment: a message that begins with a line feed puts a break right
        // after its paragraph's opening, and is passed over here.
        if (!markup)
            continue;
        const std::size_t targetStart = at + markup->opening.size();
        const std::size_t targetEnd = page.find('"', targetStart);
        // A known opening with an unexpected continuation means the page does not have the form
        // the renders write; the result is then absent rather than a half-renamed page.
        if (targetEnd == std::string_view::npos ||
            page.substr(targetEnd, markup->afterTarget.size()) != markup->afterTarget)
            return std::nullopt;
        const std::optional<std::string> oldName =
            decodedTarget(page.substr(targetStart, targetEnd - targetStart));
        if (!oldName)
            return std::nullopt;
        const std::optional<std::string> newName = renamed(*oldName);
        if (!newName || *newName == *oldName)
            continue;
        out.append(page.substr(done, targetStart - done));
        out += Html::escape(percentEncodedPath(*newName));
        out.append(markup->afterTarget);
        done = targetEnd + markup->afterTarget.size();
        if (markup->afterName.empty())
            continue;
        // The shown name follows only when it is the file's name; a page shown otherwise keeps its text.
        const std::string shownOld = Html::escape(*oldName);
        // Requiring the closing markup right after the name keeps a shown "a.jpg.bak" from passing
        // for "a.jpg". For an image the shown name is the alternative text, for a document the
        // text of the link.
        if (page.substr(done, shownOld.size()) == shownOld &&
            page.substr(done + shownOld.size(), markup->afterName.size()) == markup->afterName) {
            Html::appendEscaped(out, *newName);
            done += shownOld.size();
        }
    }
    out.append(page.substr(done));
    return out;
}

std::string renameMediaInText(std::string_view text, const RenamedFile& renamed) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        const std::string_view line = text.substr(start, end - start);
        std::size_t nameStart = std::string_view::npos;
        std::optional<std::string> newName;
        // A file name may hold brackets itself: the longest bracketed tail that names a renamed file wins.
        if (!line.empty() && line.back() == ']')
            for (std::size_t open = line.find('['); open != std::string_view::npos && !newName;
                 open = line.find('[', open + 1)) {
                // The leftmost "[" gives the longest tail. In "[undated] You: [a[1].jpg]" the
                // first try is "undated] You: [a[1].jpg"; if renamed does not know it, the second
                // is "a[1].jpg". Since the line ends in "]", open is at most size() - 2 and the
                // length cannot wrap below zero.
                newName = renamed(line.substr(open + 1, line.size() - open - 2));
                nameStart = open + 1;
            }
        if (newName) {
            out.append(line.substr(0, nameStart));
            out += *newName;
            out += ']';
        } else {
            out.append(line);
        }
        // The line feed is copied only if there was one, so a text without a final one gets none;
        // start then passes text.size() and ends the loop.
        if (feed != std::string_view::npos)
            out += '\n';
        start = end + 1;
    }
    return out;
}


// Builds the row through the same accessors the renders use, so a converted view renders as the
// view itself does. A kind may be set without a file name; the renders use the kind only after
// finding a name.
Line line(const MessageView& view) {
    const MessageRecord& record = *view.record;
    Line row{record.date, *view.sender, record.text, std::nullopt, kindOf(view), record.isFromMe};
    if (const auto name = mediaNameOf(view))
        row.mediaFileName = std::string(*name);
    return row;
}

std::string renderText(std::string_view chatName, std::span<const Line> lines, std::string_view timeZone,
                       std::string_view locale) {
    return renderTextOf(chatName, lines, timeZone, locale);
}

// The records, senders and paths behind the views are read in place and must stay alive until the
// call returns; the same holds for renderViewsHTML.
std::string renderViewsText(std::string_view chatName, std::span<const MessageView> messages,
                            std::string_view timeZone, std::string_view locale) {
    return renderTextOf(chatName, messages, timeZone, locale);
}

std::string renderHTML(std::string_view chatName, std::span<const Line> lines, const TranscriptStyle& style,
                       std::string_view timeZone, std::string_view locale) {
    return renderHTMLOf(chatName, lines, style, timeZone, locale);
}

std::string renderViewsHTML(std::string_view chatName, std::span<const MessageView> messages,
                            const TranscriptStyle& style, std::string_view timeZone,
                            std::string_view locale) {
    return renderHTMLOf(chatName, messages, style, timeZone, locale);
}

} // namespace corvale::TranscriptWriter
