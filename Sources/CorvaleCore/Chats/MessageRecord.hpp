#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Support/Date.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

/// One message of the chat database (a row of ZWAMESSAGE). Texts are as stored. `mediaLocalPath` is the
/// path of the message's media file as ZWAMEDIAITEM stores it ("Media/..."); absent without media.
struct MessageRecord {
    std::int64_t pk = 0;
    std::optional<std::int64_t> chatPK{};
    std::optional<Date> date{};
    std::optional<std::string> text{};
    bool isFromMe = false;
    std::optional<std::string> fromJID{};
    std::optional<std::string> pushName{};
    std::optional<std::int64_t> groupMemberPK{};
    std::optional<std::string> mediaLocalPath{};

    friend bool operator==(const MessageRecord& a, const MessageRecord& b) {
        return a.pk == b.pk && a.chatPK == b.chatPK && a.date == b.date && Text::same(a.text, b.text) &&
               a.isFromMe == b.isFromMe && Text::same(a.fromJID, b.fromJID) &&
               Text::same(a.pushName, b.pushName) && a.groupMemberPK == b.groupMemberPK &&
               Text::same(a.mediaLocalPath, b.mediaLocalPath);
    }
};

} // namespace corvale
