#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Chats/FileNaming.hpp"
#include "Export/DestinationIndex.hpp"
#include "Export/FolderManifest.hpp"

namespace corvale {

struct ChatStorageSnapshot;

/// Which folder of the content root each chat of an export writes into, so that a chat lands in the same
/// folder export after export: the folder remembered in the manifest, an existing folder that already
/// holds this export's file names, a folder named after one of the chat's former names, or a new folder
/// named after its title. Also the two rules of the export tree that say what a chat folder is. The same
/// inputs give the same folders on every run; nothing here fails.
namespace FolderAllocator {

/// {"_viewer", "avatars", "messages"}: a name is reserved when its lower case is one of them.
const std::set<std::string>& reservedFolderNames();
/// Whether the name's lower case is a reserved name.
bool isReservedFolderName(std::string_view name);
/// Whether a folder name read from outside (a manifest, an archive) can name a chat folder: one path
/// component (not empty, ".", "..", no "/", "\" or NUL), not hidden, not reserved, valid UTF-8, at most
/// 255 bytes.
bool isSafeFolderName(std::string_view name);

/// The chat folders of a content root in listing order: directories whose names are valid UTF-8, do not
/// begin with "." and are not reserved. Empty when the folder cannot be listed.
std::vector<std::string> existingChatFolders(const std::filesystem::path& at);

/// Existing chat folder (name on disk) to the names of its files.
using ExistingFolders = std::map<std::string, std::set<std::string>>;
/// Owner identifier to the file names this export gives its media, repeats kept.
using ExportFileNames = std::unordered_map<std::string, std::vector<std::string>>;
using DesiredNameFunction = std::function<std::string(const std::string& jid)>;
using HistoricalNamesFunction = std::function<std::vector<std::string>(const std::string& jid)>;
/// Whether a chat may take over an existing folder; every folder is accepted when empty.
using AdoptionTest = std::function<bool(const std::string& jid, const std::string& folder)>;

/// The folders of one export: `assign` over the owners with the persisted folders expanded to their
/// aliases, the index's media names, the chats' titles and former names and `isAdoptableFolder`; then
/// each owner's aliases without a folder of their own get the owner's folder (owners and aliases in
/// sorted order). Manifest entries of chats outside this export (neither an owner nor an alias of one)
/// are carried over while their folder is indexed and no chat of this export got it; their folders are
/// not handed to other chats by former names or titles. Folders that exist are spelled as on disk; the
/// names of the content root's other entries (`DestinationIndex::otherEntryKeys`) are never given. New
/// folders are named in `form`: under the portable form also a remembered folder that does not exist.
FolderManifest::Folders allocate(const std::filesystem::path& destination,
                                 const std::vector<std::string>& jids, const ChatStorageSnapshot& snapshot,
                                 const ExportFileNames& exportFileNames,
                                 const FolderManifest::Folders& persisted,
                                 const DestinationIndex& destinationIndex,
                                 FileNaming::NameForm form = FileNaming::NameForm::asGiven);

/// One folder for every non-empty identifier, no two with the same name key and none reserved, in passes
/// over the identifiers in sorted order: persisted folders that exist; folders winning the most file-name
/// votes (ties to the first name in sorted order); persisted folders that do not exist; existing folders
/// named after a historical name or its variants "-2" to "-16"; a new unique variant of the desired name.
/// `keptFolders` are folders kept for chats outside this export: the last two passes never give them.
/// No folder is given the name of an entry of `takenNames` (other entries than folders where they go).
FolderManifest::Folders assign(const std::vector<std::string>& jids, const FolderManifest::Folders& persisted,
                               const ExistingFolders& existing, const ExportFileNames& exportFileNames,
                               const DesiredNameFunction& desiredName,
                               const HistoricalNamesFunction& historicalNames,
                               const AdoptionTest& canAdopt = {},
                               const std::vector<std::string>& keptFolders = {},
                               const std::vector<std::string>& takenNames = {});

/// The persisted folders plus, for each identifier (in list order) without an entry, the persisted
/// folder of its first alias whose folder `isAdoptableFolder` accepts for it.
FolderManifest::Folders expandPersisted(const FolderManifest::Folders& persisted,
                                        const std::vector<std::string>& jids,
                                        const ChatStorageSnapshot& snapshot);

/// The names a chat's folder may have had, distinct, each trimmed and followed by its clean folder form:
/// partner name, aliases, the identifier, its formatted phone number (also with no-break spaces), title.
std::vector<std::string> historicalNames(std::string_view jid, const ChatStorageSnapshot& snapshot);

/// A folder named after a chat identifier (its lower case holds "@lid", "@s.whatsapp.net" or "@g.us") is
/// adoptable only by the identifier with its name key; any other folder by every chat.
bool isAdoptableFolder(std::string_view folder, std::string_view forJID);

/// Whether older versions may have named the folder: after a chat identifier, or only a phone number.
bool isLegacyFolderName(std::string_view folder);

} // namespace FolderAllocator
} // namespace corvale
