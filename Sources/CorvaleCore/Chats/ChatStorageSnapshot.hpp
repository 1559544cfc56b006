#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Model/TranscriptStyle.hpp"
#include "Chats/ChatRecord.hpp"
#include "Chats/ContactDirectory.hpp"
#include "Chats/MessageRecord.hpp"
#include "Support/TextMap.hpp"

namespace corvale {

/// WhatsApp's chat database read into memory (`ChatStorageReader::load`), with the read-only lookups that
/// settle chat identifiers, media owners and sender names. A plain value: fill `directory` once after
/// loading, then only read; the lookups may run on any number of threads at once. The index behind
/// `chat(forJID:)` follows changes of `chatsByJID`, of the directory's linked identities and of the number
/// of chats; a chat edited in place in `chats` alone is not seen by it.
struct ChatStorageSnapshot {
    std::map<std::int64_t, ChatRecord> chats{};
    /// Every chat whose `jid` is not empty, under its `jid` exactly as stored.
    TextMap<ChatRecord> chatsByJID{};
    /// Each chat key that occurs in ZWAMESSAGE to its messages, undated first, then by date (stable).
    std::map<std::int64_t, std::vector<MessageRecord>> messagesByChat{};
    /// "Message/" + media path (as the backup's file index names the file) to its message.
    TextMap<MessageRecord> mediaByRelativePath{};
    ContactDirectory directory{};

    ChatStorageSnapshot() = default;
    ChatStorageSnapshot(const ChatStorageSnapshot& other);
    ChatStorageSnapshot& operator=(const ChatStorageSnapshot& other);
    ChatStorageSnapshot(ChatStorageSnapshot&& other) noexcept;
    ChatStorageSnapshot& operator=(ChatStorageSnapshot&& other) noexcept;
    ~ChatStorageSnapshot();

    /// Four empty maps and the empty directory.
    static const ChatStorageSnapshot& empty();

    /// The JID trimmed, or the phone JID that the directory maps a linked identity ("...@lid") to.
    std::string canonicalChatJID(std::string_view jid) const;
    /// The chat stored under the JID, under its canonical form, or the first chat (by key) whose own JID
    /// has the same canonical form; absent when none.
    std::optional<ChatRecord> chat(std::string_view forJID) const;
    /// The message owning a media file, looked up with and without the leading "Message/"; absent when none.
    std::optional<MessageRecord> mediaMessage(std::string_view forRelativePath) const;
    /// The canonical JID of the chat whose message holds the media file, else the canonical form of a
    /// non-empty `pathJID`, else "Unknown".
    std::string ownerJID(std::string_view forMediaPath, const std::optional<std::string>& pathJID) const;
    /// The JID as passed, its canonical form and their linked-identity and phone counterparts, without
    /// empty texts and repeats (at most four).
    std::vector<std::string> aliasJIDs(std::string_view for_) const;
    /// The name a transcript signs the message with: the style's "you" label for own messages, the chat's
    /// title in a one-to-one chat (unless it is only a placeholder), else the sender's identity, else the
    /// style's unknown-sender label.
    std::string senderName(const MessageRecord& for_, const std::optional<ChatRecord>& chat,
                           const TranscriptStyle& style) const;

private:
    // The record `mediaMessage` copies, or null.
    const MessageRecord* findMediaMessage(std::string_view forRelativePath) const;

    struct CanonicalIndex;
    // Canonical JID to chat, built on first need and rebuilt when the chats or the directory's
    // linked identities change, so that lookups by canonical form never scan the chats per call.
    std::shared_ptr<const CanonicalIndex> canonicalIndex() const;

    mutable std::mutex indexMutex_;
    mutable std::shared_ptr<const CanonicalIndex> index_;
};

} // namespace corvale
