#include "Export/ExportDeduper.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveJSON.hpp"
#include "Archive/TranscriptWriter.hpp"
#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderAllocator.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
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
// Written before an applying run moves anything and removed once the archive and the manifest name the
// merged folders, so a run that is stopped midway leaves what the next one needs to finish it.
constexpr std::string_view journalFileName = ".corvale-dedupe.json";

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

/// Where a folder is on disk: two names with the same identity are one folder.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

/// The identity of a directory itself; absent for a symbolic link (never followed) and for anything
/// that is not a directory.
std::optional<FolderIdentity> realFolderIdentity(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return FolderIdentity{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino)};
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

struct ExportFolder {
    std::string name;
    FolderIdentity identity;
};

struct IndexedFolder {
    std::string name;
    std::string key;
    bool legacy = false;
    FolderIdentity identity;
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
std::vector<IndexedFolder> indexFiles(const fs::path& contentRoot, const std::vector<ExportFolder>& folders) {
    std::vector<IndexedFolder> index;
    index.reserve(folders.size());
    for (const auto& [name, identity] : folders) {
        IndexedFolder folder{
            name, FileNaming::normalizedKey(name), FolderAllocator::isLegacyFolderName(name), identity, {}};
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

/// Keys of the folders that the export's own records name: the folder manifest (or, without one, the
/// archive's chat list, as `FolderManifest::load` reads it) and the archive's chat list.
std::unordered_set<std::string> recordedFolderKeys(const fs::path& contentRoot,
                                                   const std::vector<ArchiveChatRef>& chats) {
    std::unordered_set<std::string> keys;
    for (const auto& [jid, folder] : FolderManifest::load(contentRoot))
        keys.insert(FileNaming::normalizedKey(folder));
    for (const ArchiveChatRef& chat : chats)
        keys.insert(FileNaming::normalizedKey(chat.folder));
    return keys;
}

/// The chat folders that the export made, in listing order: directories themselves (a link is never
/// followed) with a safe name that its records name or that is named after a chat identifier, as older
/// exports named their folders. Any other folder is the user's, even when it holds copies of a chat's files.
std::vector<ExportFolder> exportFolders(const fs::path& contentRoot,
                                        const std::unordered_set<std::string>& recordedKeys) {
    std::vector<ExportFolder> folders;
    for (std::string& name : FolderAllocator::existingChatFolders(contentRoot)) {
        if (!FolderAllocator::isSafeFolderName(name) ||
            (!recordedKeys.count(FileNaming::normalizedKey(name)) && !jidIfLegacyFolder(name)))
            continue;
        if (const std::optional<FolderIdentity> identity = realFolderIdentity(contentRoot / name))
            folders.push_back({std::move(name), *identity});
    }
    return folders;
}

struct Found {
    std::vector<DedupePair> pairs;
    std::int64_t skippedAmbiguous = 0;
};

/// The pairs of the archive's chats; a folder whose key is in `mergedInto` is on neither side of one.
Found passOne(const std::vector<IndexedFolder>& folders, OverlapIndex& overlaps,
              const std::vector<ArchiveChatRef>& chats, const std::unordered_set<std::string>& mergedInto) {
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
    std::unordered_set<std::string> canonicalUsed = mergedInto, duplicateUsed = mergedInto;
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
            if (candidate.key == chatKey || candidate.identity == chatFolder.identity)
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

/// The pairs of the folders named after chat identifiers; as passOne for `mergedInto`.
Found passTwo(const std::vector<IndexedFolder>& folders, OverlapIndex& overlaps,
              const std::unordered_set<std::string>& mergedInto) {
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
    std::unordered_set<std::string> namedUsed = mergedInto;
    for (const std::size_t l : legacy) {
        if (mergedInto.count(folders[l].key))
            continue;
        std::optional<std::size_t> winner;
        std::int64_t winnerCount = 0;
        for (const auto& [f, count] : overlaps.overlaps(folders[l].entries)) {
            if (folders[f].legacy || folders[f].identity == folders[l].identity ||
                namedUsed.count(folders[f].key))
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
    throw FailureMessages::ioFailure(FailureMessages::Id::noExportInFolder, {destination.string()});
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

/// The canonical folder's names by key, kept current as entries are planned into it, so it is listed
/// only once.
class CanonicalFolder {
public:
    explicit CanonicalFolder(const fs::path& path) {
        std::error_code ec;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            add(it->path().filename().string());
        listed_ = names_.size();
    }

    std::optional<std::string> nameMatching(const std::string& key) const {
        const auto found = names_.find(key);
        return found == names_.end() ? std::nullopt : std::optional<std::string>(found->second.name);
    }

    /// Whether the folder held an entry with this key before anything was planned into it.
    bool held(const std::string& key) const {
        const auto found = names_.find(key);
        return found != names_.end() && found->second.order < listed_;
    }

    void add(const std::string& name) {
        names_.try_emplace(FileNaming::normalizedKey(name), Name{name, names_.size()});
        used_.insert(name);
    }

    /// A name like `desired`, with "-2", "-3" and so on before its extension, that no entry uses.
    std::string freeName(const std::string& desired) {
        std::string name = FileNaming::uniquify(desired, used_);
        names_.try_emplace(FileNaming::normalizedKey(name), Name{name, names_.size()});
        return name;
    }

private:
    struct Name {
        std::string name;
        std::size_t order;
    };
    std::unordered_map<std::string, Name> names_;
    std::size_t listed_ = 0;
    FileNaming::UsedKeys used_;
};

/// One merge as recorded before its first step: both folders as on disk, the chat, and the name in the
/// canonical folder of each entry of the duplicate folder (for a removed identical file, its copy's).
struct Merge {
    std::string duplicate;
    std::string canonical;
    std::optional<std::string> jid;
    std::map<std::string, std::string> files;
};

enum class Action { move, removeIdentical, removeFinderMetadata, transcript };

struct Step {
    Action action;
    std::string name;   // in the duplicate folder
    std::string target; // in the canonical folder
    std::int64_t size = -1;
};

struct PlannedMerge {
    Merge merge;
    std::vector<Step> steps;
};

struct Counters {
    std::int64_t deleted = 0;
    std::int64_t moved = 0;
    std::int64_t removedFolders = 0;
    std::int64_t bytesReclaimed = 0;
};

/// Every merge of the journal, earlier runs' first, and those of them that ran to their end.
struct Applying {
    std::vector<Merge> journal;
    std::vector<Merge> completed;
    Counters counters;
};

std::vector<Merge> loadJournal(const fs::path& contentRoot) {
    std::vector<Merge> merges;
    try {
        const json journal = json::parse(FileSystem::readFile(contentRoot / journalFileName));
        for (const json& entry : journal.at("merges")) {
            Merge merge{entry.at("duplicate").get<std::string>(), entry.at("canonical").get<std::string>(),
                        std::nullopt, entry.at("files").get<std::map<std::string, std::string>>()};
            if (const auto jid = entry.find("jid"); jid != entry.end() && jid->is_string())
                merge.jid = jid->get<std::string>();
            merges.push_back(std::move(merge));
        }
    } catch (const std::exception&) {
        // None, or not ours: there is nothing to finish.
        merges.clear();
    }
    return merges;
}

void saveJournal(const fs::path& contentRoot, const std::vector<Merge>& merges) {
    json list = json::array();
    for (const Merge& merge : merges) {
        json entry = {{"duplicate", merge.duplicate}, {"canonical", merge.canonical}, {"files", merge.files}};
        if (merge.jid)
            entry["jid"] = *merge.jid;
        list.push_back(std::move(entry));
    }
    FileSystem::writeFileAtomically(contentRoot / journalFileName,
                                    json{{"version", 1}, {"merges", std::move(list)}}.dump());
}

/// The chat folder that a recorded name stands for: the one spelled so, else the first listed with its
/// key. Only a directory itself stands for one, so a link (never followed) of that key cannot take the
/// place of the folder listed after it, nor one spelling the place of the other on a case-sensitive volume.
std::optional<std::string> folderOnDisk(const fs::path& contentRoot,
                                        const std::vector<std::string>& chatFolders,
                                        const std::string& name) {
    const std::string key = FileNaming::normalizedKey(name);
    std::optional<std::string> byKey;
    for (const std::string& folder : chatFolders) {
        if (folder != name && (byKey || FileNaming::normalizedKey(folder) != key))
            continue;
        if (!realFolderIdentity(contentRoot / folder))
            continue;
        if (folder == name)
            return folder;
        byKey = folder;
    }
    return byKey;
}

/// What merging the duplicate folder into the canonical one does to each entry, from the folders as they
/// are now; absent when the pair cannot be merged: a folder has gone or is not a directory itself, a name
/// is not one safe path component, or both names are one folder.
std::optional<PlannedMerge> planMerge(const fs::path& contentRoot,
                                      const std::vector<std::string>& chatFolders,
                                      const std::string& canonicalFolder, const std::string& duplicateFolder,
                                      const std::optional<std::string>& jid) {
    const std::string canonicalName =
        folderOnDisk(contentRoot, chatFolders, canonicalFolder).value_or(canonicalFolder);
    const std::optional<std::string> duplicateName = folderOnDisk(contentRoot, chatFolders, duplicateFolder);
    if (!duplicateName || !FolderAllocator::isSafeFolderName(canonicalName) ||
        !FolderAllocator::isSafeFolderName(*duplicateName) ||
        FileNaming::namesMatch(canonicalName, *duplicateName))
        return std::nullopt;
    const fs::path duplicate = contentRoot / *duplicateName;
    const fs::path canonicalPath = contentRoot / canonicalName;
    const std::optional<FolderIdentity> duplicateIdentity = realFolderIdentity(duplicate);
    if (!duplicateIdentity)
        return std::nullopt;
    if (entryExists(canonicalPath)) {
        const std::optional<FolderIdentity> canonicalIdentity = realFolderIdentity(canonicalPath);
        if (!canonicalIdentity || *canonicalIdentity == *duplicateIdentity)
            return std::nullopt;
    }

    PlannedMerge plan{{*duplicateName, canonicalName, jid, {}}, {}};
    CanonicalFolder canonical(canonicalPath);
    std::vector<fs::path> entries;
    try {
        entries = FileSystem::listFolder(duplicate);
    } catch (const fs::filesystem_error&) {
    }
    std::vector<std::string> transcripts;
    for (const fs::path& source : entries) {
        const std::string name = source.filename().string();
        if (isUntouchable(name))
            continue;
        if (isTranscript(name)) {
            transcripts.push_back(name);
            continue;
        }
        const std::string key = FileNaming::normalizedKey(name);
        const std::optional<std::string> match = canonical.nameMatching(key);
        const std::int64_t size = regularFileSize(source);
        if (name == finderMetadata && size >= 0) {
            plan.steps.push_back({Action::removeFinderMetadata, name, {}});
            continue;
        }
        if (!match) {
            plan.steps.push_back({Action::move, name, name});
            canonical.add(name);
            plan.merge.files.emplace(name, name);
            continue;
        }
        if (size >= 0 && regularFileSize(canonicalPath / *match) == size) {
            plan.steps.push_back({Action::removeIdentical, name, *match, size});
            plan.merge.files.emplace(name, *match);
            continue;
        }
        std::string newName = canonical.freeName(name);
        plan.steps.push_back({Action::move, name, newName});
        plan.merge.files.emplace(name, std::move(newName));
    }
    // Last, once every file they link is in place, so they never name a file still to come. A transcript
    // only ever replaces the canonical folder's own; one whose name another entry moving in has taken
    // stays where it is.
    for (const std::string& name : transcripts) {
        const std::string key = FileNaming::normalizedKey(name);
        const std::optional<std::string> match = canonical.nameMatching(key);
        if (match && !canonical.held(key))
            continue;
        plan.steps.push_back({Action::transcript, name, match.value_or(name)});
        if (!match)
            canonical.add(name);
    }
    return plan;
}

/// By a name in the duplicate folder: its name in the canonical folder, over every recorded merge of that
/// folder (a later one knows better). A name is looked up as spelled first, as a folder on a case-sensitive
/// volume may hold two files whose names have one key, and by its key after that.
class FileNames {
public:
    void set(const std::string& from, const std::string& to) {
        exact_.insert_or_assign(from, to);
        byKey_.insert_or_assign(FileNaming::normalizedKey(from), to);
    }

    const std::string* find(std::string_view name) const {
        if (const auto found = exact_.find(std::string(name)); found != exact_.end())
            return &found->second;
        const auto found = byKey_.find(FileNaming::normalizedKey(name));
        return found == byKey_.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, std::string> exact_;
    std::unordered_map<std::string, std::string> byKey_;
};

FileNames fileNamesOf(const std::vector<Merge>& journal, const std::string& duplicate) {
    const std::string duplicateKey = FileNaming::normalizedKey(duplicate);
    FileNames names;
    for (const Merge& merge : journal)
        if (FileNaming::normalizedKey(merge.duplicate) == duplicateKey)
            for (const auto& [from, to] : merge.files)
                names.set(from, to);
    return names;
}

/// Whether a name read from a file can only name an entry of one folder.
bool isOneComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

/// Puts the duplicate folder's transcript in place of the canonical folder's, each attachment renamed to
/// the name its file carries after the merge. False, both left as they are, when either is not a file
/// itself or the transcript cannot be rewritten.
bool moveTranscript(const fs::path& source, const fs::path& target, const FileNames& names) {
    if (!isRegularFile(source) || (entryExists(target) && !isRegularFile(target)))
        return false;
    std::string text;
    try {
        text = FileSystem::readFile(source);
    } catch (const std::system_error&) {
        return false;
    }
    // A file that the merged folder did not hold keeps its name, unless the canonical folder holds another
    // file of that name, which the transcript would then show in its place.
    bool namesAnotherFile = false;
    const TranscriptWriter::RenamedFile renamed = [&](std::string_view name) -> std::optional<std::string> {
        const std::string* found = names.find(name);
        if (!found) {
            if (isOneComponent(name) && entryExists(target.parent_path() / name))
                namesAnotherFile = true;
            return std::nullopt;
        }
        return *found == name ? std::nullopt : std::optional<std::string>(*found);
    };
    const std::optional<std::string> rewritten = source.filename() == transcriptHTML
                                                     ? TranscriptWriter::renameMediaInHTML(text, renamed)
                                                     : TranscriptWriter::renameMediaInText(text, renamed);
    if (!rewritten || namesAnotherFile)
        return false;
    if (*rewritten == text) {
        FileSystem::renameFile(source, target);
    } else {
        FileSystem::writeFileAtomically(target, *rewritten);
        fs::remove(source);
    }
    return true;
}

void executeMerge(const fs::path& contentRoot, const PlannedMerge& plan, const FileNames& names,
                  Counters& counters) {
    const fs::path canonical = contentRoot / plan.merge.canonical;
    const fs::path duplicate = contentRoot / plan.merge.duplicate;
    fs::create_directories(canonical);
    for (const Step& step : plan.steps) {
        const fs::path source = duplicate / step.name;
        switch (step.action) {
        case Action::removeFinderMetadata: {
            std::error_code ignored;
            fs::remove(source, ignored);
            break;
        }
        case Action::move:
            moveWithoutReplacing(source, canonical / step.target);
            ++counters.moved;
            break;
        case Action::removeIdentical:
            // Looked at again right before: only a file whose identical copy is still there goes.
            if (regularFileSize(source) == step.size &&
                regularFileSize(canonical / step.target) == step.size) {
                fs::remove(source);
                ++counters.deleted;
                counters.bytesReclaimed += step.size;
            }
            break;
        case Action::transcript:
            if (moveTranscript(source, canonical / step.target, names))
                ++counters.moved;
            break;
        }
    }
    std::error_code ec;
    if (fs::is_empty(duplicate, ec) && !ec) {
        fs::remove(duplicate, ec);
        ++counters.removedFolders;
    }
}

/// Records the merges, then carries them out in order; each one carried out counts as completed.
void mergeAll(const fs::path& contentRoot, const std::vector<PlannedMerge>& plans, Applying& applying) {
    if (plans.empty())
        return;
    for (const PlannedMerge& plan : plans)
        applying.journal.push_back(plan.merge);
    saveJournal(contentRoot, applying.journal);
    for (const PlannedMerge& plan : plans) {
        executeMerge(contentRoot, plan, fileNamesOf(applying.journal, plan.merge.duplicate),
                     applying.counters);
        applying.completed.push_back(plan.merge);
    }
}

/// Finishes the merges of a run that stopped before it had repointed the archive and the manifest: each
/// duplicate folder that is still there and still the export's is merged again (what was moved stays
/// moved); one that is gone was merged to its end.
Applying finishInterruptedMerges(const fs::path& contentRoot,
                                 const std::unordered_set<std::string>& recordedKeys) {
    Applying applying;
    applying.journal = loadJournal(contentRoot);
    const std::vector<std::string> chatFolders = FolderAllocator::existingChatFolders(contentRoot);
    std::vector<PlannedMerge> plans;
    for (const Merge& merge : applying.journal) {
        // Recorded as it was listed: a folder with another spelling of its name is another folder.
        if (std::find(chatFolders.begin(), chatFolders.end(), merge.duplicate) == chatFolders.end() ||
            !realFolderIdentity(contentRoot / merge.duplicate)) {
            applying.completed.push_back(merge);
            continue;
        }
        if (!recordedKeys.count(FileNaming::normalizedKey(merge.duplicate)))
            continue;
        if (std::optional<PlannedMerge> plan =
                planMerge(contentRoot, chatFolders, merge.canonical, merge.duplicate, merge.jid))
            plans.push_back(std::move(*plan));
    }
    mergeAll(contentRoot, plans, applying);
    return applying;
}

/// Where the archive's links are looked for after the merges: folders merged to their end by their
/// canonical folder, and the files of every recorded merge by their new names.
/// A merged folder is found by its name as recorded, and by its name key only where no chat folder of the
/// content root is spelled like the name looked up: on a case-sensitive volume that one is another folder.
class Repointing {
public:
    Repointing(const fs::path& contentRoot, const Applying& applying) {
        for (std::string& name : FolderAllocator::existingChatFolders(contentRoot))
            listed_.insert(std::move(name));
        for (const Merge& merge : applying.journal) {
            Moves& moves = files_[merge.duplicate];
            filesByKey_.insert_or_assign(FileNaming::normalizedKey(merge.duplicate), merge.duplicate);
            moves.canonical = merge.canonical;
            for (const auto& [from, to] : merge.files)
                moves.names.set(from, to);
        }
        for (const Merge& merge : applying.completed) {
            folders_.insert_or_assign(merge.duplicate, merge.canonical);
            foldersByKey_.insert_or_assign(FileNaming::normalizedKey(merge.duplicate), merge.duplicate);
        }
    }

    bool empty() const { return files_.empty() && folders_.empty(); }

    /// The folder that a merged folder's chat lives in now (after every merge it went through); absent for
    /// a folder that was not merged.
    std::optional<std::string> folder(std::string_view name) const {
        std::optional<std::string> result;
        std::string current(name);
        for (std::size_t steps = 0; steps < folders_.size(); ++steps) {
            const std::string* found = find(folders_, foldersByKey_, current);
            if (!found)
                break;
            result = current = *found;
        }
        return result;
    }

    /// The link to where a linked entry is now, when it is not where the link points: followed through
    /// the merges that moved it; absent when the link stays as it is.
    std::optional<std::string> link(const fs::path& contentRoot, const std::string& path) const {
        const std::size_t slash = path.find('/');
        const std::string folderName = path.substr(0, slash);
        if ((!find(files_, filesByKey_, folderName) && !find(folders_, foldersByKey_, folderName)) ||
            entryExists(contentRoot / path))
            return std::nullopt;
        const std::optional<std::string> chatFolder = folder(folderName);
        if (slash == std::string::npos)
            return chatFolder;
        const std::string rest = path.substr(slash + 1);
        const std::size_t end = rest.find('/');
        const std::string tail = end == std::string::npos ? std::string() : rest.substr(end);
        std::string current = folderName, name = rest.substr(0, end);
        for (std::size_t steps = 0; steps < files_.size(); ++steps) {
            const Moves* moves = find(files_, filesByKey_, current);
            if (!moves)
                break;
            const std::string* moved = moves->names.find(name);
            if (!moved)
                break;
            current = moves->canonical;
            name = *moved;
            if (std::string candidate = current + "/" + name + tail; entryExists(contentRoot / candidate))
                return candidate;
        }
        // A file that no merge held: it belongs in the chat's folder now, unless another file has its name
        // there.
        if (chatFolder) {
            std::string candidate = *chatFolder + "/" + rest;
            if (!entryExists(contentRoot / candidate))
                return candidate;
        }
        return std::nullopt;
    }

private:
    struct Moves {
        std::string canonical;
        FileNames names;
    };

    /// By recorded name; `byKey` gives the recorded name of each key.
    template <class Value>
    const Value* find(const std::unordered_map<std::string, Value>& map,
                      const std::unordered_map<std::string, std::string>& byKey,
                      const std::string& name) const {
        auto found = map.find(name);
        if (found == map.end() && !listed_.count(name))
            if (const auto recorded = byKey.find(FileNaming::normalizedKey(name)); recorded != byKey.end())
                found = map.find(recorded->second);
        return found == map.end() ? nullptr : &found->second;
    }

    std::unordered_set<std::string> listed_;
    std::unordered_map<std::string, Moves> files_;
    std::unordered_map<std::string, std::string> folders_;
    std::unordered_map<std::string, std::string> filesByKey_;
    std::unordered_map<std::string, std::string> foldersByKey_;
};

/// Repoints the media links of one chat's data file that no longer find their file; writes only when
/// one changed. Throws the file system's and the archive format's errors.
void rewriteChatPayload(const fs::path& contentRoot, const fs::path& dataDir, const std::string& fileName,
                        const Repointing& repointing) {
    if (!isOneComponent(fileName))
        return;
    const fs::path file = dataDir / fileName;
    if (!entryExists(file))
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
        if (std::optional<std::string> moved =
                repointing.link(contentRoot, path->get_ref<const std::string&>())) {
            *path = std::move(*moved);
            changed = true;
        }
    }
    if (changed)
        FileSystem::writeFileAtomically(file, ChatArchiveJSON::assignment("__CHAT_PAYLOAD", payload));
}

/// Points the archive's chat list at the folders the merged chats live in now and every chat's media
/// links at the files' places on disk. True when the chat list was rewritten. Throws the file system's and
/// the archive format's errors of the chat list; a chat's data file that cannot be rewritten is left as
/// it was.
bool rewriteArchive(const fs::path& contentRoot, const Repointing& repointing) {
    if (repointing.empty())
        return false;
    const fs::path dataDir = ExportLayout::viewerDataDirectory(contentRoot);
    const fs::path file = dataDir / chatListFile;
    if (!entryExists(file))
        return false;
    const std::string text = FileSystem::readFile(file);
    const json archive = ChatArchiveJSON::parseAssignment(text, "ARCHIVE");
    json chats = ChatArchiveJSON::parseAssignment(text, "CHATS");
    if (!chats.is_array() || chats.empty() ||
        !std::all_of(chats.begin(), chats.end(), [](const json& chat) { return chat.is_object(); }))
        return false;

    // The data files first: a run stopped among them leaves a chat list that still says which chats
    // were merged, so the next run repoints the rest.
    for (json& chat : chats) {
        // Any chat may link into a merged folder, not only the chats that lived in one.
        if (const auto payload = chat.find("file"); payload != chat.end() && payload->is_string()) {
            try {
                rewriteChatPayload(contentRoot, dataDir, payload->get<std::string>(), repointing);
            } catch (...) {
                // One chat's links are not worth stopping the pass for; its page still opens.
            }
        }
    }
    bool changed = false;
    for (json& chat : chats) {
        if (const auto folder = chat.find("folder"); folder != chat.end() && folder->is_string()) {
            const std::optional<std::string> target =
                repointing.folder(folder->get_ref<const std::string&>());
            if (target && *folder != *target) {
                *folder = *target;
                changed = true;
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
                         std::int64_t skippedAmbiguous, Applying applying) {
    const std::vector<std::string> chatFolders = FolderAllocator::existingChatFolders(contentRoot);
    std::vector<PlannedMerge> plans;
    for (const DedupePair& pair : pairs)
        if (std::optional<PlannedMerge> plan =
                planMerge(contentRoot, chatFolders, pair.canonicalFolder, pair.duplicateFolder, pair.jid))
            plans.push_back(std::move(*plan));
    mergeAll(contentRoot, plans, applying);

    // From here on everything is derived from the folders as they are now and the recorded merges, so
    // running it again after an interruption gives the same archive and manifest.
    const Repointing repointing(contentRoot, applying);
    const bool archiveUpdated = rewriteArchive(contentRoot, repointing);

    FolderManifest::Folders manifest = FolderManifest::load(contentRoot);
    for (auto& [jid, folder] : manifest)
        if (std::optional<std::string> target = repointing.folder(folder))
            folder = std::move(*target);
    for (const Merge& merge : applying.completed)
        if (merge.jid && !merge.jid->empty())
            manifest[*merge.jid] = repointing.folder(merge.duplicate).value_or(merge.canonical);
    for (const ArchiveChatRef& chat : loadArchiveChatsOrNone(contentRoot))
        if (!chat.jid.empty() && FolderAllocator::isSafeFolderName(chat.folder))
            manifest[chat.jid] = chat.folder;
    FolderManifest::save(contentRoot, manifest);
    fs::remove(contentRoot / journalFileName);

    const Counters& counters = applying.counters;
    return DedupeSummary{false,          std::move(pairs),        skippedAmbiguous,        counters.deleted,
                         counters.moved, counters.removedFolders, counters.bytesReclaimed, archiveUpdated};
}

} // namespace

DedupeSummary run(const fs::path& destination, bool apply) {
    std::error_code ec;
    if (!fs::is_directory(destination, ec))
        throw CorvaleError::destinationNotWritable(destination.string());
    const fs::path contentRoot = exportContentRoot(destination);
    std::vector<ArchiveChatRef> chats = loadArchiveChatsOrNone(contentRoot);
    const std::unordered_set<std::string> recordedKeys = recordedFolderKeys(contentRoot, chats);
    Applying applying;
    std::unordered_set<std::string> mergedInto;
    if (apply) {
        applying = finishInterruptedMerges(contentRoot, recordedKeys);
        // The chat list still names the folders that the stopped run merged away. Pairs are found as after
        // that run: its chats in the folders they went into, which take part in no further pair until the
        // next run (else a second chat's folder could go into one of them, its transcripts in place of
        // the first chat's).
        const Repointing repointing(contentRoot, applying);
        for (ArchiveChatRef& chat : chats)
            if (std::optional<std::string> folder = repointing.folder(chat.folder))
                chat.folder = std::move(*folder);
        for (const Merge& merge : applying.completed)
            mergedInto.insert(FileNaming::normalizedKey(merge.canonical));
    }
    const std::vector<IndexedFolder> folders =
        indexFiles(contentRoot, exportFolders(contentRoot, recordedKeys));

    OverlapIndex overlaps(folders);
    const bool fromArchive = !chats.empty();
    Found found =
        fromArchive ? passOne(folders, overlaps, chats, mergedInto) : passTwo(folders, overlaps, mergedInto);

    const std::string locale = icu::Locale::getDefault().getName();
    std::stable_sort(found.pairs.begin(), found.pairs.end(), [&](const DedupePair& a, const DedupePair& b) {
        return Text::localizedCaseInsensitiveCompare(a.duplicateFolder, b.duplicateFolder, locale) < 0;
    });

    if (apply)
        return applyPairs(contentRoot, std::move(found.pairs), found.skippedAmbiguous, std::move(applying));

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
