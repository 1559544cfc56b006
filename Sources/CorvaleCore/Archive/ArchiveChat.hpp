#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Archive/ArchiveMessage.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

/// What the archive's chat list needs of a chat's messages, so the messages themselves need not be held.
struct ArchiveChatDigest {
    std::int64_t messageCount = 0;
    /// Timestamp of the last dated message (searching from the end); absent when no message is dated.
    std::optional<double> newestTimestamp;
    /// The last message, which the preview is taken from; absent for a chat without messages.
    std::optional<ArchiveMessage> lastMessage;

    friend bool operator==(const ArchiveChatDigest&, const ArchiveChatDigest&) = default;
};

/// One transcribed chat as the export hands it to the Chat Archive.
struct ArchiveChat {
    /// Archive id from `ChatArchiveWriter::safeID`; the writer makes it unique within the export.
    std::string id;
    /// Title shown in the viewer.
    std::string name;
    /// Canonical chat identifier.
    std::string jid;
    /// Name of the chat's folder under the content root.
    std::string folder;
    bool isGroup = false;
    /// Messages in display order, oldest first.
    std::vector<ArchiveMessage> messages;
    /// Profile picture relative to the content root ("avatars/<file>"); absent when there is none.
    std::optional<std::string> avatarRelativePath;
    /// Set when `messages` is left empty and the messages are handed to the writer chat by chat; the chat
    /// list is then ordered and summarised from it.
    std::optional<ArchiveChatDigest> digest = std::nullopt;

    friend bool operator==(const ArchiveChat& a, const ArchiveChat& b) {
        return Text::same(a.id, b.id) && Text::same(a.name, b.name) && Text::same(a.jid, b.jid) &&
               Text::same(a.folder, b.folder) && a.isGroup == b.isGroup && a.messages == b.messages &&
               Text::same(a.avatarRelativePath, b.avatarRelativePath) && a.digest == b.digest;
    }
};

} // namespace corvale
