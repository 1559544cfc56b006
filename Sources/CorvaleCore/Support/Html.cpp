#include "Support/Html.hpp"

#include <cstdint>

#include "Support/ByteRuns.hpp"

namespace corvale::Html {

void appendEscaped(std::string& out, std::string_view text) {
    // One pass gives the same result as the four replacements in order, since only the first
    // replacement ("&") could act on what the later ones insert.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size()) {
            const std::uint64_t word = ByteRuns::load(text.data() + i);
            if (!(ByteRuns::hasByte(word, '&') | ByteRuns::hasByte(word, '<') | ByteRuns::hasByte(word, '>') |
                  ByteRuns::hasByte(word, '"'))) {
                i += 8;
                continue;
            }
        }
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            ++i;
            continue;
        }
        out.append(text, run, i - run);
        out += entity;
        run = ++i;
    }
    out.append(text, run, std::string_view::npos);
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

} // namespace corvale::Html
