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

constexpr std::size_t idCharacterLimit = 80;
constexpr std::size_t previewCharacterLimit = 120;
constexpr std::string_view contentRoot = "messages";
constexpr std::string_view viewerFolder = "_viewer";

std::string chatFallbackID(std::optional<std::int64_t> pk) {
    return "chat-" + std::to_string(pk.value_or(0));
}

// Key of the activity order: the newest timestamp, searching from the end, or -1 for an undated chat.
double activityKey(const ArchiveChat& chat) {
    for (auto it = chat.messages.rbegin(); it != chat.messages.rend(); ++it)
        if (it->timestamp)
            return *it->timestamp;
    return -1.0;
}

std::optional<std::int64_t> lastTimestamp(const ArchiveChat& chat) {
    for (auto it = chat.messages.rbegin(); it != chat.messages.rend(); ++it)
        if (it->timestamp)
            return roundedSeconds(*it->timestamp);
    return std::nullopt;
}

std::string chatFileName(std::string_view id) { return "chat-" + std::string(id) + ".js"; }

} // namespace

std::string safeID(std::string_view jid, std::optional<std::int64_t> pk) {
    const std::string source = jid.empty() ? chatFallbackID(pk) : std::string(jid);
    std::string kept;
    kept.reserve(source.size());
    for (const std::string_view cluster : Text::graphemes(source)) {
        const bool allowed = cluster == "-" || cluster == "_" || cluster == "." ||
                             Text::isLetterCharacter(cluster) || Text::isNumberCharacter(cluster);
        kept += allowed ? cluster : std::string_view("_");
    }
    const auto trimmed = [](char c) { return c == '.' || c == '_'; };
    const auto first = std::find_if_not(kept.begin(), kept.end(), trimmed);
    const auto last = std::find_if_not(kept.rbegin(), kept.rend(), trimmed).base();
    if (first >= last)
        return chatFallbackID(pk);
    return Text::graphemePrefix(std::string_view(&*first, static_cast<std::size_t>(last - first)),
                                idCharacterLimit);
}

std::vector<std::size_t> sortedByActivity(const std::vector<ArchiveChat>& chats,
                                          const TranscriptStyle& style) {
    std::vector<double> keys;
    keys.reserve(chats.size());
    for (const ArchiveChat& chat : chats)
        keys.push_back(activityKey(chat));
    std::vector<std::size_t> order(chats.size());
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
    for (const std::size_t index : sortedByActivity(chats, style))
        ids[index] = FileNaming::uniquify(chats[index].id, used);
    return ids;
}

std::optional<std::int64_t> roundedSeconds(double timestamp) {
    if (!std::isfinite(timestamp))
        return std::nullopt;
    return Numbers::truncatedInt64(std::round(timestamp));
}

std::string preview(const ArchiveChat& chat, const TranscriptStyle& style) {
    if (chat.messages.empty())
        return "";
    const ArchiveMessage& last = chat.messages.back();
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
    entry["count"] = chat.messages.size();
    entry["file"] = chatFileName(archiveID);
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

void write(const fs::path& destination, const std::vector<ArchiveChat>& chats, const TranscriptStyle& style) {
    const std::vector<std::size_t> order = sortedByActivity(chats, style);
    const std::vector<std::string> ids = uniqueIDs(chats, style);

    const fs::path content = destination / contentRoot;
    const fs::path viewer = content / viewerFolder;
    const fs::path data = viewer / "data";
    fs::create_directories(content);
    // The viewer folder is rebuilt whole, so chat files of chats that are gone cannot linger.
    if (fs::exists(fs::symlink_status(viewer)))
        fs::remove_all(viewer);
    fs::create_directories(data);

    const ChatArchiveStrings& strings = ChatArchiveStrings::forStyle(style);
    FileSystem::writeFileAtomically(viewer / "app.css", ChatArchiveAssets::appCSS());
    FileSystem::writeFileAtomically(viewer / "app.js", ChatArchiveAssets::appJS());

    nlohmann::json archive = nlohmann::json::object();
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
        for (const ArchiveMessage& message : chats[index].messages)
            messages.push_back(dictionary(message));
        nlohmann::json payload = nlohmann::json::object();
        payload["id"] = ids[index];
        payload["messages"] = std::move(messages);
        FileSystem::writeFileAtomically(data / chatFileName(ids[index]),
                                        ChatArchiveJSON::assignment("__CHAT_PAYLOAD", payload));
    }

    FileSystem::writeFileAtomically(
        destination / "index.html",
        ChatArchiveAssets::indexHTML(strings, archive["base"].get<std::string>()));
}

} // namespace corvale::ChatArchiveWriter
