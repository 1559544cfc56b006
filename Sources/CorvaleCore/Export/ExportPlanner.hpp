#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Export/DestinationIndex.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/MediaKind.hpp"
#include "Support/Date.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

struct ChatStorageSnapshot;

/// Decides, file by file, what an export does with each selected media file: leave it because the same
/// file (same name key, same size) is already in the chat's folder, move it from a folder that an older
/// export made for the same chat, or copy it under a name that collides with nothing. Nothing here fails.
namespace ExportPlanner {

/// One selected media file of the export.
struct Request {
    /// The stored file inside the backup folder.
    std::filesystem::path source;
    /// The media file's path in the backup ("Message/Media/...").
    std::string relativePath;
    /// The file name the export gives it.
    std::string desiredName;
    /// The identifier of the chat that owns it.
    std::string chatJID;
    MediaKind kind = MediaKind::documents;
    /// The file's size once decrypted.
    std::int64_t sourceSize = 0;
    /// The date of its message.
    std::optional<Date> date;
    /// The file's wrapped key in an encrypted backup.
    std::optional<std::vector<std::uint8_t>> encryptionKey;
    /// The plaintext size the backup's file index records for the file; absent when it records none, so
    /// that a decryption knows it must check and strip the padding itself.
    std::optional<std::int64_t> plaintextSize;
    /// A file of a kind this export does not copy: it is only linked, when its chat folder already holds
    /// it, and never copied, moved or counted.
    bool linkOnly = false;

    friend bool operator==(const Request& a, const Request& b) {
        return a.source == b.source && Text::same(a.relativePath, b.relativePath) &&
               Text::same(a.desiredName, b.desiredName) && Text::same(a.chatJID, b.chatJID) &&
               a.kind == b.kind && a.sourceSize == b.sourceSize && a.date == b.date &&
               a.encryptionKey == b.encryptionKey && a.plaintextSize == b.plaintextSize &&
               a.linkOnly == b.linkOnly;
    }
};

/// What the copy step does for one request.
struct PlannedCopy {
    /// The request's source, or a file of a leftover folder (then the copy is a move).
    std::filesystem::path source;
    /// `<content root>/<chat folder>/<exportedName>`.
    std::filesystem::path dest;
    std::optional<Date> date;
    std::string relativePath;
    /// The file's name in the chat folder.
    std::string exportedName;
    std::string chatJID;
    MediaKind kind = MediaKind::documents;
    std::int64_t sourceSize = 0;
    /// The same file is already in the chat folder under `exportedName`: nothing to copy.
    bool alreadyPresent = false;
    /// The request's key; none for a move (the leftover file is already plain).
    std::optional<std::vector<std::uint8_t>> encryptionKey;
    /// The request's recorded plaintext size; none for a move.
    std::optional<std::int64_t> plaintextSize;
    /// `source` is a file of a leftover folder in the content root, which the copy step moves to `dest`.
    /// Only the plan says so: nothing else ever makes a copy a move.
    bool movedFromLeftover = false;
    /// The request was link-only: nothing is copied. When `alreadyPresent` is false the folder does not
    /// hold the file, and `exportedName` and `dest` are empty.
    bool linkOnly = false;

    friend bool operator==(const PlannedCopy& a, const PlannedCopy& b) {
        return a.source == b.source && a.dest == b.dest && a.date == b.date &&
               Text::same(a.relativePath, b.relativePath) && Text::same(a.exportedName, b.exportedName) &&
               Text::same(a.chatJID, b.chatJID) && a.kind == b.kind && a.sourceSize == b.sourceSize &&
               a.alreadyPresent == b.alreadyPresent && a.encryptionKey == b.encryptionKey &&
               a.plaintextSize == b.plaintextSize && a.movedFromLeftover == b.movedFromLeftover &&
               a.linkOnly == b.linkOnly;
    }
};

/// The chat folder of an identifier, as the export run settles it.
using FolderNameFunction = std::function<std::string(const std::string& jid)>;
/// Owner identifier to the chat identifiers read from its media paths.
using PathJIDsByOwner = std::unordered_map<std::string, std::unordered_set<std::string>>;
/// Owner identifier to its leftover folders (names on disk), in the order they are searched.
using LeftoversByOwner = std::unordered_map<std::string, std::vector<std::string>>;

/// Per owner, the existing folders that belong to the same chat but are not its current folder
/// (`folderName(owner)`), where an older export may have left its files: first the owner's own earlier
/// folders (its persisted folder, its clean identifier, its identifier), even when another owner of this
/// export now writes there (`plan` leaves that owner's files alone); then the allocated folder, the persisted
/// folder, the clean folder name and the identifier itself of each path identifier (in sorted order) and of
/// each alias. Each folder once, by key, only when indexed; owners without leftovers are absent.
LeftoversByOwner leftoverFoldersByOwner(const std::vector<std::string>& owners,
                                        const PathJIDsByOwner& pathJIDsByOwner,
                                        const FolderManifest::Folders& folderNames,
                                        const FolderManifest::Folders& persisted,
                                        const ChatStorageSnapshot& snapshot,
                                        const FolderNameFunction& folderName, const DestinationIndex& index);

/// One planned copy per request, in request order, into `destination/<folderForJID(chatJID)>`: already
/// present when a same-size entry of the desired name (or its "-2" to "-64" variant) not yet claimed by
/// this plan is in the folder; else, once every request has had that chance, already present when the
/// folder holds a same-size entry not yet claimed whose name differs from one of those only in its date
/// stamp by at most 26 hours (an earlier export in another time zone), the nearest stamp first; else
/// (link-only requests stop here) moved from the first leftover folder of the owner holding such an entry
/// that no request of this plan found present there (the entry is removed from the index); else a new copy.
/// Moves and new copies take the first free variant of the desired name in the folder. Adds nothing to the
/// index.
std::vector<PlannedCopy> plan(const std::vector<Request>& requests, const std::filesystem::path& destination,
                              const FolderNameFunction& folderForJID,
                              const LeftoversByOwner& leftoversByOwner, DestinationIndex& index);

} // namespace ExportPlanner
} // namespace corvale
