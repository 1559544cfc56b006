#include "Support/Html.hpp"

namespace corvale::Html {

void appendEscaped(std::string& out, std::string_view text) {
    // One pass gives the same result as the four replacements in order, since only the first
    // replacement ("&") could act on what the later ones insert.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

} // namespace corvale::Html
