#pragma once

#include <cstdint>
#include <string>

#include "Support/TextEquality.hpp"

namespace corvale {

/// One chat of the chat database (a row of ZWACHATSESSION). `jid` and `name` are exactly as stored, not
/// trimmed; the empty text when the database has none.
struct ChatRecord {
    std::int64_t pk = 0;
    std::string jid{};
    std::string name{};

    friend bool operator==(const ChatRecord& a, const ChatRecord& b) {
        return a.pk == b.pk && Text::same(a.jid, b.jid) && Text::same(a.name, b.name);
    }
};

} // namespace corvale
