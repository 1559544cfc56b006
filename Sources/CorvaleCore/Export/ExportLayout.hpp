#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Chats/FileNaming.hpp"
#include "Support/FileSystem.hpp"

/// The folder tree an export writes into the user's destination, and its preparation before each
/// export. The destination is the export root; everything but the Chat Archive's start page lives in
/// its content root "messages". All operations are synchronous and keep no state.
namespace corvale::ExportLayout {

/// Name of the content root inside the export root (exactly this, lower case).
inline constexpr std::string_view contentRootName = "messages";
/// The archive viewer's folder in the content root.
inline constexpr std::string_view viewerFolderName = "_viewer";
/// The profile pictures' folder in the content root.
inline constexpr std::string_view avatarsFolderName = "avatars";
/// The folder manifest in the content root, and its copy in the viewer folder.
inline constexpr std::string_view manifestFileName = ".corvale-manifest.json";
inline constexpr std::string_view manifestCopyName = "folders.json";
/// The Chat Archive's start page in the export root.
inline constexpr std::string_view indexFileName = "index.html";

/// Throws CorvaleError::ioFailure, saying why and naming both folders, when something an export into
/// `destination` writes is the backup folder or lies in it (the destination, its content root "messages",
/// its "index.html", a folder in the content root: a chat folder, "avatars", "_viewer"), or holds it (the
/// content root and its folders; a destination that holds the backup elsewhere than in "messages" is
/// fine). Folders are compared by device and inode, with links followed, so a second spelling or a link of
/// the backup folder is found too. Reads nothing else and changes nothing.
void checkOutsideBackup(const std::filesystem::path& destination, const std::filesystem::path& backupAt);

/// The export root of an export into `chosen`: its parent when `chosen` is itself a content root (named
/// "messages", holding a folder manifest or a "_viewer" folder, and no "index.html"), so that a new export
/// never nests inside an earlier one; else `chosen`.
std::filesystem::path exportRootFor(const std::filesystem::path& chosen);

/// Takes the content root's lock for one export; it is held until the descriptor goes. Throws
/// CorvaleError::ioFailure (naming the folder) while another export holds it, and the file system's error
/// when the folder cannot be opened.
FileSystem::Descriptor lockContentRoot(const std::filesystem::path& contentRoot);

/// Removes what writes cut off by a kill left in the folders an export writes to: every entry whose name
/// FileSystem::isTemporaryName recognises in the export root, its content root, each folder in the content
/// root (the chat folders, "avatars", "_viewer") and "_viewer/data". Nothing else; ignores every error.
void removeUnfinishedWrites(const std::filesystem::path& destination,
                            const std::filesystem::path& contentRoot);

/// Makes the export root ready and returns its content root `<destination>/messages`: creates the root,
/// moves away an old chat folder that is called "messages", creates "messages" and moves the items of an
/// older flat layout into it. Only a root holding an earlier export's marks (a ".corvale-manifest.json"
/// or a "_viewer" directly in it) is changed beyond creating "messages"; everything else of the root
/// stays where it is. With `backupAt`, `checkOutsideBackup` before anything is made and again once the
/// older layout's folders are in the content root. Throws CorvaleError::
/// destinationNotWritable for a "messages" folder that belongs to the user (it names that folder), and
/// the file system's errors unchanged; what was moved before a failure stays moved.
std::filesystem::path prepare(const std::filesystem::path& destination,
                              const std::optional<std::filesystem::path>& backupAt = std::nullopt);

/// The form of the names an export writes into the folder: portable when its volume refuses (or changes)
/// a name that holds `" * < > ? |` and ends in a blank and a dot, though it takes a plain new entry; as given
/// otherwise, also when nothing at all can be made there. Tried once with one empty folder of a temporary
/// name (`FileSystem::probeName`), which it removes again. Never throws.
FileNaming::NameForm nameForm(const std::filesystem::path& folder);

/// The content root of a folder that is either an export root or a content root: the folder itself when
/// it looks like a content root, else its "messages" directory when there is one, else the folder.
std::filesystem::path resolveContentRoot(const std::filesystem::path& destination);

/// Whether the folder holds an entry "_viewer" or "avatars" (any letter case, file or folder), a
/// ".corvale-manifest.json", or at least one chat folder. False for a folder that cannot be listed.
bool looksLikeContentRoot(const std::filesystem::path& folder);

/// The archive data folder (the one holding "chats.js") near a folder: the first of `near/_viewer/data`,
/// `near/messages/_viewer/data` and `<content root of near>/_viewer/data` that holds "chats.js", else
/// `near/_viewer/data`.
std::filesystem::path viewerDataDirectory(const std::filesystem::path& near);

/// Moves `from` to `to`, merging folders: a missing target is created by the move; two folders merge
/// child by child; a file never replaces anything and is never replaced (it stays at `from`). An emptied
/// source folder is removed. Does nothing for a missing source or the same path. Throws the file system's
/// error of a failed move or folder creation.
void mergeMove(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace corvale::ExportLayout
