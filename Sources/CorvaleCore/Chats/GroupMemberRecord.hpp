#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Support/TextEquality.hpp"

namespace corvale {

/// One member row of a group chat in the chat database.
struct GroupMemberRecord {
    std::int64_t pk = 0;
    std::optional<std::string> jid{};
    std::optional<std::string> contactName{};
    std::optional<std::string> firstName{};

    friend bool operator==(const GroupMemberRecord& a, const GroupMemberRecord& b) {
        return a.pk == b.pk && Text::same(a.jid, b.jid) && Text::same(a.contactName, b.contactName) &&
               Text::same(a.firstName, b.firstName);
    }
};

} // namespace corvale
