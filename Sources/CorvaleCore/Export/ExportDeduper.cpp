#include "Export/ExportDeduper.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unicode/locid.h>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveJSON.hpp"
#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderAllocator.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"

namespace corvale::ExportDeduper {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view transcriptHTML = "_transcript.html";
constexpr std::string_view transcriptText = "_transcript.txt";
constexpr std::string_view finderMetadata = ".DS_Store";
constexpr std::string_view chatListFile = "chats.js";

bool isTranscript(std::string_view name) { return name == transcriptHTML || name == transcriptText; }

/// Entries the pass never touches: names that are not UTF-8 (their keys would not tell them apart) and
/// the export's own files being written.
bool isUntouchable(std::string_view name) {
    return !Text::isValidUTF8(name) || FileSystem::isTemporaryName(name);
}

/// One entry of a chat folder. `size` is that of a regular file; -1 for anything else (a folder, a link)
/// and when it cannot be read, so such an entry is never taken for a copy of another.
struct Entry {
    std::string name;
    std::string key;
    std::int64_t size = -1;
};

struct IndexedFolder {
    std::string name;
    std::string key;
    bool legacy = false;
    std::vector<Entry> entries;
};

std::int64_t regularFileSize(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec))
        return -1;
    const std::uintmax_t size = entry.file_size(ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

std::int64_t regularFileSize(const fs::path& path) {
    std::error_code ec;
    const fs::directory_entry entry(path, ec);
    return ec ? -1 : regularFileSize(entry);
}

/// The chat folders in listing order with the entries that count (transcripts, Finder metadata and
/// untouchable names left out); a folder that cannot be listed has no entries.
std::vector<IndexedFolder> indexFiles(const fs::path& contentRoot, const std::vector<std::string>& folders) {
    std::vector<IndexedFolder> index;
    index.reserve(folders.size());
    for (const std::string& name : folders) {
        IndexedFolder folder{
            name, FileNaming::normalizedKey(name), FolderAllocator::isLegacyFolderName(name), {}};
        std::error_code ec;
        for (fs::directory_iterator it(contentRoot / name, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entryName = it->path().filename().string();
            if (isTranscript(entryName) || entryName == finderMetadata || isUntouchable(entryName))
                continue;
            std::string key = FileNaming::normalizedKey(entryName);
            folder.entries.push_back({std::move(entryName), std::move(key), regularFileSize(*it)});
        }
        index.push_back(std::move(folder));
    }
    return index;
}

/// From file key to the folders holding a file of that key, with its size (the first listed entry of a
/// folder with that key stands for it). Built once, so that the overlaps of one folder with all others
/// cost one look-up per entry instead of a pass over every folder. The keys point into the folders, which
/// must outlive the index; the holders of a key are chained through one array, as most keys have one.
class OverlapIndex {
public:
    explicit OverlapIndex(const std::vector<IndexedFolder>& folders) : counts_(folders.size(), 0) {
        std::size_t entries = 0;
        for (const IndexedFolder& folder : folders)
            entries += folder.entries.size();
        heads_.reserve(entries);
        slots_.reserve(entries);
        for (std::size_t f = 0; f < folders.size(); ++f) {
            for (const Entry& entry : folders[f].entries) {
                if (entry.size < 0)
                    continue;
                const auto [head, added] = heads_.try_emplace(entry.key, noSlot);
                if (!added && slots_[head->second].folder == f)
                    continue; // folders are added in order, so the newest holder is this folder's
                slots_.push_back({f, entry.size, head->second});
                head->second = slots_.size() - 1;
            }
        }
    }

    /// For every folder sharing at least one file with `entries`: its index and the number of `entries`
    /// whose key it holds with the same size. In folder order.
    std::vector<std::pair<std::size_t, std::int64_t>> overlaps(const std::vector<Entry>& entries) {
        std::vector<std::size_t> touched;
        for (const Entry& entry : entries) {
            if (entry.size < 0)
                continue;
            const auto found = heads_.find(entry.key);
            if (found == heads_.end())
                continue;
            for (std::size_t slot = found->second; slot != noSlot; slot = slots_[slot].next)
                if (slots_[slot].size == entry.size && counts_[slots_[slot].folder]++ == 0)
                    touched.push_back(slots_[slot].folder);
        }
        std::sort(touched.begin(), touched.end());
        std::vector<std::pair<std::size_t, std::int64_t>> result;
        result.reserve(touched.size());
        for (const std::size_t folder : touched) {
            result.emplace_back(folder, counts_[folder]);
            counts_[folder] = 0;
        }
        return result;
    }

private:
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);
    struct Slot {
        std::size_t folder;
        std::int64_t size;
        std::size_t next;
    };
    std::unordered_map<std::string_view, std::size_t> heads_;
    std::vector<Slot> slots_;
    std::vector<std::int64_t> counts_;
};

struct PairStats {
    std::int64_t duplicates = 0;
    std::int64_t uniques = 0;
    std::int64_t bytes = 0;
};

PairStats pairStats(const std::vector<Entry>& canonical, const std::vector<Entry>& duplicate) {
    std::unordered_map<std::string_view, std::int64_t> sizes;
    for (const Entry& entry : canonical)
        if (entry.size >= 0)
            sizes.try_emplace(entry.key, entry.size);
    PairStats stats;
    for (const Entry& entry : duplicate) {
        const auto found = sizes.find(entry.key);
        if (entry.size >= 0 && found != sizes.end() && found->second == entry.size) {
            ++stats.duplicates;
            stats.bytes += entry.size;
        } else {
            ++stats.uniques;
        }
    }
    return stats;
}

/// The folder name itself when it is named after a chat identifier (a phone-number name gives none).
std::optional<std::string> jidIfLegacyFolder(const std::string& name) {
    const std::string lower = Text::lower(name);
    for (const std::string_view domain :
         {NameResolver::userDomain, NameResolver::linkedIdentityDomain, NameResolver::groupDomain})
        if (lower.find("@" + std::string(domain)) != std::string::npos)
            return name;
    return std::nullopt;
}

struct ArchiveChatRef {
    std::string jid;
    std::string folder;
    std::string file;
};

std::string textMember(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/// The chats of the archive's chat list that name a folder, in the archive's order; empty without a chat
/// list. Throws the file system's and the archive format's errors.
std::vector<ArchiveChatRef> loadArchiveChats(const fs::path& contentRoot) {
    const fs::path file = ExportLayout::viewerDataDirectory(contentRoot) / chatListFile;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return {};
    const json chats = ChatArchiveJSON::parseAssignment(FileSystem::readFile(file), "CHATS");
    std::vector<ArchiveChatRef> refs;
    if (!chats.is_array())
        return refs;
    for (const json& chat : chats) {
        if (!chat.is_object())
            return {};
        std::string folder = textMember(chat, "folder");
        if (!folder.empty())
            refs.push_back({textMember(chat, "jid"), std::move(folder), textMember(chat, "file")});
    }
    return refs;
}

std::vector<ArchiveChatRef> loadArchiveChatsOrNone(const fs::path& contentRoot) {
    try {
        return loadArchiveChats(contentRoot);
    } catch (...) {
        return {};
    }
}

struct Found {
    std::vector<DedupePair> pairs;
    std::int64_t skippedAmbiguous = 0;
};

Found passOne(const std::vector<IndexedFolder>& folders, OverlapIndex& overlaps,
              const std::vector<ArchiveChatRef>& chats) {
    std::unordered_map<std::string_view, std::size_t> byName, byKey;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        byName.try_emplace(folders[f].name, f);
        byKey.try_emplace(folders[f].key, f);
    }
    std::unordered_set<std::string> archivedKeys;
    for (const ArchiveChatRef& chat : chats)
        archivedKeys.insert(FileNaming::normalizedKey(chat.folder));

    Found found;
    std::int64_t ambiguity = 0;
    std::unordered_set<std::string> canonicalUsed, duplicateUsed;
    for (const ArchiveChatRef& chat : chats) {
        const std::string chatKey = FileNaming::normalizedKey(chat.folder);
        auto own = byName.find(chat.folder);
        if (own == byName.end()) {
            own = byKey.find(chatKey);
            if (own == byKey.end())
                continue; // the chat's folder is not (or no longer) a chat folder
        }
        const IndexedFolder& chatFolder = folders[own->second];

        std::optional<std::size_t> best;
        std::int64_t bestCount = 0;
        for (const auto& [f, count] : overlaps.overlaps(chatFolder.entries)) {
            const IndexedFolder& candidate = folders[f];
            if (candidate.key == chatKey)
                continue;
            if (archivedKeys.count(candidate.key)) {
                ++ambiguity; // met once from each of the two archived chats
                continue;
            }
            if (canonicalUsed.count(candidate.key))
                continue;
            bool replaces = !best || count > bestCount;
            if (best && count == bestCount) {
                const IndexedFolder& current = folders[*best];
                replaces = candidate.legacy != current.legacy ? candidate.legacy
                                                              : Text::less(candidate.name, current.name);
            }
            if (replaces) {
                best = f;
                bestCount = count;
            }
        }
        if (!best || duplicateUsed.count(chatKey))
            continue;
        const IndexedFolder& canonical = folders[*best];
        const PairStats stats = pairStats(canonical.entries, chatFolder.entries);
        found.pairs.push_back(
            {canonical.name, chat.folder, chat.jid, stats.duplicates, stats.uniques, stats.bytes});
        canonicalUsed.insert(canonical.key);
        duplicateUsed.insert(chatKey);
    }
    found.skippedAmbiguous = ambiguity / 2;
    return found;
}

Found passTwo(const std::vector<IndexedFolder>& folders, OverlapIndex& overlaps) {
    std::vector<std::size_t> legacy, named;
    for (std::size_t f = 0; f < folders.size(); ++f)
        (folders[f].legacy ? legacy : named).push_back(f);
    const auto byName = [&](std::size_t a, std::size_t b) {
        return Text::less(folders[a].name, folders[b].name);
    };
    std::stable_sort(legacy.begin(), legacy.end(), byName);
    std::stable_sort(named.begin(), named.end(), byName);
    std::vector<std::size_t> namedRank(folders.size(), 0);
    for (std::size_t rank = 0; rank < named.size(); ++rank)
        namedRank[named[rank]] = rank;

    Found found;
    std::unordered_set<std::string> namedUsed;
    for (const std::size_t l : legacy) {
        std::optional<std::size_t> winner;
        std::int64_t winnerCount = 0;
        for (const auto& [f, count] : overlaps.overlaps(folders[l].entries)) {
            if (folders[f].legacy || namedUsed.count(folders[f].key))
                continue;
            if (!winner || count > winnerCount ||
                (count == winnerCount && namedRank[f] < namedRank[*winner])) {
                winner = f;
                winnerCount = count;
            }
        }
        if (!winner)
            continue;
        const IndexedFolder& canonical = folders[l];
        const IndexedFolder& duplicate = folders[*winner];
        const PairStats stats = pairStats(canonical.entries, duplicate.entries);
        found.pairs.push_back({canonical.name, duplicate.name, jidIfLegacyFolder(canonical.name),
                               stats.duplicates, stats.uniques, stats.bytes});
        namedUsed.insert(duplicate.key);
    }
    return found;
}

bool isExportContentRoot(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (Text::lower(name) == ExportLayout::viewerFolderName && it->is_directory(typeError))
            return true;
        if (name == ExportLayout::manifestFileName && it->is_regular_file(typeError))
            return true;
    }
    return false;
}

/// The content root that an export made: the destination itself, or its "messages" folder. A folder
/// that merely holds folders (a Desktop, a home folder) is never taken for one.
fs::path exportContentRoot(const fs::path& destination) {
    if (isExportContentRoot(destination))
        return destination;
    const fs::path messages = destination / ExportLayout::contentRootName;
    std::error_code ec;
    if (fs::is_directory(messages, ec) && isExportContentRoot(messages))
        return messages;
    throw CorvaleError::ioFailure("The folder \u201C" + destination.string() +
                                  "\u201D holds no export. Choose the folder an export was written to.");
}

// ---------------------------------------------------------------------------------------------------
// Applying

/// Moves an entry to a name that nothing holds yet; throws std::system_error (the entry stays where it
/// was) when the target exists or the move fails. Within one volume a rename is one step, so the entry
/// is always in one of its two places.
void moveWithoutReplacing(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // File systems without the flag answer EINVAL; fall back to testing first.
    if (const int error = errno; error != EINVAL)
        throw std::system_error(error, std::generic_category(),
                                "move " + from.string() + " to " + to.string());
#endif
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec)))
        throw std::system_error(EEXIST, std::generic_category(),
                                "move " + from.string() + " to " + to.string());
    fs::rename(from, to);
}

/// What happened to the duplicate folder's entries: from the key of each entry's name to its name in the
/// canonical folder (moved, renamed, or the identical file kept there).
struct Remap {
    std::string duplicateKey;
    std::string canonicalFolder;
    std::unordered_map<std::string, std::string> renamedFiles;
};

struct Counters {
    std::int64_t deleted = 0;
    std::int64_t moved = 0;
    std::int64_t removedFolders = 0;
    std::int64_t bytesReclaimed = 0;
};

/// The canonical folder's names by key, kept current as entries move in, so it is listed only once.
class CanonicalFolder {
public:
    explicit CanonicalFolder(fs::path path) : path_(std::move(path)) {
        std::error_code ec;
        for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec))
            add(it->path().filename().string());
    }

    const fs::path& path() const { return path_; }

    std::optional<std::string> nameMatching(const std::string& key) const {
        const auto found = names_.find(key);
        return found == names_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    void add(const std::string& name) {
        names_.try_emplace(FileNaming::normalizedKey(name), name);
        used_.insert(name);
    }

    /// A name like `desired`, with "-2", "-3" and so on before its extension, that no entry uses.
    std::string freeName(const std::string& desired) {
        std::string name = FileNaming::uniquify(desired, used_);
        names_.try_emplace(FileNaming::normalizedKey(name), name);
        return name;
    }

private:
    fs::path path_;
    std::unordered_map<std::string, std::string> names_;
    FileNaming::UsedKeys used_;
};

Remap mergePair(const fs::path& contentRoot, const std::vector<std::string>& chatFolders,
                const DedupePair& pair, Counters& counters) {
    const std::string canonicalName =
        FileNaming::existingName(chatFolders, pair.canonicalFolder).value_or(pair.canonicalFolder);
    const std::optional<std::string> duplicateName =
        FileNaming::existingName(chatFolders, pair.duplicateFolder);
    Remap remap{FileNaming::normalizedKey(pair.duplicateFolder), canonicalName, {}};
    // Both names come from the folder listing when the pair was found; one that has gone since, or the
    // two naming one folder, leaves nothing to merge.
    if (!duplicateName || !FolderAllocator::isSafeFolderName(canonicalName) ||
        FileNaming::namesMatch(canonicalName, *duplicateName))
        return remap;

    fs::create_directories(contentRoot / canonicalName);
    CanonicalFolder canonical(contentRoot / canonicalName);
    const fs::path duplicate = contentRoot / *duplicateName;

    std::vector<fs::path> entries;
    try {
        entries = FileSystem::listFolder(duplicate);
    } catch (const fs::filesystem_error&) {
    }
    for (const fs::path& source : entries) {
        const std::string name = source.filename().string();
        if (isUntouchable(name))
            continue;
        const std::string key = FileNaming::normalizedKey(name);
        const std::optional<std::string> match = canonical.nameMatching(key);
        const std::int64_t sourceSize = regularFileSize(source);

        if (name == finderMetadata && sourceSize >= 0) {
            std::error_code ignored;
            fs::remove(source, ignored);
            continue;
        }
        if (!match) {
            moveWithoutReplacing(source, canonical.path() / name);
            canonical.add(name);
            remap.renamedFiles.emplace(key, name);
            ++counters.moved;
            continue;
        }
        const fs::path target = canonical.path() / *match;
        if (isTranscript(name) && *match == name && sourceSize >= 0 && regularFileSize(target) >= 0) {
            // The merged chat's transcript replaces the canonical folder's in one rename; the next export
            // writes both anew anyway.
            fs::rename(source, target);
            remap.renamedFiles.emplace(key, name);
            ++counters.moved;
            continue;
        }
        if (!isTranscript(name) && sourceSize >= 0 && regularFileSize(target) == sourceSize) {
            fs::remove(source);
            remap.renamedFiles.emplace(key, *match);
            ++counters.deleted;
            counters.bytesReclaimed += sourceSize;
            continue;
        }
        const std::string newName = canonical.freeName(name);
        moveWithoutReplacing(source, canonical.path() / newName);
        remap.renamedFiles.emplace(key, newName);
        ++counters.moved;
    }

    std::error_code ec;
    if (fs::is_empty(duplicate, ec) && !ec) {
        fs::remove(duplicate, ec);
        ++counters.removedFolders;
    }
    return remap;
}

using Remaps = std::unordered_map<std::string, Remap>;

/// The path with its folder (the part before the first "/") and, inside a merged folder, its file name
/// remapped; absent when it does not change.
std::optional<std::string> remappedPath(const std::string& path, const Remaps& remaps) {
    const std::size_t slash = path.find('/');
    const auto found = remaps.find(FileNaming::normalizedKey(std::string_view(path).substr(0, slash)));
    if (found == remaps.end())
        return std::nullopt;
    const Remap& remap = found->second;
    if (slash == std::string::npos)
        return remap.canonicalFolder;
    std::string_view rest = std::string_view(path).substr(slash + 1);
    const std::size_t end = rest.find('/');
    const std::string_view file = rest.substr(0, end);
    std::string result = remap.canonicalFolder + "/";
    if (const auto renamed = remap.renamedFiles.find(FileNaming::normalizedKey(file));
        renamed != remap.renamedFiles.end())
        result += renamed->second + std::string(end == std::string_view::npos ? "" : rest.substr(end));
    else
        result += rest;
    return result == path ? std::nullopt : std::optional<std::string>(std::move(result));
}

bool isSafeDataFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

/// Rewrites the media paths of one chat's data file that point into a merged folder; writes only when
/// one changed. Throws the file system's and the archive format's errors.
void rewriteChatPayload(const fs::path& dataDir, const std::string& fileName, const Remaps& remaps) {
    if (!isSafeDataFileName(fileName))
        return;
    const fs::path file = dataDir / fileName;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return;
    const std::string text = FileSystem::readFile(file);
    json payload;
    try {
        payload = ChatArchiveJSON::parseAssignment(text, "__CHAT_PAYLOAD");
    } catch (const CorvaleError&) {
        return;
    }
    if (!payload.is_object() || !payload.contains("messages") || !payload["messages"].is_array())
        return;
    bool changed = false;
    for (json& message : payload["messages"]) {
        if (!message.is_object())
            continue;
        const auto media = message.find("media");
        if (media == message.end() || !media->is_object())
            continue;
        const auto path = media->find("path");
        if (path == media->end() || !path->is_string())
            continue;
        if (std::optional<std::string> remapped = remappedPath(path->get_ref<const std::string&>(), remaps)) {
            *path = std::move(*remapped);
            changed = true;
        }
    }
    if (changed)
        FileSystem::writeFileAtomically(file, ChatArchiveJSON::assignment("__CHAT_PAYLOAD", payload));
}

/// Points the archive's chat list at the canonical folders and every chat's media links at the files'
/// new places. True when the chat list was rewritten. Throws the file system's and the archive format's
/// errors of the chat list; a chat's data file that cannot be rewritten is left as it was.
bool rewriteArchive(const fs::path& contentRoot, const Remaps& remaps) {
    if (remaps.empty())
        return false;
    const fs::path dataDir = ExportLayout::viewerDataDirectory(contentRoot);
    const fs::path file = dataDir / chatListFile;
    std::error_code ec;
    if (!fs::exists(file, ec))
        return false;
    const std::string text = FileSystem::readFile(file);
    const json archive = ChatArchiveJSON::parseAssignment(text, "ARCHIVE");
    json chats = ChatArchiveJSON::parseAssignment(text, "CHATS");
    if (!chats.is_array() || chats.empty() ||
        !std::all_of(chats.begin(), chats.end(), [](const json& chat) { return chat.is_object(); }))
        return false;

    bool changed = false;
    for (json& chat : chats) {
        if (const auto folder = chat.find("folder"); folder != chat.end() && folder->is_string()) {
            const auto found = remaps.find(FileNaming::normalizedKey(folder->get_ref<const std::string&>()));
            if (found != remaps.end() && *folder != found->second.canonicalFolder) {
                *folder = found->second.canonicalFolder;
                changed = true;
            }
        }
        // Any chat may link into a merged folder, not only the chats that lived in one.
        if (const auto payload = chat.find("file"); payload != chat.end() && payload->is_string()) {
            try {
                rewriteChatPayload(dataDir, payload->get<std::string>(), remaps);
            } catch (...) {
                // One chat's links are not worth stopping the pass for; its page still opens.
            }
        }
    }
    if (!changed)
        return false;
    FileSystem::writeFileAtomically(file, ChatArchiveJSON::assignment("ARCHIVE", archive) +
                                              ChatArchiveJSON::assignment("CHATS", chats));
    return true;
}

DedupeSummary applyPairs(const fs::path& contentRoot, std::vector<DedupePair> pairs,
                         std::int64_t skippedAmbiguous) {
    const std::vector<std::string> chatFolders = FolderAllocator::existingChatFolders(contentRoot);
    Counters counters;
    Remaps remaps;
    for (const DedupePair& pair : pairs) {
        Remap remap = mergePair(contentRoot, chatFolders, pair, counters);
        std::string key = remap.duplicateKey;
        remaps.emplace(std::move(key), std::move(remap));
    }

    const bool archiveUpdated = rewriteArchive(contentRoot, remaps);

    FolderManifest::Folders manifest = FolderManifest::load(contentRoot);
    for (auto& [jid, folder] : manifest)
        if (const auto found = remaps.find(FileNaming::normalizedKey(folder)); found != remaps.end())
            folder = found->second.canonicalFolder;
    for (const DedupePair& pair : pairs)
        if (pair.jid && !pair.jid->empty())
            manifest[*pair.jid] = pair.canonicalFolder;
    for (const ArchiveChatRef& chat : loadArchiveChatsOrNone(contentRoot))
        if (!chat.jid.empty() && FolderAllocator::isSafeFolderName(chat.folder))
            manifest[chat.jid] = chat.folder;
    FolderManifest::save(contentRoot, manifest);

    return DedupeSummary{false,          std::move(pairs),        skippedAmbiguous,        counters.deleted,
                         counters.moved, counters.removedFolders, counters.bytesReclaimed, archiveUpdated};
}

} // namespace

DedupeSummary run(const fs::path& destination, bool apply) {
    std::error_code ec;
    if (!fs::is_directory(destination, ec))
        throw CorvaleError::destinationNotWritable(destination.string());
    const fs::path contentRoot = exportContentRoot(destination);
    const std::vector<IndexedFolder> folders =
        indexFiles(contentRoot, FolderAllocator::existingChatFolders(contentRoot));
    const std::vector<ArchiveChatRef> chats = loadArchiveChatsOrNone(contentRoot);

    OverlapIndex overlaps(folders);
    const bool fromArchive = !chats.empty();
    Found found = fromArchive ? passOne(folders, overlaps, chats) : passTwo(folders, overlaps);

    const std::string locale = icu::Locale::getDefault().getName();
    std::stable_sort(found.pairs.begin(), found.pairs.end(), [&](const DedupePair& a, const DedupePair& b) {
        return Text::localizedCaseInsensitiveCompare(a.duplicateFolder, b.duplicateFolder, locale) < 0;
    });

    if (apply)
        return applyPairs(contentRoot, std::move(found.pairs), found.skippedAmbiguous);

    DedupeSummary summary;
    summary.dryRun = true;
    summary.skippedAmbiguousCount = found.skippedAmbiguous;
    for (const DedupePair& pair : found.pairs) {
        summary.deletedDuplicateCount += pair.duplicateFileCount;
        summary.movedUniqueCount += pair.uniqueFileCount;
        summary.bytesReclaimed += pair.bytes;
    }
    summary.removedFolderCount = static_cast<std::int64_t>(found.pairs.size());
    summary.archiveUpdated = fromArchive && !found.pairs.empty();
    summary.pairs = std::move(found.pairs);
    return summary;
}

} // namespace corvale::ExportDeduper
