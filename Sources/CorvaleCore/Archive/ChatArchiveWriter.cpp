/*
 * Writes a set of chats as a folder of static files that a script-driven page can show: a chat
 * list, one data file per chat, the style sheet, the script and the page itself. Both `write`
 * overloads end in `writeArchive`, which first fixes the chat order and ids, then clears what does
 * not belong, then writes. Messages arrive as `ArchiveMessage` or `MessageView`; `fieldsOf` brings
 * either to one set of fields, and `writeMessage` turns that into bytes. `dictionary` and
 * `summaryDictionary` build the same content as JSON trees, so a key changed there has to change
 * in the byte writers as well.
 */
#include "Archive/ChatArchiveWriter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <unordered_set>

#include "Archive/ChatArchiveAssets.hpp"
#include "Archive/ChatArchiveJSON.hpp"
#include "Archive/ChatArchiveStrings.hpp"
#include "Chats/FileNaming.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Numbers.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale::ChatArchiveWriter {

namespace fs = std::filesystem;

namespace {

// Both limits count graphemes, not bytes, so an id in a multi-byte script can take well over 80
// bytes in a file name.
constexpr std::size_t idCharacterLimit = 80;
constexpr std::size_t previewCharacterLimit = 120;
constexpr std::string_view contentRoot = "messages";
constexpr std::string_view viewerFolder = "_viewer";
constexpr std::string_view dataFolder = "data";
constexpr std::string_view chatListFile = "chats.js";
// Has to stay `contentRoot` plus a slash: the folder is made from one and the page and script data
// get the other.
constexpr std::string_view archiveBase = "messages/";

// A missing key reads as 0, so several chats can share "chat-0" until `uniqueIDs` separates them.
// With the prefix of `chatFileName` the file is then "chat-chat-0.js".
std::string chatFallbackID(std::optional<std::int64_t> pk) {
    return "chat-" + std::to_string(pk.value_or(0));
}

// Searches from the back and stops at the first dated message, so it relies on messages being in
// time order: times 10, 20, none give 20, but 30, 20 would also give 20.
std::optional<double> newestTimestampOf(const std::vector<ArchiveMessage>& messages) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->timestamp)
            return *it->timestamp;
    return std::nullopt;
}

// What the chat list reads of a chat comes from its digest when it has one, else from its messages.
std::optional<double> newestTimestampOf(const ArchiveChat& chat) {
    // A digest decides alone, even when it has no timestamp; the messages are not consulted as a
    // second choice.
    return chat.digest ? chat.digest->newestTimestamp : newestTimestampOf(chat.messages);
}

std::int64_t messageCountOf(const ArchiveChat& chat) {
    return chat.digest ? chat.digest->messageCount : static_cast<std::int64_t>(chat.messages.size());
}

// The pointer leads into `chat` or its digest and lasts only as long as that stays unchanged. Null
// means that there is no last message.
const ArchiveMessage* lastMessageOf(const ArchiveChat& chat) {
    if (chat.digest)
        return chat.digest->lastMessage ? &*chat.digest->lastMessage : nullptr;
    return chat.messages.empty() ? nullptr : &chat.messages.back();
}

// Key of the activity order: the newest timestamp, or -1 for an undated chat.
double activityKey(const ArchiveChat& chat) { return newestTimestampOf(chat).value_or(-1.0); }

std::optional<std::int64_t> lastTimestamp(const ArchiveChat& chat) {
    if (const auto newest = newestTimestampOf(chat))
        return roundedSeconds(*newest);
    return std::nullopt;
}

// The one source of a chat's file name. The list entry, the set of files spared by the clean-up
// and the written path all use it; if they differed, the list would point to a file that is not
// there.
std::string chatFileName(std::string_view id) { return "chat-" + std::string(id) + ".js"; }

} // namespace

// Takes its own copy of the last message, so the digest stays usable after the messages are gone.
ArchiveChatDigest digest(const std::vector<ArchiveMessage>& messages) {
    ArchiveChatDigest result;
    result.messageCount = static_cast<std::int64_t>(messages.size());
    result.newestTimestamp = newestTimestampOf(messages);
    if (!messages.empty())
        result.lastMessage = messages.back();
    return result;
}

// `record` and `sender` are dereferenced unchecked and must be set. The media rules here have to
// match `fieldsOf(const MessageView&)`: this result feeds the digest's preview, that one the chat
// file.
ArchiveMessage message(const MessageView& view) {
    const MessageRecord& record = *view.record;
    ArchiveMessage archived{record.pk,    record.isFromMe, *view.sender,
                            std::nullopt, record.text,     std::nullopt};
    if (record.date)
        archived.timestamp = record.date->secondsSince1970;
    // The local path alone decides whether there is media. Without one, an exported path in the
    // view is ignored.
    if (!record.mediaLocalPath || record.mediaLocalPath->empty())
        return archived;
    ArchiveMedia media{view.kind, std::nullopt, std::nullopt, false};
    if (view.exportedPath) {
        media.relativePath = *view.exportedPath;
        media.fileName = PathText::lastPathComponent(*view.exportedPath);
        media.exported = view.exported;
    } else {
        // With no exported path the media keeps its name but has no relative path, and `exported`
        // stays false.
        media.fileName = PathText::lastPathComponent(*record.mediaLocalPath);
    }
    archived.media = std::move(media);
    return archived;
}

std::string safeID(std::string_view jid, std::optional<std::int64_t> pk) {
    const std::string source = jid.empty() ? chatFallbackID(pk) : std::string(jid);
    std::string kept;
    kept.reserve(source.size());
    // Works by grapheme, so a disallowed character made of several code points becomes a single
    // "_".
    for (const std::string_view cluster : Text::graphemes(source)) {
        const bool allowed = cluster == "-" || cluster == "_" || cluster == "." ||
                             Text::isLetterCharacter(cluster) || Text::isNumberCharacter(cluster);
        kept += allowed ? cluster : std::string_view("_");
    }
    const auto trimmed = [](char c) { return c == '.' || c == '_'; };
    const auto first = std::find_if_not(kept.begin(), kept.end(), trimmed);
    // `base()` gives the position just past the last kept byte. For "__" the forward search ends
    // at the end and this one at the beginning, so `first >= last` catches the case before `first`
    // is dereferenced. Comparing bytes is enough, as "." and "_" never occur inside a multi-byte
    // UTF-8 character.
    const auto last = std::find_if_not(kept.rbegin(), kept.rend(), trimmed).base();
    if (first >= last)
        return chatFallbackID(pk);
    return Text::graphemePrefix(std::string_view(&*first, static_cast<std::size_t>(last - first)),
                                idCharacterLimit);
}

// Answers positions in `chats`, not chats: keys 5, -1 and 9 give 2, 0, 1. Names count only between
// equal keys, and chats equal in both keep their input order.
std::vector<std::size_t> sortedByActivity(const std::vector<ArchiveChat>& chats,
                                          const TranscriptStyle& style) {
    // Keys are worked out once up front, because without a digest each one takes a search through
    // the chat's messages.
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

// The result is indexed like `chats`, but ids are handed out in activity order. When ids collide,
// the more recently active chat is therefore served first, and new activity can change which chat
// gets which file name.
std::vector<std::string> uniqueIDs(const std::vector<ArchiveChat>& chats, const TranscriptStyle& style) {
    std::vector<std::string> ids(chats.size());
    FileNaming::UsedKeys used;
    for (const std::size_t index : sortedByActivity(chats, style))
        ids[index] = FileNaming::uniquify(chats[index].id, used);
    return ids;
}

// Halves round away from zero: 1.5 gives 2 and -1.5 gives -2. NaN and the infinities give nothing,
// so callers leave the key out.
std::optional<std::int64_t> roundedSeconds(double timestamp) {
    if (!std::isfinite(timestamp))
        return std::nullopt;
    return Numbers::truncatedInt64(std::round(timestamp));
}

// Looks at the last message only. Text of nothing but white space gives way to the media label;
// other text is cut to the limit but not trimmed.
std::string preview(const ArchiveChat& chat, const TranscriptStyle& style) {
    const ArchiveMessage* lastMessage = lastMessageOf(chat);
    if (!lastMessage)
        return "";
    const ArchiveMessage& last = *lastMessage;
    if (last.text && !Text::trim(*last.text).empty())
        return Text::graphemePrefix(*last.text, previewCharacterLimit);
    if (last.media)
        return ChatArchiveStrings::forStyle(style).mediaLabel(last.media->kind);
    return "";
}

// `archiveID` should be the chat's entry from `uniqueIDs`, since `chat.id` may be shared and the
// file name is built from this value.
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
    // Unknown values are left out instead of written as null; `appendSummary` uses the same
    // conditions.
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

// Gives what `digest` would give for the converted messages, but converts only the last one, which
// spares copying the texts of a whole chat.
ArchiveChatDigest viewsDigest(std::span<const MessageView> messages) {
    ArchiveChatDigest result;
    result.messageCount = static_cast<std::int64_t>(messages.size());
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->record->date) {
            result.newestTimestamp = it->record->date->secondsSince1970;
            break;
        }
    if (!messages.empty())
        result.lastMessage = message(messages.back());
    return result;
}

namespace {

// One message object's fields, whichever record they are read from; texts are views into it.
struct MessageFields {
    std::int64_t id = 0;
    bool fromMe = false;
    std::string_view sender;
    std::optional<double> timestamp;
    // A pointer, so that no text (null, key left out) stays apart from empty text (written as "").
    const std::string* text = nullptr;
    bool hasMedia = false;
    // Only a placeholder until `hasMedia` is true; `writeMessage` does not read it before then.
    MediaKind kind = MediaKind::documents;
    bool exported = false;
    std::optional<std::string_view> path;
    std::optional<std::string_view> name;
};

MessageFields fieldsOf(const ArchiveMessage& message) {
    MessageFields fields;
    fields.id = message.id;
    fields.fromMe = message.fromMe;
    fields.sender = message.sender;
    fields.timestamp = message.timestamp;
    fields.text = message.text ? &*message.text : nullptr;
    if (const auto& media = message.media) {
        fields.hasMedia = true;
        fields.kind = media->kind;
        fields.exported = media->exported;
        if (media->relativePath)
            fields.path = *media->relativePath;
        if (media->fileName)
            fields.name = *media->fileName;
    }
    return fields;
}

// Follows `message(const MessageView&)` rule by rule without copying strings, so a message gives
// the same bytes whether it comes as a view or converted.
MessageFields fieldsOf(const MessageView& view) {
    const MessageRecord& record = *view.record;
    MessageFields fields;
    fields.id = record.pk;
    fields.fromMe = record.isFromMe;
    fields.sender = *view.sender;
    fields.text = record.text ? &*record.text : nullptr;
    if (record.date)
        fields.timestamp = record.date->secondsSince1970;
    if (!record.mediaLocalPath || record.mediaLocalPath->empty())
        return fields;
    fields.hasMedia = true;
    fields.kind = view.kind;
    if (view.exportedPath) {
        fields.exported = view.exported;
        fields.path = *view.exportedPath;
        fields.name = PathText::lastPathComponentView(*view.exportedPath);
    } else {
        fields.name = PathText::lastPathComponentView(*record.mediaLocalPath);
    }
    return fields;
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

using ChatArchiveJSON::appendString;

// `N` counts the literal's closing zero, which is not copied: "{\"id\":" has N = 7 and writes 6
// bytes. Nothing is checked here; the room comes from `maximumLength`.
template <std::size_t N> char* put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* putBool(char* out, bool value) { return value ? put(out, "true") : put(out, "false"); }

// 20 bytes is exactly the longest 64-bit integer with its sign.
char* putInteger(char* out, std::int64_t value) { return std::to_chars(out, out + 20, value).ptr; }

// Keys, punctuation, numbers and the kind of one message object take at most this many bytes.
constexpr std::size_t messageFrame = 256;

// Must never come out below what `writeMessage` writes, which checks no bounds. The keys,
// punctuation, two 20-digit-wide numbers and two booleans add up to 133 bytes at most, leaving 123
// of the frame for the quoted kind. A new key has to be counted here too.
std::size_t maximumLength(const MessageFields& message) {
    using ChatArchiveJSON::maximumStringLength;
    std::size_t bytes = messageFrame + maximumStringLength(message.sender.size());
    if (message.text)
        bytes += maximumStringLength(message.text->size());
    if (message.path)
        bytes += maximumStringLength(message.path->size());
    if (message.name)
        bytes += maximumStringLength(message.name->size());
    return bytes;
}

// The writers below put the values together in the bytes that ChatArchiveJSON::assignment gives for the
// trees of `summaryDictionary` and `dictionary`: compact, keys in the JSON writer's sorted order. A
// message is written in place, into room made for the most it can take, since a chat file is mostly
// messages and a growing text checked for room at every append cost several times the bytes' own price.
char* writeMessage(char* out, const MessageFields& message) {
    using ChatArchiveJSON::writeString;
    // The order of these steps is the sorted key order: id, me, media, sender, text, ts, with "me"
    // before "media" because a prefix sorts first. A new key belongs at its sorted place, or the
    // bytes part from those of `stringify`.
    out = put(out, "{\"id\":");
    out = putInteger(out, message.id);
    out = put(out, ",\"me\":");
    out = putBool(out, message.fromMe);
    if (message.hasMedia) {
        // The inner object is sorted by itself: exported, kind, name, path.
        out = put(out, ",\"media\":{\"exported\":");
        out = putBool(out, message.exported);
        out = put(out, ",\"kind\":");
        out = writeString(out, toString(message.kind));
        if (message.name) {
            out = put(out, ",\"name\":");
            out = writeString(out, *message.name);
        }
        if (message.path) {
            out = put(out, ",\"path\":");
            out = writeString(out, *message.path);
        }
        *out++ = '}';
    }
    out = put(out, ",\"sender\":");
    out = writeString(out, message.sender);
    if (message.text) {
        out = put(out, ",\"text\":");
        out = writeString(out, *message.text);
    }
    if (message.timestamp)
        if (const auto ts = roundedSeconds(*message.timestamp)) {
            out = put(out, ",\"ts\":");
            out = putInteger(out, *ts);
        }
    *out++ = '}';
    return out;
}

// The bytes of one file, grown by doubling, written into directly.
class FileBuffer {
public:
    // Where `more` bytes can be written; `setEnd` then says how many were.
    char* room(std::size_t more) {
        // Growing moves the bytes, so a pointer from an earlier call is dead after this one. The
        // size does not change until `setEnd`.
        if (size_ + more > capacity_)
            grow(size_ + more);
        return data_.get() + size_;
    }
    // `end` must lie within the room last asked for, as the size is measured from the start of the
    // current block.
    void setEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    // `text` must not be a view of this buffer, since growing would free it before the copy.
    void append(std::string_view text) {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        setEnd(at + text.size());
    }
    // Keeps the block, so the next chat's file reuses the space already obtained.
    void clear() { size_ = 0; }
    std::string_view bytes() const { return {data_.get(), size_}; }

private:
    void grow(std::size_t needed) {
        // Doubling keeps the number of moves small, and `needed` covers a single large request:
        // from 300, a need of 310 gives 600, a need of 900 gives 900.
        const std::size_t capacity = std::max(needed, 2 * capacity_);
        // Plain `new char[]` leaves the bytes unset, where `make_unique` would zero a block that
        // is about to be overwritten.
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

void appendSummary(std::string& out, const ArchiveChat& chat, std::string_view archiveID,
                   const TranscriptStyle& style) {
    out += '{';
    // The only optional key that sorts before "count", so it brings its own trailing comma; every
    // later key brings a leading one.
    if (chat.avatarRelativePath && !chat.avatarRelativePath->empty()) {
        out += "\"avatar\":";
        appendString(out, *chat.avatarRelativePath);
        out += ',';
    }
    out += "\"count\":";
    appendInteger(out, messageCountOf(chat));
    out += ",\"file\":";
    appendString(out, chatFileName(archiveID));
    out += ",\"folder\":";
    appendString(out, chat.folder);
    out += ",\"group\":";
    appendBool(out, chat.isGroup);
    out += ",\"id\":";
    appendString(out, archiveID);
    out += ",\"jid\":";
    appendString(out, chat.jid);
    if (const auto last = lastTimestamp(chat)) {
        out += ",\"lastTs\":";
        appendInteger(out, *last);
    }
    out += ",\"name\":";
    appendString(out, chat.name);
    out += ",\"preview\":";
    appendString(out, preview(chat, style));
    out += '}';
}

void appendArchive(std::string& out, const ChatArchiveStrings& strings, const TranscriptStyle& style) {
    out += "window.ARCHIVE = {\"base\":";
    appendString(out, archiveBase);
    out += ",\"language\":";
    appendString(out, style.languageCode);
    out += ",\"strings\":{";
    bool first = true;
    // `dictionary` returns a `std::map`, which already walks its keys in sorted order.
    for (const auto& [key, text] : strings.dictionary()) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        appendString(out, text);
    }
    out += "},\"title\":";
    appendString(out, strings.title);
    out += ",\"you\":";
    appendString(out, style.youLabel);
    out += "};\n";
}

// A chat's texts lie wherever the chat database's reader put them, apart from each other: asking for the
// ones a few messages ahead keeps the writer from waiting on memory for each.
void prefetch(std::span<const MessageView> views, std::size_t i) {
    // Merely a hint to the processor, without effect on the output. The bounds test leaves the
    // last 16 messages without one.
    constexpr std::size_t ahead = 16;
    if (i + ahead < views.size())
        if (const auto& text = views[i + ahead].record->text)
            __builtin_prefetch(text->data());
}

// Does nothing, but lets the shared template make the same call for both message types.
void prefetch(const std::vector<ArchiveMessage>&, std::size_t) {}

// Makes `folder` a folder of its own, replacing a link or a file of that name.
void ensureFolder(const fs::path& folder) {
    // `symlink_status` does not follow links, so a link to a folder is not taken for one.
    // `remove_all` then deletes the link and leaves its target alone.
    const fs::file_status status = fs::symlink_status(folder);
    if (fs::is_directory(status))
        return;
    if (fs::exists(status))
        fs::remove_all(folder);
    fs::create_directory(folder);
}

// Removes every entry of `folder` that is not one of the files in `files` (a folder in place of one of
// them goes too) or the folder `subfolder`. Links are removed, never followed.
void removeAllBut(const fs::path& folder, const std::unordered_set<std::string>& files,
                  std::string_view subfolder = {}) {
    // Paths are gathered first because removing entries during the walk leaves it unspecified what
    // the iterator still sees.
    std::vector<fs::path> stale;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool isFolder = entry.is_directory() && !entry.is_symlink();
        // With no `subfolder` every real folder is stale. In the viewer folder "data" stays while
        // a folder "old" goes.
        if (isFolder ? name != subfolder || subfolder.empty() : !files.contains(name))
            stale.push_back(entry.path());
    }
    for (const fs::path& path : stale)
        fs::remove_all(path);
}

// Both forms of `write` go through here, so the files they write cannot drift apart.
template <typename MessagesOf>
void writeArchive(const fs::path& destination, const std::vector<ArchiveChat>& chats,
                  const TranscriptStyle& style, const MessagesOf& messagesOf,
                  std::span<const std::string_view> callerFiles) {
    // `order` holds positions in `chats`, and `ids` is indexed by those same positions, so an id
    // is looked up as `ids[order[i]]`, not `ids[i]`.
    const std::vector<std::size_t> order = sortedByActivity(chats, style);
    const std::vector<std::string> ids = uniqueIDs(chats, style);

    const fs::path content = destination / contentRoot;
    const fs::path viewer = content / viewerFolder;
    const fs::path data = viewer / dataFolder;
    // Only the viewer and data folders are cleaned below; other entries of the content folder are
    // left as they are.
    fs::create_directories(content);
    // What does not belong goes before anything is written: on a file system that ignores letter case,
    // an old file whose name differs from a new one only in case is the new file's place.
    ensureFolder(viewer);
    std::unordered_set<std::string> viewerFiles = {"app.css", "app.js"};
    // These names are only spared from removal; nothing here writes the files.
    for (const std::string_view name : callerFiles)
        viewerFiles.emplace(name);
    removeAllBut(viewer, viewerFiles, dataFolder);
    ensureFolder(data);
    std::unordered_set<std::string> dataFiles = {std::string(chatListFile)};
    // Chats no longer in the set have no name here, so their old data files are removed.
    for (const std::string& id : ids)
        dataFiles.insert(chatFileName(id));
    removeAllBut(data, dataFiles);

    const ChatArchiveStrings& strings = ChatArchiveStrings::forStyle(style);
    FileSystem::writeFileIfChanged(viewer / "app.css", ChatArchiveAssets::appCSS());
    FileSystem::writeFileIfChanged(viewer / "app.js", ChatArchiveAssets::appJS());

    std::string out;
    appendArchive(out, strings, style);
    out += "window.CHATS = [";
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0)
            out += ',';
        appendSummary(out, chats[order[i]], ids[order[i]], style);
    }
    out += "];\n";
    FileSystem::writeFileIfChanged(data / chatListFile, out);

    FileBuffer file;
    for (const std::size_t index : order) {
        file.clear();
        // `appendString` needs a `std::string`, so the opening is built in `out` and then copied
        // into the file buffer.
        out.clear();
        out += "window.__CHAT_PAYLOAD = {\"id\":";
        appendString(out, ids[index]);
        out += ",\"messages\":[";
        file.append(out);
        // Called once per chat, in activity order, and the chat's file is written before the next
        // call, so a source may reuse its storage between calls. The reference also keeps a result
        // returned by value alive through the loop.
        const auto& messages = messagesOf(index);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            prefetch(messages, i);
            const MessageFields fields = fieldsOf(messages[i]);
            // The extra byte is for the comma. A sender of 5 bytes and a text of 10, without
            // media, ask for 1 + 256 + 32 + 62 = 351 bytes; `setEnd` then keeps only what was
            // used.
            char* at = file.room(1 + maximumLength(fields));
            if (i > 0)
                *at++ = ',';
            file.setEnd(writeMessage(at, fields));
        }
        file.append("]};\n");
        FileSystem::writeFileIfChanged(data / chatFileName(ids[index]), file.bytes());
    }

    // Comes last, so if an earlier step throws, an existing page is left untouched.
    FileSystem::writeFileIfChanged(destination / "index.html",
                                   ChatArchiveAssets::indexHTML(strings, archiveBase));
}

} // namespace

void write(const fs::path& destination, const std::vector<ArchiveChat>& chats, const TranscriptStyle& style) {
    writeArchive(
        destination, chats, style,
        [&](std::size_t index) -> const std::vector<ArchiveMessage>& { return chats[index].messages; }, {});
}

void write(const fs::path& destination, const std::vector<ArchiveChat>& chats, const TranscriptStyle& style,
           const MessageViews& viewsOf, std::span<const std::string_view> callerFiles) {
    // The chat files come from `viewsOf` alone, but order, count and preview still come from each
    // chat's digest or, without one, its `messages`. A chat passed with neither is listed as empty
    // and undated.
    writeArchive(destination, chats, style, viewsOf, callerFiles);
}

} // namespace corvale::ChatArchiveWriter
