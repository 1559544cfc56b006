#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Archive/ArchiveMedia.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

/// One message of an archived chat.
struct ArchiveMessage {
    /// Primary key of the message in the chat database; the viewer finds a search hit by it.
    std::int64_t id = 0;
    bool fromMe = false;
    /// Display name of the sender.
    std::string sender;
    /// Seconds since 1970-01-01 UTC; absent for an undated message.
    std::optional<double> timestamp;
    std::optional<std::string> text;
    std::optional<ArchiveMedia> media;

    friend bool operator==(const ArchiveMessage& a, const ArchiveMessage& b) {
        return a.id == b.id && a.fromMe == b.fromMe && Text::same(a.sender, b.sender) &&
               a.timestamp == b.timestamp && Text::same(a.text, b.text) && a.media == b.media;
    }
};

} // namespace corvale
