#include "Export/ExportLayout.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "Archive/ChatArchiveJSON.hpp"
#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Export/FolderAllocator.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"

namespace corvale::ExportLayout {

namespace fs = std::filesystem;

namespace {

// Every entry name, hidden ones included, in listing order; empty when the folder cannot be listed.
std::vector<std::string> directoryNames(const fs::path& folder) {
    std::vector<std::string> names;
    try {
        for (const fs::path& entry : FileSystem::listFolder(folder))
            names.push_back(entry.filename().string());
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A directory itself, not a link to one: merging walks into real folders only, so a link is moved or
// left like a file and never has its target's contents moved out from under it.
bool isRealDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

fs::path standardized(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    return absolute.lexically_normal();
}

// The identities of the folders on the way from `path`, its links resolved, up to the root, `path`'s
// own first (those that exist).
std::vector<FileSystem::FileIdentity> identitiesUpFrom(const fs::path& path) {
    std::error_code ec;
    fs::path at = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        at = standardized(path);
    std::vector<FileSystem::FileIdentity> identities;
    for (;;) {
        if (const auto identity = FileSystem::identityOf(at))
            identities.push_back(*identity);
        if (!at.has_relative_path())
            return identities;
        at = at.parent_path();
    }
}

// Whether `path` is the folder `folder` or lies in it, by device and inode: whatever either is called, a
// second spelling, a link or a second mount of the folder is found.
bool liesWithin(const fs::path& path, const FileSystem::FileIdentity& folder) {
    const std::vector<FileSystem::FileIdentity> around = identitiesUpFrom(path);
    return std::find(around.begin(), around.end(), folder) != around.end();
}

// An earlier export left these directly in the root; without them the root's folders are the user's.
bool holdsExportMarks(const fs::path& root) {
    return entryExists(root / manifestFileName) || isDirectory(root / viewerFolderName);
}

// "messages" is the current content root when the archive writer built its viewer there, a manifest
// was saved there (an export with transcripts off, or one cancelled after allocating folders), or
// "messages" was only just created: it holds nothing, or nothing but what an export killed while it saved
// its first manifest left half-written.
bool isCurrentContentRoot(const fs::path& messages) {
    if (entryExists(messages / viewerFolderName) || entryExists(messages / manifestFileName))
        return true;
    std::error_code ec;
    for (fs::directory_iterator it(messages, ec), end; !ec && it != end; it.increment(ec))
        if (!FileSystem::isTemporaryName(it->path().filename().string()))
            return false;
    return !ec;
}

// The name the old "messages" chat folder got, when it had to make room for the content root.
std::optional<std::string> evictConflictingMessagesFolder(const fs::path& root, bool rootHoldsMarks) {
    const fs::path messages = root / contentRootName;
    if (!isDirectory(messages) || isCurrentContentRoot(messages))
        return std::nullopt;
    if (!rootHoldsMarks)
        throw CorvaleError::destinationNotWritable(messages.string());
    FileNaming::UsedKeys taken;
    for (const std::string& name : directoryNames(root))
        taken.insert(name);
    taken.insert(contentRootName);
    const std::string newName = FileNaming::uniquify("Messages", taken);
    if (FileNaming::namesMatch(newName, contentRootName))
        return std::nullopt;
    fs::rename(messages, root / newName);
    return newName;
}

bool isNamedAfterChatIdentifier(std::string_view name) {
    const std::string lower = Text::lower(name);
    return lower.find("@lid") != std::string::npos ||
           lower.find("@" + std::string(NameResolver::userDomain)) != std::string::npos ||
           lower.find("@" + std::string(NameResolver::groupDomain)) != std::string::npos;
}

// Keys of the folders that the older export's own records name as its chat folders.
std::unordered_set<std::string> legacyChatFolderKeys(const fs::path& root) {
    std::unordered_set<std::string> keys;
    for (const fs::path& file : {root / manifestFileName, root / viewerFolderName / manifestCopyName})
        if (const auto folders = FolderManifest::loadFile(file))
            for (const auto& [jid, folder] : *folders)
                keys.insert(FileNaming::normalizedKey(folder));
    try {
        const std::string text = FileSystem::readFile(root / viewerFolderName / "data" / "chats.js");
        const nlohmann::json chats = ChatArchiveJSON::parseAssignment(text, "CHATS");
        if (chats.is_array())
            for (const nlohmann::json& chat : chats) {
                if (!chat.is_object())
                    continue;
                const auto folder = chat.find("folder");
                if (folder != chat.end() && folder->is_string() &&
                    FolderAllocator::isSafeFolderName(folder->get_ref<const std::string&>()))
                    keys.insert(FileNaming::normalizedKey(folder->get_ref<const std::string&>()));
            }
    } catch (const std::exception&) {
        // No archive, or one that cannot be read: the manifest and the names alone decide.
    }
    return keys;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// An older archive's start page loads its viewer from "_viewer/" next to it; after the move it must look
// inside the content root, and its data must resolve media paths there too. The next archive write
// replaces the page anyway, so this only matters when the run writes no archive.
void pointStartPageIntoContentRoot(const fs::path& root) {
    try {
        const fs::path page = root / indexFileName;
        if (!entryExists(page))
            return;
        std::string text = FileSystem::readFile(page);
        const std::string prefix = std::string(contentRootName) + "/";
        if (text.find(prefix + std::string(viewerFolderName) + "/") != std::string::npos)
            return;
        const std::string viewer = std::string(viewerFolderName) + "/";
        const std::size_t before = text.size();
        replaceAll(text, "\"" + viewer, "\"" + prefix + viewer);
        replaceAll(text, "'" + viewer, "'" + prefix + viewer);
        if (text.size() == before)
            return;
        const std::size_t script = text.find("<script");
        if (script != std::string::npos)
            text.insert(script, "<script>window.ARCHIVE_BASE = \"" + prefix + "\";</script>\n  ");
        FileSystem::writeFileAtomically(page, text);
    } catch (const std::exception&) {
        // The page is a convenience; the content is already in place.
    }
}

void migrateLegacyItems(const fs::path& root, const fs::path& contentRoot,
                        const std::optional<std::string>& evictedName) {
    std::unordered_set<std::string> chatFolderKeys = legacyChatFolderKeys(root);
    if (evictedName)
        chatFolderKeys.insert(FileNaming::normalizedKey(*evictedName));
    bool movedViewer = false;
    for (const std::string& name : directoryNames(root)) {
        if (!Text::isValidUTF8(name))
            continue;
        const std::string lower = Text::lower(name);
        if (lower == contentRootName || name == indexFileName)
            continue;
        if (name.front() == '.' && name != manifestFileName)
            continue;
        const fs::path source = root / name;
        if (!entryExists(source))
            continue;
        if (isDirectory(source)) {
            const bool ownFolder = lower == viewerFolderName || lower == avatarsFolderName;
            const bool chatFolder = !FolderAllocator::isReservedFolderName(name) && name.front() != '.' &&
                                    (chatFolderKeys.count(FileNaming::normalizedKey(name)) != 0 ||
                                     isNamedAfterChatIdentifier(name));
            if (!ownFolder && !chatFolder)
                continue;
            mergeMove(source, contentRoot / name);
            movedViewer = movedViewer || lower == viewerFolderName;
        } else if (name == manifestFileName) {
            mergeMove(source, contentRoot / name);
        }
    }
    if (movedViewer)
        pointStartPageIntoContentRoot(root);
}

} // namespace

void checkOutsideBackup(const fs::path& destination, const fs::path& backupAt) {
    const std::optional<FileSystem::FileIdentity> backup = FileSystem::identityOf(backupAt);
    if (!backup)
        return;
    // The backup folder and every folder it lies in: what a folder must not be, lest it hold the backup.
    const std::vector<FileSystem::FileIdentity> aroundBackup = identitiesUpFrom(backupAt);
    const auto liesIn = [&](const fs::path& path) {
        if (liesWithin(path, *backup))
            throw FailureMessages::ioFailure(FailureMessages::Id::destinationInBackup,
                                             {path.string(), backupAt.string()});
    };
    const auto holds = [&](const fs::path& path) {
        const std::optional<FileSystem::FileIdentity> folder = FileSystem::identityOf(path);
        if (folder && std::find(aroundBackup.begin(), aroundBackup.end(), *folder) != aroundBackup.end())
            throw FailureMessages::ioFailure(FailureMessages::Id::destinationHoldsBackup,
                                             {backupAt.string(), path.string()});
    };
    liesIn(destination);
    const fs::path contentRoot = destination / contentRootName;
    liesIn(contentRoot);
    holds(contentRoot);
    if (entryExists(destination / indexFileName))
        liesIn(destination / indexFileName);
    // The folders an export writes to in the content root. One that is no link lies in the backup only
    // by being it (a mount of it), as the content root does not; a link may lead anywhere.
    for (const std::string& name : directoryNames(contentRoot)) {
        const fs::path folder = contentRoot / name;
        if (name.front() == '.' || !isDirectory(folder))
            continue;
        if (isRealDirectory(folder)) {
            if (FileSystem::identityOf(folder) == backup)
                liesIn(folder);
        } else {
            liesIn(folder);
        }
        holds(folder);
    }
}

fs::path exportRootFor(const fs::path& chosen) {
    const fs::path folder = chosen.has_filename() ? chosen : chosen.parent_path();
    if (folder.filename() != contentRootName || !folder.has_parent_path() ||
        entryExists(folder / indexFileName))
        return chosen;
    if (entryExists(folder / manifestFileName) || isDirectory(folder / viewerFolderName))
        return folder.parent_path();
    return chosen;
}

FileSystem::Descriptor lockContentRoot(const fs::path& contentRoot) {
    std::optional<FileSystem::Descriptor> lock = FileSystem::tryLockFolder(contentRoot);
    if (!lock)
        throw FailureMessages::ioFailure(FailureMessages::Id::contentRootLocked, {contentRoot.string()});
    return std::move(*lock);
}

void removeUnfinishedWrites(const fs::path& destination, const fs::path& contentRoot) {
    FileSystem::removeTemporaryFiles(destination);
    FileSystem::removeTemporaryFiles(contentRoot);
    for (const std::string& name : directoryNames(contentRoot))
        if (name.front() != '.' && isDirectory(contentRoot / name))
            FileSystem::removeTemporaryFiles(contentRoot / name);
    FileSystem::removeTemporaryFiles(contentRoot / viewerFolderName / "data");
}

fs::path prepare(const fs::path& destination, const std::optional<fs::path>& backupAt) {
    if (backupAt)
        checkOutsideBackup(destination, *backupAt);
    fs::create_directories(destination);
    const bool marks = holdsExportMarks(destination);
    const std::optional<std::string> evicted = evictConflictingMessagesFolder(destination, marks);
    const fs::path contentRoot = destination / contentRootName;
    fs::create_directories(contentRoot);
    if (marks)
        migrateLegacyItems(destination, contentRoot, evicted);
    // The older layout's folders now lie in the content root, links among them.
    if (backupAt)
        checkOutsideBackup(destination, *backupAt);
    return contentRoot;
}

FileNaming::NameForm nameForm(const fs::path& folder) {
    const std::string stem = FileSystem::makeTemporaryName();
    const std::string probe = FileSystem::probeName(stem);
    std::error_code ec;
    fs::create_directory(folder / probe, ec);
    if (!ec) {
        // A volume may take the name and keep another one (without its trailing dot): only the exact name
        // counts. Whatever it kept begins with the probe's random part, which no other entry has.
        bool exact = false;
        for (const std::string& name : directoryNames(folder)) {
            if (!name.starts_with(stem))
                continue;
            exact = exact || name == probe;
            fs::remove(folder / name, ec);
        }
        fs::remove(folder / probe, ec); // also where the folder cannot be listed
        return exact ? FileNaming::NameForm::asGiven : FileNaming::NameForm::portable;
    }
    // Refused: by its name only when a plain name is taken.
    const fs::path plain = folder / FileSystem::makeTemporaryName();
    if (!fs::create_directory(plain, ec) || ec)
        return FileNaming::NameForm::asGiven;
    fs::remove(plain, ec);
    return FileNaming::NameForm::portable;
}

bool looksLikeContentRoot(const fs::path& folder) {
    for (const std::string& name : directoryNames(folder)) {
        const std::string lower = Text::lower(name);
        if (lower == viewerFolderName || lower == avatarsFolderName || name == manifestFileName)
            return true;
    }
    return !FolderAllocator::existingChatFolders(folder).empty();
}

fs::path resolveContentRoot(const fs::path& destination) {
    if (looksLikeContentRoot(destination))
        return destination;
    const fs::path messages = destination / contentRootName;
    if (isDirectory(messages))
        return messages;
    return destination;
}

fs::path viewerDataDirectory(const fs::path& near) {
    const fs::path candidates[] = {
        near / viewerFolderName / "data",
        near / contentRootName / viewerFolderName / "data",
        resolveContentRoot(near) / viewerFolderName / "data",
    };
    for (const fs::path& candidate : candidates)
        if (entryExists(candidate / "chats.js"))
            return candidate;
    return candidates[0];
}

void mergeMove(const fs::path& from, const fs::path& to) {
    if (!entryExists(from))
        return;
    if (standardized(from) == standardized(to))
        return;
    if (!entryExists(to)) {
        if (to.has_parent_path())
            fs::create_directories(to.parent_path());
        fs::rename(from, to);
        return;
    }
    if (!isRealDirectory(from) || !isRealDirectory(to))
        return;
    for (const std::string& child : directoryNames(from))
        mergeMove(from / child, to / child);
    std::error_code ec;
    if (directoryNames(from).empty())
        fs::remove(from, ec);
}

} // namespace corvale::ExportLayout
