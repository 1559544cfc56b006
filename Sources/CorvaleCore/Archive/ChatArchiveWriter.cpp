/*
 * Turns a list of chats into the files of an offline viewer: fixed assets, a chat list, one data
 * file per chat and the index page. Everything starts from sortedByActivity, whose indices drive
 * both the handing out of unique ids and the order of the files, so the caller's list is never
 * rearranged. Facts for the chat list go through small helpers that read a chat's digest or its
 * messages, which lets both forms of write share writeArchive. Message bodies are fetched only
 * while their own chat's file is being built.
 */
#include "Archive/ChatArchiveWriter.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Archive/ChatArchiveAssets.hpp"
#include "Archive/ChatArchiveJSON.hpp"
#include "Archive/ChatArchiveStrings.hpp"
#include "Chats/FileNaming.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Numbers.hpp"
#include "Support/Text.hpp"

namespace corvale::ChatArchiveWriter {

namespace fs = std::filesystem;

namespace {

// Both limits are handed to Text::graphemePrefix, so they count user-visible characters rather
// than bytes.
constexpr std::size_t idCharacterLimit = 80;
constexpr std::size_t previewCharacterLimit = 120;
constexpr std::string_view contentRoot = "messages";
constexpr std::string_view viewerFolder = "_viewer";

// An absent pk and a pk of 0 both give "chat-0"; uniqueIDs separates such twins later.
std::string chatFallbackID(std::optional<std::int64_t> pk) {
    return "chat-" + std::to_string(pk.value_or(0));
}

// Takes the last dated message by position, not the largest value, so the list must run from old
// to new: stamps 10, 30, none give 30, but 30, 10 would give 10.
std::optional<double> newestTimestampOf(const std::vector<ArchiveMessage>& messages) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->timestamp)
            return *it->timestamp;
    return std::nullopt;
}

// What the chat list reads of a chat comes from its digest when it has one, else from its messages.
std::optional<double> newestTimestampOf(const ArchiveChat& chat) {
    // A digest without a timestamp is final: the chat then counts as undated even if its messages
    // carry dates.
    return chat.digest ? chat.digest->newestTimestamp : newestTimestampOf(chat.messages);
}

std::int64_t messageCountOf(const ArchiveChat& chat) {
    return chat.digest ? chat.digest->messageCount : static_cast<std::int64_t>(chat.messages.size());
}

// The pointer leads into the chat itself, so it holds only while the chat exists and its digest
// and messages stay unchanged.
const ArchiveMessage* lastMessageOf(const ArchiveChat& chat) {
    if (chat.digest)
        return chat.digest->lastMessage ? &*chat.digest->lastMessage : nullptr;
    return chat.messages.empty() ? nullptr : &chat.messages.back();
}

// Key of the activity order: the newest timestamp, or -1 for an undated chat.
double activityKey(const ArchiveChat& chat) { return newestTimestampOf(chat).value_or(-1.0); }

std::optional<std::int64_t> lastTimestamp(const ArchiveChat& chat) {
    // The result can still be absent for a dated chat, because roundedSeconds refuses a value that
    // is not finite.
    if (const auto newest = newestTimestampOf(chat))
        return roundedSeconds(*newest);
    return std::nullopt;
}

// Used for the "file" entry of the summary and for the path on disk; the viewer finds a chat only
// while the two agree.
std::string chatFileName(std::string_view id) { return "chat-" + std::string(id) + ".js"; }

} // namespace

ArchiveChatDigest digest(const std::vector<ArchiveMessage>& messages) {
    ArchiveChatDigest result;
    result.messageCount = static_cast<std::int64_t>(messages.size());
    result.newestTimestamp = newestTimestampOf(messages);
    // The last message is taken by position even when it has no date, so newestTimestamp may stem
    // from an earlier one.
    if (!messages.empty())
        result.lastMessage = messages.back();
    return result;
}

std::string safeID(std::string_view jid, std::optional<std::int64_t> pk) {
    const std::string source = jid.empty() ? chatFallbackID(pk) : std::string(jid);
    std::string kept;
    kept.reserve(source.size());
    for (const std::string_view cluster : Text::graphemes(source)) {
        const bool allowed = cluster == "-" || cluster == "_" || cluster == "." ||
                             Text::isLetterCharacter(cluster) || Text::isNumberCharacter(cluster);
        kept += allowed ? cluster : std::string_view("_");
    }
    // Comparing single bytes is enough here, since "." and "_" are ASCII and never occur inside a
    // multi-byte UTF-8 sequence.
    const auto trimmed = [](char c) { return c == '.' || c == '_'; };
    const auto first = std::find_if_not(kept.begin(), kept.end(), trimmed);
    const auto last = std::find_if_not(kept.rbegin(), kept.rend(), trimmed).base();
    // When every character is trimmed, first stands at the end and last at the beginning, as for
    // "_@.", which is filtered to "__.". Returning here also keeps &*first from being formed on
    // the end iterator.
    if (first >= last)
        return chatFallbackID(pk);
    return Text::graphemePrefix(std::string_view(&*first, static_cast<std::size_t>(last - first)),
                                idCharacterLimit);
}

std::vector<std::size_t> sortedByActivity(const std::vector<ArchiveChat>& chats,
                                          const TranscriptStyle& style) {
    // Keys are computed once per chat, because finding one may mean walking back through its
    // messages and the sort compares each chat repeatedly.
    std::vector<double> keys;
    keys.reserve(chats.size());
    for (const ArchiveChat& chat : chats)
        keys.push_back(activityKey(chat));
    std::vector<std::size_t> order(chats.size());
    // Starting from 0, 1, 2... and sorting stably is what leaves full ties in input order. Keys 5,
    // -1 and 9 give the order 2, 0, 1.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b])
            return keys[a] > keys[b];
        return Text::localizedCaseInsensitiveCompare(chats[a].name, chats[b].name, style.languageCode) < 0;
    });
    return order;
}

std::vector<std::string> uniqueIDs(const std::vector<ArchiveChat>& chats, const TranscriptStyle& style) {
    std::vector<std::string> ids(chats.size());
    FileNaming::UsedKeys used;
    // Ids are handed out in activity order but stored by input index. If two chats share the id
    // "a" and the second is newer, the result is "a-2", "a".
    for (const std::size_t index : sortedByActivity(chats, style))
        ids[index] = FileNaming::uniquify(chats[index].id, used);
    return ids;
}

std::optional<std::int64_t> roundedSeconds(double timestamp) {
    if (!std::isfinite(timestamp))
        return std::nullopt;
    // Rounding comes first so that the conversion has no fraction left to drop: 1.6 gives 2, not
    // 1.
    return Numbers::truncatedInt64(std::round(timestamp));
}

std::string preview(const ArchiveChat& chat, const TranscriptStyle& style) {
    const ArchiveMessage* lastMessage = lastMessageOf(chat);
    if (!lastMessage)
        return "";
    const ArchiveMessage& last = *lastMessage;
    // Trimming serves only the test; the preview is cut from the untrimmed text, so leading white
    // space stays and counts towards the limit.
    if (last.text && !Text::trim(*last.text).empty())
        return Text::graphemePrefix(*last.text, previewCharacterLimit);
    if (last.media)
        return ChatArchiveStrings::forStyle(style).mediaLabel(last.media->kind);
    return "";
}

nlohmann::json summaryDictionary(const ArchiveChat& chat, std::string_view archiveID,
                                 const TranscriptStyle& style) {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = archiveID;
    entry["name"] = chat.name;
    entry["jid"] = chat.jid;
    entry["folder"] = chat.folder;
    entry["group"] = chat.isGroup;
    entry["preview"] = preview(chat, style);
    entry["count"] = messageCountOf(chat);
    entry["file"] = chatFileName(archiveID);
    // Without a usable time or avatar path the key is left out altogether, not written as null.
    if (const auto last = lastTimestamp(chat))
        entry["lastTs"] = *last;
    if (chat.avatarRelativePath && !chat.avatarRelativePath->empty())
        entry["avatar"] = *chat.avatarRelativePath;
    return entry;
}

nlohmann::json dictionary(const ArchiveMessage& message) {
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = message.id;
    entry["me"] = message.fromMe;
    entry["sender"] = message.sender;
    // A message whose timestamp is not finite gets no "ts", just like one without a timestamp.
    if (message.timestamp)
        if (const auto ts = roundedSeconds(*message.timestamp))
            entry["ts"] = *ts;
    if (message.text)
        entry["text"] = *message.text;
    if (message.media) {
        nlohmann::json media = nlohmann::json::object();
        media["kind"] = std::string(toString(message.media->kind));
        media["exported"] = message.media->exported;
        if (message.media->relativePath)
            media["path"] = *message.media->relativePath;
        if (message.media->fileName)
            media["name"] = *message.media->fileName;
        entry["media"] = std::move(media);
    }
    return entry;
}

namespace {

// The messages of chats[index] for its file: either the chat's own list or one built into `built`, which
// the caller drops before the next chat.
using ChatMessages =
    std::function<const std::vector<ArchiveMessage>&(std::size_t index, std::vector<ArchiveMessage>& built)>;

// Both forms of `write` go through here, so the files they write cannot drift apart.
void writeArchive(const fs::path& destination, const std::vector<ArchiveChat>& chats,
                  const TranscriptStyle& style, const ChatMessages& messagesFor) {
    // The entries of order index both chats and ids. uniqueIDs sorts again by the same rule, so
    // its suffixes follow this very order.
    const std::vector<std::size_t> order = sortedByActivity(chats, style);
    const std::vector<std::string> ids = uniqueIDs(chats, style);

    const fs::path content = destination / contentRoot;
    const fs::path viewer = content / viewerFolder;
    const fs::path data = viewer / "data";
    // The content folder is only created when missing, never emptied; just the viewer folder
    // inside it is cleared. Checking symlink_status means a dangling link in its place is removed
    // as well.
    fs::create_directories(content);
    // The viewer folder is rebuilt whole, so chat files of chats that are gone cannot linger.
    if (fs::exists(fs::symlink_status(viewer)))
        fs::remove_all(viewer);
    fs::create_directories(data);

    const ChatArchiveStrings& strings = ChatArchiveStrings::forStyle(style);
    FileSystem::writeFileAtomically(viewer / "app.css", ChatArchiveAssets::appCSS());
    FileSystem::writeFileAtomically(viewer / "app.js", ChatArchiveAssets::appJS());

    nlohmann::json archive = nlohmann::json::object();
    // The index page receives this same value below, so page and script data agree on the base
    // path.
    archive["base"] = std::string(contentRoot) + "/";
    archive["language"] = style.languageCode;
    archive["strings"] = strings.dictionary();
    archive["title"] = strings.title;
    archive["you"] = style.youLabel;

    nlohmann::json summaries = nlohmann::json::array();
    for (const std::size_t index : order)
        summaries.push_back(summaryDictionary(chats[index], ids[index], style));
    FileSystem::writeFileAtomically(data / "chats.js", ChatArchiveJSON::assignment("ARCHIVE", archive) +
                                                           ChatArchiveJSON::assignment("CHATS", summaries));

    for (const std::size_t index : order) {
        nlohmann::json messages = nlohmann::json::array();
        {
            // Declared outside the loop because messagesFor may return a reference to it. The
            // enclosing scope frees the built messages before the JSON is turned into text.
            std::vector<ArchiveMessage> built;
            for (const ArchiveMessage& message : messagesFor(index, built))
                messages.push_back(dictionary(message));
        }
        nlohmann::json payload = nlohmann::json::object();
        payload["id"] = ids[index];
        payload["messages"] = std::move(messages);
        FileSystem::writeFileAtomically(data / chatFileName(ids[index]),
                                        ChatArchiveJSON::assignment("__CHAT_PAYLOAD", payload));
    }

    // Comes last, so an error in any data file is thrown before the index page is replaced.
    FileSystem::writeFileAtomically(
        destination / "index.html",
        ChatArchiveAssets::indexHTML(strings, archive["base"].get<std::string>()));
}

} // namespace

void write(const fs::path& destination, const std::vector<ArchiveChat>& chats, const TranscriptStyle& style) {
    write(destination, chats, style, MessageSource{});
}

void write(const fs::path& destination, const std::vector<ArchiveChat>& chats, const TranscriptStyle& style,
           const MessageSource& messagesOf) {
    // The lambda spells out its reference return type; otherwise it would return a copy, and the
    // reference that ChatMessages promises would point to a temporary.
    writeArchive(
        destination, chats, style,
        [&](std::size_t index, std::vector<ArchiveMessage>& built) -> const std::vector<ArchiveMessage>& {
            if (!messagesOf)
                return chats[index].messages;
            // The index is the chat's position in the input list, not its place in the archive
            // order.
            built = messagesOf(index);
            return built;
        });
}

} // namespace corvale::ChatArchiveWriter
