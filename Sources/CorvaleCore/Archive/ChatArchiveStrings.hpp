#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Model/MediaKind.hpp"
#include "Model/TranscriptStyle.hpp"

namespace corvale {

/// One complete set of the Chat Archive's interface texts with its language tag. The built-in sets come
/// from the embedded resource "archive-strings.json", which the viewer script shares.
struct ChatArchiveStrings {
    std::string language;
    std::string title;
    std::string chats;
    std::string messages;
    std::string search;
    std::string filterChats;
    std::string searchMessages;
    std::string searchHint;
    std::string searchMinChars;
    std::string searching;
    std::string noMessagesFound;
    std::string searchFailed;
    std::string back;
    std::string close;
    std::string selectChat;
    std::string group;
    std::string groupCount;
    std::string messageCount;
    std::string noChatsMatch;
    std::string noChats;
    std::string noMessages;
    std::string couldNotOpen;
    std::string couldNotLoad;
    std::string photo;
    std::string video;
    std::string voiceNote;
    std::string sticker;
    std::string document;
    std::string downloadAudio;
    std::string photoNotExported;
    std::string videoNotExported;
    std::string stickerNotExported;
    std::string voiceNoteNotExported;
    std::string documentNotExported;
    std::string missingImage;
    std::string missingVideo;
    std::string missingVoiceNote;
    std::string missingSticker;
    std::string missingFile;

    using TextField = std::pair<std::string_view, std::string ChatArchiveStrings::*>;
    /// The 38 texts of the viewer's text table (every field but `language`), keyed by field name, in order.
    static const std::array<TextField, 38>& textFields();

    /// The English set ("en").
    static const ChatArchiveStrings& english();
    /// The Brazilian Portuguese set ("pt-BR").
    static const ChatArchiveStrings& brazilianPortuguese();
    /// Brazilian Portuguese when the code, lower-cased with "_" read as "-", is "pt" or begins with "pt-";
    /// English otherwise (the empty code included). No trimming.
    static const ChatArchiveStrings& forLanguageCode(std::string_view code);
    /// `forLanguageCode` of the style's language code.
    static const ChatArchiveStrings& forStyle(const TranscriptStyle& style);

    /// The viewer's text table: the 38 texts keyed by field name, without `language`.
    std::map<std::string, std::string> dictionary() const;
    /// The chat-list preview label of a media kind ("Photo", "Video", ...).
    const std::string& mediaLabel(MediaKind for_) const;

    /// All 39 fields equal (texts by canonical equivalence).
    friend bool operator==(const ChatArchiveStrings& a, const ChatArchiveStrings& b);
};

} // namespace corvale
