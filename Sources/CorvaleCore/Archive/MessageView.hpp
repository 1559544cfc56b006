#pragma once

#include <string>

#include "Chats/MessageRecord.hpp"
#include "Model/MediaKind.hpp"

namespace corvale {

/// One message of a transcribed chat as an export hands it to both the transcripts and the Chat Archive.
/// Built once per message, it points at texts that live elsewhere for the whole export (the chat database
/// as read, the sender names, the export's file names) rather than copying them, so that the chats of a
/// large database can be held between the two steps.
struct MessageView {
    /// The message as stored: primary key, date, text, whether the user sent it, its media path.
    const MessageRecord* record = nullptr;
    /// Display name of the sender (the style's `youLabel` for the user's own messages).
    const std::string* sender = nullptr;
    /// Where the export placed the attachment, relative to the content root ("<chat folder>/<file name>");
    /// null without media or when the file was given no place.
    const std::string* exportedPath = nullptr;
    /// Kind of the attachment by its media path's extension; read only when the record has a media path.
    MediaKind kind = MediaKind::documents;
    /// Whether the attachment is present at `exportedPath`.
    bool exported = false;

    friend bool operator==(const MessageView&, const MessageView&) = default;
};

} // namespace corvale
