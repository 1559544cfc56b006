/*
 * Builds the viewer's index page as one string and hands out the style sheet and script embedded
 * in the program. The page refers to those two texts only by path, under "_viewer/" behind the
 * caller's prefix, so they have to be written there for the page to work. Nothing here keeps
 * changing state, and the functions can be called in any order.
 */
#include "Archive/ChatArchiveAssets.hpp"

#include "Support/Html.hpp"

namespace corvale::Resources {
// Defined in another translation unit; without extern, a const at namespace scope would have
// internal linkage.
extern const std::string_view app_css;
extern const std::string_view app_js;
} // namespace corvale::Resources

namespace corvale::ChatArchiveAssets {

std::string_view appCSS() { return Resources::app_css; }

std::string_view appJS() { return Resources::app_js; }

std::string indexHTML(const ChatArchiveStrings& strings, std::string_view assetPrefix) {
    const auto e = [](std::string_view text) { return Html::escape(text); };
    // Joined straight onto "_viewer/", so the prefix must bring its own slash: "messages/" gives
    // "messages/_viewer/app.css", while "messages" would give "messages_viewer/app.css".
    const std::string prefix = e(assetPrefix);
    std::string page;
    page.reserve(2048);
    page += "<!DOCTYPE html>\n";
    page += "<html lang=\"" + e(strings.language) + "\">\n";
    page += "<head>\n";
    page += "<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + e(strings.title) + "</title>\n";
    page += "<link rel=\"stylesheet\" href=\"" + prefix + "_viewer/app.css\">\n";
    page += "</head>\n";
    page += "<body>\n";
    page += "  <div id=\"app\">\n";
    page += "    <aside id=\"sidebar\">\n";
    page += "      <header class=\"side-head\">\n";
    page += "        <h1>" + e(strings.title) + "</h1>\n";
    page += "        <div class=\"modes\" role=\"tablist\">\n";
    // The markup starts in chat mode: this tab is selected, the search box carries the chat
    // filter's placeholder and the results pane is hidden.
    page += "          <button id=\"mode-chats\" type=\"button\" role=\"tab\" aria-selected=\"true\">" +
            e(strings.chats) + "</button>\n";
    page += "          <button id=\"mode-messages\" type=\"button\" role=\"tab\" aria-selected=\"false\">" +
            e(strings.messages) + "</button>\n";
    page += "        </div>\n";
    page += "        <label class=\"sr-only\" for=\"search\">" + e(strings.search) + "</label>\n";
    page += "        <input id=\"search\" type=\"search\" placeholder=\"" + e(strings.filterChats) +
            "\" autocomplete=\"off\" spellcheck=\"false\">\n";
    page += "      </header>\n";
    page += "      <div id=\"chat-list\" role=\"listbox\" aria-label=\"" + e(strings.chats) + "\"></div>\n";
    page += "      <div id=\"search-results\" hidden></div>\n";
    page += "    </aside>\n";
    page += "    <main id=\"thread\">\n";
    page += "      <header class=\"thread-head\">\n";
    page += "        <button id=\"back\" type=\"button\" hidden>" + e(strings.back) + "</button>\n";
    page += "        <div id=\"thread-avatar\" class=\"avatar\" hidden></div>\n";
    page += "        <div>\n";
    page += "          <h2 id=\"thread-title\">" + e(strings.selectChat) + "</h2>\n";
    page += "          <p id=\"thread-sub\"></p>\n";
    page += "        </div>\n";
    page += "      </header>\n";
    page += "      <div id=\"messages\" tabindex=\"0\"></div>\n";
    page += "    </main>\n";
    page += "  </div>\n";
    page += "  <div id=\"lightbox\" hidden>\n";
    page += "    <button id=\"lightbox-close\" type=\"button\">" + e(strings.close) + "</button>\n";
    page += "    <img id=\"lightbox-img\" alt=\"\">\n";
    page += "  </div>\n";
    // Classic scripts run in document order, so ARCHIVE_BASE is set before chats.js runs, and
    // chats.js runs before app.js. Placed at the end of the body, they find the elements above
    // already parsed.
    page += "  <script>window.ARCHIVE_BASE=\"" + prefix + "\";</script>\n";
    page += "  <script src=\"" + prefix + "_viewer/data/chats.js\"></script>\n";
    page += "  <script src=\"" + prefix + "_viewer/app.js\"></script>\n";
    page += "</body>\n";
    page += "</html>";
    return page;
}

} // namespace corvale::ChatArchiveAssets
