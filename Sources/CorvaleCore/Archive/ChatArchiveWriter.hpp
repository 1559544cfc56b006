#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Archive/ArchiveChat.hpp"
#include "Archive/MessageView.hpp"
#include "Model/TranscriptStyle.hpp"

/// Writes the offline Chat Archive of one export: "index.html" at the export root and the viewer folder
/// "messages/_viewer" with its style sheet, script and script-data files.
namespace corvale::ChatArchiveWriter {

/// The archive id of a chat: the identifier (else "chat-<pk>") with every character that is not a letter,
/// a number, "-", "_" or "." replaced by "_", "." and "_" trimmed from both ends, cut to 80 characters;
/// "chat-<pk>" (pk 0 when absent) when nothing is left. Total.
std::string safeID(std::string_view jid, std::optional<std::int64_t> pk);

/// The digest of a message list: what the writer reads of it for the chat list. Total.
ArchiveChatDigest digest(const std::vector<ArchiveMessage>& messages);
/// The same digest of a chat's messages given as views. Total.
ArchiveChatDigest viewsDigest(std::span<const MessageView> messages);

/// The archive message a view stands for: media only where the record has a non-empty media path, its
/// shown name the last component of the exported path, else of the media path. Total.
ArchiveMessage message(const MessageView& view);

/// Indices into `chats` in archive order: newest dated message first (undated chats last), then name by
/// a locale-aware case-insensitive comparison in the style's language, then input order. Total.
std::vector<std::size_t> sortedByActivity(const std::vector<ArchiveChat>& chats,
                                          const TranscriptStyle& style);

/// The final archive ids the writer gives these chats, parallel to `chats`: each chat's `id` made unique
/// in archive order (the first keeps it, a later one with the same name key gets "-2", "-3", ...).
/// Lets avatars be named by the id the archive really uses. Total.
std::vector<std::string> uniqueIDs(const std::vector<ArchiveChat>& chats, const TranscriptStyle& style);

/// Preview from the chat's last message only: its text cut to 120 characters when it is more than white
/// space, else the media label of the style's text set, else "" (also for a chat without messages). Reads
/// the chat's digest when it is set, else its messages (as do the ordering, the ids and the summary).
std::string preview(const ArchiveChat& chat, const TranscriptStyle& style);

/// One CHATS entry of a chat under its unique archive id (which replaces the chat's own `id`), as a tree:
/// the value the chat list file holds for it. Total.
nlohmann::json summaryDictionary(const ArchiveChat& chat, std::string_view archiveID,
                                 const TranscriptStyle& style);

/// One message object of a chat file, as a tree: the value the file holds for it. Total.
nlohmann::json dictionary(const ArchiveMessage& message);

/// Timestamp rounded to whole seconds, halves away from zero; absent when not finite or out of the
/// signed 64-bit range.
std::optional<std::int64_t> roundedSeconds(double timestamp);

/// Writes the whole archive under the export root `destination`. The viewer folder is brought up to date in
/// place: a file is written (atomically) only where its bytes change, and every other entry of the viewer
/// and data folders is removed, so the tree is the one that writing into an empty root gives. The
/// caller's list is not changed. Throws the first file-system error or ChatArchiveJSON error unchanged;
/// what was written or removed before it stays.
void write(const std::filesystem::path& destination, const std::vector<ArchiveChat>& chats,
           const TranscriptStyle& style);

/// The messages of chats[index] as views, for that chat's file; called once per chat in archive order.
using MessageViews = std::function<std::span<const MessageView>(std::size_t index)>;

/// As `write`, for chats whose `messages` are empty and whose `digest` is set; each chat's messages come
/// from `viewsOf`. Writes byte for byte what `write` writes when the chats hold the messages the views
/// stand for (`message`). `callerFiles` names files of the viewer folder that the caller writes itself
/// after the archive: they are left in place. Also throws what `viewsOf` throws, unchanged.
void write(const std::filesystem::path& destination, const std::vector<ArchiveChat>& chats,
           const TranscriptStyle& style, const MessageViews& viewsOf,
           std::span<const std::string_view> callerFiles = {});

} // namespace corvale::ChatArchiveWriter
