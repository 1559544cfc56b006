/*
 * Answers questions about a loaded chat database: which chat a JID belongs to, which message owns
 * a media path, and what name signs a message. Chat lookups try the JID as given, then a canonical
 * form in which a linked identity with a known phone JID becomes that phone JID. Their last resort
 * is an index built on demand under a mutex and reused until its stamps no longer match; copies
 * and moves start without it. Owner and sender names build on these lookups and on the directory.
 */
#include "Chats/ChatStorageSnapshot.hpp"

#include "Chats/NameResolver.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace {

constexpr std::string_view messagePrefix = "Message/";

} // namespace

struct ChatStorageSnapshot::CanonicalIndex {
    // What the index was built from; a lookup that sees other stamps builds it again.
    std::uint64_t chatsByJIDGeneration = 0;
    // The keys are made through this mapping, so a newly learned phone JID can change them and
    // must force a rebuild.
    std::uint64_t lidToPhoneGeneration = 0;
    // `chats` is a plain map without a generation, so its size is compared instead.
    std::size_t chatCount = 0;
    TextMap<ChatRecord> byCanonicalJID;
};

// Leaves out the mutex and the index; the copy builds its own index when a lookup first needs one.
ChatStorageSnapshot::ChatStorageSnapshot(const ChatStorageSnapshot& other)
    : chats(other.chats), chatsByJID(other.chatsByJID), messagesByChat(other.messagesByChat),
      mediaByRelativePath(other.mediaByRelativePath), directory(other.directory) {}

ChatStorageSnapshot& ChatStorageSnapshot::operator=(const ChatStorageSnapshot& other) {
    if (this != &other) {
        chats = other.chats;
        chatsByJID = other.chatsByJID;
        messagesByChat = other.messagesByChat;
        mediaByRelativePath = other.mediaByRelativePath;
        directory = other.directory;
        // The cached index describes the replaced chats. The lock covers only `index_`, so no
        // other thread may use this object while it is being assigned.
        const std::lock_guard lock(indexMutex_);
        index_.reset();
    }
    return *this;
}

ChatStorageSnapshot::ChatStorageSnapshot(ChatStorageSnapshot&& other) noexcept
    : chats(std::move(other.chats)), chatsByJID(std::move(other.chatsByJID)),
      messagesByChat(std::move(other.messagesByChat)),
      mediaByRelativePath(std::move(other.mediaByRelativePath)), directory(std::move(other.directory)) {}

ChatStorageSnapshot& ChatStorageSnapshot::operator=(ChatStorageSnapshot&& other) noexcept {
    if (this != &other) {
        chats = std::move(other.chats);
        chatsByJID = std::move(other.chatsByJID);
        messagesByChat = std::move(other.messagesByChat);
        mediaByRelativePath = std::move(other.mediaByRelativePath);
        directory = std::move(other.directory);
        const std::lock_guard lock(indexMutex_);
        index_.reset();
    }
    return *this;
}

ChatStorageSnapshot::~ChatStorageSnapshot() = default;

const ChatStorageSnapshot& ChatStorageSnapshot::empty() {
    static const ChatStorageSnapshot snapshot;
    return snapshot;
}

// Trims, then swaps a linked identity for its phone JID if the directory knows one; any other JID
// comes back trimmed only. Takes no lock, which lets canonicalIndex() call it while holding the
// mutex.
std::string ChatStorageSnapshot::canonicalChatJID(std::string_view jid) const {
    std::string t = Text::trim(jid);
    if (t.empty())
        return t;
    if (Text::equal(NameResolver::domain(t), NameResolver::linkedIdentityDomain))
        if (auto phone = directory.phoneJID(t))
            return std::move(*phone);
    return t;
}

// Holds the lock through the build, so concurrent callers wait and share one result. The returned
// pointer keeps an index alive for its caller even after a rebuild replaces it.
std::shared_ptr<const ChatStorageSnapshot::CanonicalIndex> ChatStorageSnapshot::canonicalIndex() const {
    const std::lock_guard lock(indexMutex_);
    if (index_ && index_->chatsByJIDGeneration == chatsByJID.generation() &&
        index_->lidToPhoneGeneration == directory.lidToPhoneJID.generation() &&
        index_->chatCount == chats.size())
        return index_;
    auto index = std::make_shared<CanonicalIndex>();
    index->chatsByJIDGeneration = chatsByJID.generation();
    index->lidToPhoneGeneration = directory.lidToPhoneJID.generation();
    index->chatCount = chats.size();
    // The first chat in key order wins, as a scan of `chats` would find it.
    for (const auto& [pk, chat] : chats)
        index->byCanonicalJID.insertIfAbsent(canonicalChatJID(chat.jid), chat);
    index_ = std::move(index);
    return index_;
}

std::optional<ChatRecord> ChatStorageSnapshot::chat(std::string_view forJID) const {
    if (const ChatRecord* found = chatsByJID.find(forJID))
        return *found;
    const std::string canonical = canonicalChatJID(forJID);
    if (const ChatRecord* found = chatsByJID.find(canonical))
        return *found;
    // Catches chats stored under a linked identity but asked for by phone: if chat L maps to phone
    // P, a search for P misses both lookups above, while the index holds that chat under P.
    const auto index = canonicalIndex();
    if (const ChatRecord* found = index->byCanonicalJID.find(canonical))
        return *found;
    return std::nullopt;
}

std::optional<MessageRecord> ChatStorageSnapshot::mediaMessage(std::string_view forRelativePath) const {
    if (const MessageRecord* found = mediaByRelativePath.find(forRelativePath))
        return *found;
    // The path may come with or without the prefix: "Media/a.jpg" is retried as
    // "Message/Media/a.jpg", and the other way round.
    const std::string toggled = forRelativePath.starts_with(messagePrefix)
                                    ? std::string(forRelativePath.substr(messagePrefix.size()))
                                    : std::string(messagePrefix) + std::string(forRelativePath);
    if (const MessageRecord* found = mediaByRelativePath.find(toggled))
        return *found;
    return std::nullopt;
}

std::string ChatStorageSnapshot::ownerJID(std::string_view forMediaPath,
                                          const std::optional<std::string>& pathJID) const {
    // A media entry whose message was not found has no chat key, so it falls through to the JID
    // taken from the path.
    if (const auto message = mediaMessage(forMediaPath); message && message->chatPK) {
        const auto found = chats.find(*message->chatPK);
        if (found != chats.end() && !found->second.jid.empty())
            return canonicalChatJID(found->second.jid);
    }
    if (pathJID && !pathJID->empty())
        return canonicalChatJID(*pathJID);
    // Always English: the name of the folder that collects media of no known chat.
    return "Unknown";
}

std::vector<std::string> ChatStorageSnapshot::aliasJIDs(std::string_view for_) const {
    std::vector<std::string> aliases;
    // Keeps the first spelling of each JID and the order of the calls below; the linear scan is
    // enough for at most four entries.
    auto add = [&](std::string_view candidate) {
        if (candidate.empty())
            return;
        for (const auto& existing : aliases)
            if (Text::equal(existing, candidate))
                return;
        aliases.emplace_back(candidate);
    };
    add(for_);
    const std::string canonical = canonicalChatJID(for_);
    add(canonical);
    // Asked with the canonical form, so that a phone JID, given or just derived, also yields its
    // linked identity.
    if (const auto lid = directory.lidJID(canonical))
        add(*lid);
    if (const auto phone = directory.phoneJID(for_))
        add(*phone);
    return aliases;
}

std::string ChatStorageSnapshot::senderName(const MessageRecord& for_, const std::optional<ChatRecord>& chat,
                                            const TranscriptStyle& style) const {
    const MessageRecord& message = for_;
    std::string partnerName, titleJID, chatJID;
    if (chat) {
        partnerName = chat->name;
        titleJID = chat->jid;
        chatJID = chat->jid;
    } else {
        // Without a chat record, the sender's JID stands in for the chat's. A chat found by it
        // supplies name and title, but the group test below still uses the JID as the message has
        // it.
        const std::string from = message.fromJID.value_or(std::string());
        if (const auto found = this->chat(from)) {
            partnerName = found->name;
            titleJID = found->jid;
        } else {
            titleJID = from;
        }
        chatJID = from;
    }

    if (message.isFromMe)
        return style.youLabel;

    std::optional<GroupMemberRecord> member;
    if (message.groupMemberPK)
        if (const auto found = directory.groupMembers.find(*message.groupMemberPK);
            found != directory.groupMembers.end())
            member = found->second;

    std::optional<std::string> senderJID;
    if (member)
        senderJID = NameResolver::trimmedNonEmpty(member->jid);
    // A group's JID in this field names the chat and not a person, so it must not become the
    // sender.
    if (!senderJID)
        if (auto from = NameResolver::trimmedNonEmpty(message.fromJID); from && !NameResolver::isGroup(*from))
            senderJID = std::move(from);

    if (!NameResolver::isGroup(chatJID)) {
        // In a one-to-one chat the other person is the chat: sign with its title unless that only
        // spells a number, in which case the sender's own identity may know a better name.
        const std::string title = NameResolver::chatTitle(partnerName, titleJID, directory);
        if (std::string trimmed = Text::trim(title);
            !NameResolver::isPlaceholderPartnerName(title) && !trimmed.empty())
            return trimmed;
        // With no sender JID, the chat's own JID identifies the other person, which holds only
        // outside groups.
        const std::optional<std::string> identityJID =
            senderJID ? senderJID : std::optional<std::string>(chatJID);
        if (auto identity = NameResolver::resolveIdentity(identityJID, message.pushName, member, directory))
            return std::move(*identity);
        return style.unknownSenderLabel;
    }
    // In a group there is no fallback to the chat's JID or title, since either would sign the
    // message with the group; an absent sender JID still leaves the push name and member record to
    // resolve from.
    if (auto identity = NameResolver::resolveIdentity(senderJID, message.pushName, member, directory))
        return std::move(*identity);
    return style.unknownSenderLabel;
}

} // namespace corvale
