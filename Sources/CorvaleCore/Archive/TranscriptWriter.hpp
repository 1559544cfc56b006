#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Archive/MessageView.hpp"
#include "Model/MediaKind.hpp"
#include "Model/TranscriptStyle.hpp"
#include "Support/Date.hpp"
#include "Support/TextEquality.hpp"

/// Renders one chat as a stand-alone HTML page and as a plain-text transcript. Pure and total.
namespace corvale::TranscriptWriter {

/// One transcript row, already resolved by the caller.
struct Line {
    /// When the message was sent; absent for an undated message.
    std::optional<Date> date;
    /// Display name of the sender; the user's own messages carry the style's `youLabel`.
    std::string sender;
    /// The message text as stored, line feeds included.
    std::optional<std::string> text;
    /// Bare name of the attachment's exported file in the chat folder; absent when none was exported.
    std::optional<std::string> mediaFileName;
    std::optional<MediaKind> mediaKind;
    /// Whether the user sent the message. The page styles a row as the user's by this alone, so a
    /// contact who happens to be called like the "You" label is not shown as the user.
    bool isFromMe = false;

    friend bool operator==(const Line& a, const Line& b) {
        return a.date == b.date && Text::same(a.sender, b.sender) && Text::same(a.text, b.text) &&
               Text::same(a.mediaFileName, b.mediaFileName) && a.mediaKind == b.mediaKind &&
               a.isFromMe == b.isFromMe;
    }
};

/// The HTML page of the chat: day separators in the locale's full date style, times in its medium time
/// style, both in `timeZone` (IANA identifier) and `locale` (ICU locale identifier); language from `style`.
std::string renderHTML(std::string_view chatName, std::span<const Line> lines, const TranscriptStyle& style,
                       std::string_view timeZone, std::string_view locale);

/// The text transcript: a "=== name ===" header, then one "[yyyy-MM-dd HH:mm:ss] sender: body" line per
/// row ("undated" without a date), nothing escaped; always ends with a line feed.
std::string renderText(std::string_view chatName, std::span<const Line> lines, std::string_view timeZone,
                       std::string_view locale);

/// The new name of an attachment's file, given its old name; absent when the file keeps its name.
using RenamedFile = std::function<std::optional<std::string>(std::string_view fileName)>;

/// A page of `renderHTML` with each attachment whose file `renamed` gives a new name written as the page
/// renders that name (link target and shown name). Absent when an attachment's link target cannot be
/// decoded, so the page is not one this writer made.
std::optional<std::string> renameMediaInHTML(std::string_view page, const RenamedFile& renamed);

/// A transcript of `renderText` with each "[file name]" that ends a line and that `renamed` gives a new
/// name written with that name. The text is not escaped, so a message line that itself ends in such a
/// bracketed file name is renamed too.
std::string renameMediaInText(std::string_view text, const RenamedFile& renamed);

/// The row a message view stands for: the record's date, text and sender; the last component of the
/// exported path as the file name; the view's kind where the record has a media path. Total.
Line line(const MessageView& view);

/// As the renders above, for the rows that `line` makes of the views, without making them.
std::string renderViewsHTML(std::string_view chatName, std::span<const MessageView> messages,
                            const TranscriptStyle& style, std::string_view timeZone, std::string_view locale);
std::string renderViewsText(std::string_view chatName, std::span<const MessageView> messages,
                            std::string_view timeZone, std::string_view locale);

} // namespace corvale::TranscriptWriter
