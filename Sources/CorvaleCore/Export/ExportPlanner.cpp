#include "Export/ExportPlanner.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include <unicode/uchar.h>

#include "Chats/ChatStorageSnapshot.hpp"
#include "Chats/FileNaming.hpp"
#include "Support/Text.hpp"

namespace corvale::ExportPlanner {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> valueFor(const FolderManifest::Folders& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

// The leftover list of one owner, each folder once by key and never the current folder.
class LeftoverList {
public:
    LeftoverList(const DestinationIndex& index, std::string currentKey)
        : index_(index), currentKey_(std::move(currentKey)) {}

    void consider(const std::optional<std::string>& name) {
        if (!name)
            return;
        const std::string trimmed = Text::trim(*name);
        if (trimmed.empty())
            return;
        const auto found = index_.diskFolder(trimmed);
        if (!found)
            return;
        std::string key = FileNaming::normalizedKey(*found);
        if (key == currentKey_ || !keys_.insert(std::move(key)).second)
            return;
        folders_.push_back(*found);
    }

    std::vector<std::string>& folders() { return folders_; }

private:
    const DestinationIndex& index_;
    std::string currentKey_;
    std::unordered_set<std::string> keys_;
    std::vector<std::string> folders_;
};

constexpr std::int64_t highestVariant = 64;
// The most that a change of time zone moves a wall-clock stamp: from UTC-12 to UTC+14. Further apart, a
// file of the same name and size is another file (next month's invoice).
constexpr double restampLimit = 26 * 3600;

constexpr std::uint64_t variantBit(std::int64_t variant) { return std::uint64_t{1} << (variant - 2); }

// Whether the variants of a key have their number right before its last "." or at its end, where
// `StampedFiles` finds them: true for a key without "/" whose last "." is absent, leading or followed by
// something; otherwise checked on its variant "-2".
bool variantsReadBack(const std::string& key) {
    if (key.find('/') == std::string::npos) {
        const std::size_t dot = key.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 < key.size())
            return true;
    }
    const std::string second = FileNaming::variant(key, 2);
    const std::size_t dot = second.rfind('.');
    const auto removing = [&](std::size_t end) {
        return end >= 2 && second.compare(end - 2, 2, "-2") == 0 &&
               second.substr(0, end - 2) + second.substr(end) == key;
    };
    return (dot != std::string::npos && removing(dot)) || removing(second.size());
}

// A name that begins with a date stamp ("2024-03-01_142500_"), split into the stamp's wall-clock time
// and the rest. Digits of any script count, since earlier exports stamped names with the locale's own.
struct StampedName {
    double wallSeconds = 0;
    std::string rest;
};

std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<StampedName> splitStamp(std::string_view name) {
    const std::u32string text = Text::toUTF32(name);
    std::array<std::int64_t, 4> fields{};
    constexpr std::array<char32_t, 4> separators = {U'-', U'-', U'_', U'_'};
    std::size_t at = 0;
    for (std::size_t field = 0; field < fields.size(); ++field) {
        const std::size_t begin = at;
        for (; at < text.size() && Text::isDecimalDigit(text[at]) && at - begin < 8; ++at)
            fields[field] = fields[field] * 10 + std::max<std::int32_t>(0, u_charDigitValue(text[at]));
        if (at == begin || at >= text.size() || text[at] != separators[field])
            return std::nullopt;
        ++at;
    }
    if (at >= text.size())
        return std::nullopt;
    const std::int64_t time = fields[3];
    const double wall = static_cast<double>(daysFromCivil(fields[0], fields[1], fields[2])) * 86400.0 +
                        static_cast<double>(time / 10000 * 3600 + time / 100 % 100 * 60 + time % 100);
    return StampedName{wall, Text::fromUTF32(std::u32string_view(text).substr(at))};
}

// The date-stamped regular files of one indexed folder by the key of the name after the stamp, so that a
// file from an export in another time zone is found by a few lookups. Built on the first need of a
// folder; entries that left the index since are passed over.
class StampedFiles {
public:
    StampedFiles(const DestinationIndex& index, const std::string& folder) {
        const auto files = index.filesByFolder.find(folder);
        if (files == index.filesByFolder.end())
            return;
        for (const auto& [key, entry] : files->second) {
            if (entry.size < 0)
                continue;
            if (auto stamped = splitStamp(entry.name))
                byRest_[FileNaming::normalizedKey(stamped->rest)].push_back(
                    {entry.name, key, entry.size, stamped->wallSeconds});
        }
        for (const auto& [restKey, entries] : byRest_)
            noteVariant(restKey);
    }

    // The on-disk name of the entry nearest in time to the desired name's stamp among those of the same
    // size whose rest is the desired one's or its "-2" to "-64" variant (the lower first), whose keys are
    // not claimed and that the index still holds.
    std::optional<std::string> find(const DestinationIndex& index, const std::string& folder,
                                    const std::string& desired, std::int64_t size,
                                    const std::unordered_set<std::string>& claimed) const {
        if (byRest_.empty() || size < 0)
            return std::nullopt;
        const auto stamped = splitStamp(desired);
        if (!stamped)
            return std::nullopt;
        // The keys of a name's variants are the variants of its key.
        const std::string restKey = FileNaming::normalizedKey(stamped->rest);
        const Entry* best = nullptr;
        std::int64_t bestVariant = 0;
        const auto distance = [&](const Entry& e) { return std::abs(e.wallSeconds - stamped->wallSeconds); };
        const auto consider = [&](const std::string& candidateKey, std::int64_t variant) {
            const auto candidates = byRest_.find(candidateKey);
            if (candidates == byRest_.end())
                return;
            for (const Entry& entry : candidates->second) {
                if (entry.size != size || claimed.count(entry.key) != 0 || distance(entry) > restampLimit)
                    continue;
                const auto still = index.file(folder, entry.name);
                if (!still || still->size != size || still->name != entry.name)
                    continue;
                if (!best || std::tuple(distance(entry), variant, entry.name) <
                                 std::tuple(distance(*best), bestVariant, best->name)) {
                    best = &entry;
                    bestVariant = variant;
                }
            }
        };
        consider(restKey, 1);
        // Only the variants that some stamped file's rest is are looked up.
        std::uint64_t present = 0;
        if (const auto mask = variantsOfRest_.find(restKey); mask != variantsOfRest_.end())
            present = mask->second;
        if (present == 0 && !variantsReadBack(restKey))
            present = ~std::uint64_t{0};
        for (std::int64_t variant = 2; variant <= highestVariant; ++variant)
            if ((present & variantBit(variant)) != 0)
                consider(FileNaming::variant(restKey, variant), variant);
        return best ? std::optional<std::string>(best->name) : std::nullopt;
    }

private:
    struct Entry {
        std::string name;
        std::string key;
        std::int64_t size;
        double wallSeconds;
    };

    // Records `key` as variant N of the key it is made from ("rest-N.ext" or "rest-N"), confirmed by
    // rebuilding it: the number sits right before the last "." or at the end.
    void noteVariant(const std::string& key) {
        const auto tryEndingAt = [&](std::size_t end) {
            std::size_t begin = end;
            while (begin > 0 && end - begin < 2 && key[begin - 1] >= '0' && key[begin - 1] <= '9')
                --begin;
            if (begin == end || begin == 0 || key[begin - 1] != '-' || key[begin] == '0')
                return;
            std::int64_t variant = 0;
            for (std::size_t i = begin; i < end; ++i)
                variant = variant * 10 + (key[i] - '0');
            if (variant < 2 || variant > highestVariant)
                return;
            std::string base = key.substr(0, begin - 1) + key.substr(end);
            if (FileNaming::variant(base, variant) == key)
                variantsOfRest_[std::move(base)] |= variantBit(variant);
        };
        if (const std::size_t dot = key.rfind('.'); dot != std::string::npos)
            tryEndingAt(dot);
        tryEndingAt(key.size());
    }

    std::unordered_map<std::string, std::vector<Entry>> byRest_;
    // Per rest key, the variants "-2" to "-64" of it that are rests too: bit N - 2 for variant N.
    std::unordered_map<std::string, std::uint64_t> variantsOfRest_;
};

// Per folder of one plan: the names on disk or planned there, and the names this plan has taken.
struct FolderState {
    /// The folder as the folder-name function gives it.
    std::string name;
    FileNaming::UsedKeys used;
    std::unordered_set<std::string> claimed;
    /// The indexed folder it resolves to, if any.
    std::optional<std::string> disk;
    /// `<content root>/<folder>`, once a planned copy needs it.
    std::optional<std::string> path;
};

// `<content root>/<folder>/<name>`, formed as one text from the folder's path.
fs::path destinationOf(const fs::path& destination, const std::string& folder, FolderState& state,
                       const std::string& name) {
    if (!state.path)
        state.path = (destination / folder).native();
    const std::string& prefix = *state.path;
    if (prefix.empty() || prefix.back() == '/' || name.empty() || name.front() == '/')
        return fs::path(prefix) / name;
    std::string text;
    text.reserve(prefix.size() + 1 + name.size());
    text.append(prefix).push_back('/');
    text.append(name);
    return fs::path(std::move(text));
}

// The state of one plan call: per folder its used and claimed names, per indexed folder its stamped files
// and the keys of the entries found present there, which no move may take away.
class PlanState {
public:
    explicit PlanState(DestinationIndex& index) : index_(index) {}

    DestinationIndex& index() { return index_; }

    FolderState& folder(const std::string& folder) {
        auto [it, isNew] = folders_.try_emplace(folder);
        if (isNew) {
            it->second.name = folder;
            it->second.disk = index_.resolvedFolder(folder);
            if (it->second.disk)
                if (const auto files = index_.filesByFolder.find(*it->second.disk);
                    files != index_.filesByFolder.end())
                    for (const auto& [key, entry] : files->second)
                        it->second.used.insert(entry.name);
        }
        return it->second;
    }

    void takePresent(PlannedCopy& copy, std::string name, FolderState& state) {
        copy.exportedName = std::move(name);
        copy.alreadyPresent = true;
        state.used.insert(copy.exportedName);
        std::string key = FileNaming::normalizedKey(copy.exportedName);
        if (state.disk)
            present_[*state.disk].insert(key);
        state.claimed.insert(std::move(key));
    }

    // The keys of the entries of an indexed folder that requests of this plan found present.
    const std::unordered_set<std::string>& presentIn(const std::string& diskFolder) const {
        static const std::unordered_set<std::string> none;
        const auto it = present_.find(diskFolder);
        return it == present_.end() ? none : it->second;
    }

    // A same-size entry whose name differs from `desired` only in its date stamp.
    std::optional<std::string> restampedEntry(const std::string& folder, const std::string& desired,
                                              std::int64_t size,
                                              const std::unordered_set<std::string>& claimed) {
        const auto resolved = index_.resolvedFolder(folder);
        if (!resolved)
            return std::nullopt;
        auto it = stamped_.find(*resolved);
        if (it == stamped_.end())
            it = stamped_.emplace(*resolved, StampedFiles(index_, *resolved)).first;
        return it->second.find(index_, *resolved, desired, size, claimed);
    }

private:
    DestinationIndex& index_;
    std::unordered_map<std::string, FolderState> folders_;
    std::unordered_map<std::string, StampedFiles> stamped_;
    std::unordered_map<std::string, std::unordered_set<std::string>> present_;
};

} // namespace

LeftoversByOwner leftoverFoldersByOwner(const std::vector<std::string>& owners,
                                        const PathJIDsByOwner& pathJIDsByOwner,
                                        const FolderManifest::Folders& folderNames,
                                        const FolderManifest::Folders& persisted,
                                        const ChatStorageSnapshot& snapshot,
                                        const FolderNameFunction& folderName, const DestinationIndex& index) {
    LeftoversByOwner result;
    for (const std::string& owner : owners) {
        LeftoverList list(index, FileNaming::normalizedKey(folderName(owner)));
        const auto considerAll = [&](const std::string& jid) {
            list.consider(valueFor(folderNames, jid));
            list.consider(valueFor(persisted, jid));
            list.consider(FileNaming::sanitizeFolderName(jid));
            list.consider(jid);
        };

        // The owner's own folders of earlier exports (remembered, or named after its identifier as older
        // versions did), when this export puts the owner elsewhere. Another chat of this export may write
        // there now; the plan never moves a file that one of its requests finds present.
        list.consider(valueFor(persisted, owner));
        list.consider(FileNaming::sanitizeFolderName(owner));
        list.consider(owner);

        const std::string ownerKey = FileNaming::normalizedKey(owner);
        if (const auto paths = pathJIDsByOwner.find(owner); paths != pathJIDsByOwner.end()) {
            std::vector<std::string> sorted(paths->second.begin(), paths->second.end());
            std::sort(sorted.begin(), sorted.end());
            for (const std::string& jid : sorted)
                if (FileNaming::normalizedKey(jid) != ownerKey)
                    considerAll(jid);
        }
        for (const std::string& alias : snapshot.aliasJIDs(owner))
            if (alias != owner)
                considerAll(alias);

        if (!list.folders().empty())
            result.emplace(owner, std::move(list.folders()));
    }
    return result;
}

namespace {

PlannedCopy plannedFrom(const Request& request) {
    return PlannedCopy{request.source,
                       {},
                       request.date,
                       request.relativePath,
                       {},
                       request.chatJID,
                       request.kind,
                       request.sourceSize,
                       false,
                       request.encryptionKey,
                       request.plaintextSize,
                       false,
                       request.linkOnly};
}

// The first leftover folder of the owner holding the file (same size, under the desired name, a variant
// of it or another date stamp) that no request of this plan found present there: the file's URL, its
// entry removed from the index.
std::optional<fs::path> takeFromLeftover(const Request& request, const LeftoversByOwner& leftoversByOwner,
                                         PlanState& state) {
    const auto leftovers = leftoversByOwner.find(request.chatJID);
    if (leftovers == leftoversByOwner.end())
        return std::nullopt;
    DestinationIndex& index = state.index();
    for (const std::string& leftover : leftovers->second) {
        const auto& present = state.presentIn(leftover);
        auto name = index.existingSameSizeVariant(leftover, request.desiredName, request.sourceSize, present);
        if (!name)
            name = state.restampedEntry(leftover, request.desiredName, request.sourceSize, present);
        if (!name)
            continue;
        if (auto url = index.url(leftover, *name)) {
            index.removeFile(leftover, *name);
            return url;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<PlannedCopy> plan(const std::vector<Request>& requests, const fs::path& destination,
                              const FolderNameFunction& folderForJID,
                              const LeftoversByOwner& leftoversByOwner, DestinationIndex& index) {
    PlanState state(index);
    // Each request's folder state; the states stay where they are while the plan runs.
    std::vector<FolderState*> folders;
    folders.reserve(requests.size());
    std::vector<PlannedCopy> copies;
    copies.reserve(requests.size());

    // Files found under their desired names are claimed first, so that a file found only by another date
    // stamp never takes one that a later request names exactly; and every file found present is claimed
    // before any move, so that no move takes away a file that another request of this plan stands on.
    for (const Request& request : requests) {
        const std::string folder = folderForJID(request.chatJID);
        FolderState& folderState = *folders.emplace_back(&state.folder(folder));
        PlannedCopy& copy = copies.emplace_back(plannedFrom(request));
        if (auto present = index.existingSameSizeVariant(folder, request.desiredName, request.sourceSize,
                                                         folderState.claimed))
            state.takePresent(copy, std::move(*present), folderState);
    }

    for (std::size_t i = 0; i < requests.size(); ++i) {
        PlannedCopy& copy = copies[i];
        if (copy.alreadyPresent)
            continue;
        const Request& request = requests[i];
        FolderState& folderState = *folders[i];
        if (auto present = state.restampedEntry(folderState.name, request.desiredName, request.sourceSize,
                                                folderState.claimed))
            state.takePresent(copy, std::move(*present), folderState);
    }

    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        PlannedCopy& copy = copies[i];
        FolderState& folderState = *folders[i];
        if (copy.alreadyPresent) {
            copy.dest = destinationOf(destination, folderState.name, folderState, copy.exportedName);
            continue;
        }
        if (request.linkOnly)
            continue;
        if (auto moveFrom = takeFromLeftover(request, leftoversByOwner, state)) {
            copy.source = std::move(*moveFrom);
            copy.encryptionKey.reset();
            copy.plaintextSize.reset();
            copy.movedFromLeftover = true;
        }
        copy.exportedName = FileNaming::uniquify(request.desiredName, folderState.used);
        folderState.claimed.insert(FileNaming::normalizedKey(copy.exportedName));
        copy.dest = destinationOf(destination, folderState.name, folderState, copy.exportedName);
    }
    return copies;
}

} // namespace corvale::ExportPlanner
