#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Archive/ArchiveMessage.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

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

    friend bool operator==(const ArchiveChat& a, const ArchiveChat& b) {
        return Text::same(a.id, b.id) && Text::same(a.name, b.name) && Text::same(a.jid, b.jid) &&
               Text::same(a.folder, b.folder) && a.isGroup == b.isGroup && a.messages == b.messages &&
               Text::same(a.avatarRelativePath, b.avatarRelativePath);
    }
};

} // namespace corvale
