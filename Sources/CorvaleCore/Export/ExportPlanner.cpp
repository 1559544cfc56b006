#include "Export/ExportPlanner.hpp"

#include <algorithm>
#include <unordered_map>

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

// Per folder of one plan: the names on disk or planned there, and the names this plan has taken.
struct FolderState {
    FileNaming::UsedKeys used;
    std::unordered_set<std::string> claimed;
};

} // namespace

LeftoversByOwner leftoverFoldersByOwner(const std::vector<std::string>& owners,
                                        const PathJIDsByOwner& pathJIDsByOwner,
                                        const FolderManifest::Folders& folderNames,
                                        const FolderManifest::Folders& persisted,
                                        const ChatStorageSnapshot& snapshot,
                                        const FolderNameFunction& folderName, const DestinationIndex& index) {
    // Which owner each current folder belongs to, so that an owner's earlier folder is not emptied
    // into it when another chat of this export now writes there.
    std::unordered_map<std::string, std::string> ownerOfFolderKey;
    std::unordered_map<std::string, std::string> currentKeyOf;
    for (const std::string& owner : owners) {
        std::string key = FileNaming::normalizedKey(folderName(owner));
        ownerOfFolderKey.emplace(key, owner);
        currentKeyOf.insert_or_assign(owner, std::move(key));
    }

    LeftoversByOwner result;
    for (const std::string& owner : owners) {
        const std::string& currentKey = currentKeyOf[owner];
        LeftoverList list(index, currentKey);
        const auto considerAll = [&](const std::string& jid) {
            list.consider(valueFor(folderNames, jid));
            list.consider(valueFor(persisted, jid));
            list.consider(FileNaming::sanitizeFolderName(jid));
            list.consider(jid);
        };

        // The owner's own folders of earlier exports (remembered, or named after its identifier as older
        // versions did), when this export puts the owner elsewhere and no other chat of it writes there.
        const auto considerOwn = [&](const std::optional<std::string>& earlier) {
            if (!earlier)
                return;
            const auto holder = ownerOfFolderKey.find(FileNaming::normalizedKey(Text::trim(*earlier)));
            if (holder == ownerOfFolderKey.end() || holder->second == owner)
                list.consider(earlier);
        };
        considerOwn(valueFor(persisted, owner));
        considerOwn(FileNaming::sanitizeFolderName(owner));
        considerOwn(owner);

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

std::vector<PlannedCopy> plan(const std::vector<Request>& requests, const fs::path& destination,
                              const FolderNameFunction& folderForJID,
                              const LeftoversByOwner& leftoversByOwner, DestinationIndex& index) {
    static const std::unordered_set<std::string> nothingClaimed;
    std::unordered_map<std::string, FolderState> states;
    std::vector<PlannedCopy> copies;
    copies.reserve(requests.size());
    for (const Request& request : requests) {
        const std::string folder = folderForJID(request.chatJID);
        auto [stateIt, isNew] = states.try_emplace(folder);
        FolderState& state = stateIt->second;
        if (isNew)
            if (const auto resolved = index.resolvedFolder(folder))
                if (const auto files = index.filesByFolder.find(*resolved);
                    files != index.filesByFolder.end())
                    for (const auto& [key, entry] : files->second)
                        state.used.insert(entry.name);

        PlannedCopy copy{request.source,
                         {},
                         request.date,
                         request.relativePath,
                         {},
                         request.chatJID,
                         request.kind,
                         request.sourceSize,
                         false,
                         request.encryptionKey};
        if (auto present = index.existingSameSizeVariant(folder, request.desiredName, request.sourceSize,
                                                         state.claimed)) {
            copy.exportedName = std::move(*present);
            copy.alreadyPresent = true;
            state.used.insert(copy.exportedName);
            state.claimed.insert(FileNaming::normalizedKey(copy.exportedName));
        } else {
            std::optional<fs::path> moveFrom;
            if (const auto leftovers = leftoversByOwner.find(request.chatJID);
                leftovers != leftoversByOwner.end())
                for (const std::string& leftover : leftovers->second) {
                    const auto name = index.existingSameSizeVariant(leftover, request.desiredName,
                                                                    request.sourceSize, nothingClaimed);
                    if (!name)
                        continue;
                    if (auto url = index.url(leftover, *name)) {
                        index.removeFile(leftover, *name);
                        moveFrom = std::move(url);
                        break;
                    }
                }
            copy.exportedName = FileNaming::uniquify(request.desiredName, state.used);
            state.claimed.insert(FileNaming::normalizedKey(copy.exportedName));
            if (moveFrom) {
                copy.source = std::move(*moveFrom);
                copy.encryptionKey.reset();
            }
        }
        copy.dest = destination / folder / copy.exportedName;
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace corvale::ExportPlanner
