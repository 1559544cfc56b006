/*
 * Gives each chat of an export a folder, preferring one that the chat can be shown to have had
 * over a new one. allocate gathers the facts from the snapshot, the manifest and the destination
 * index, hands them to assign, and afterwards adds entries for aliases and for chats the export
 * leaves out. assign runs its passes from the strongest evidence to the weakest over one shared
 * Assignment; a chat served by one pass is skipped by the later ones, and a folder once given
 * counts as used. Identifiers are walked in sorted order, so the order of the input does not
 * decide who gets a contested folder.
 */
#include "Export/FolderAllocator.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "Chats/ChatRecord.hpp"
#include "Chats/ChatStorageSnapshot.hpp"
#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Support/Text.hpp"

namespace corvale::FolderAllocator {

namespace fs = std::filesystem;

const std::set<std::string>& reservedFolderNames() {
    // isReservedFolderName looks up a normalized key here, so a name added to this set must be
    // written as its own key or it will never match.
    static const std::set<std::string> names = {"_viewer", "avatars", "messages"};
    return names;
}

bool isReservedFolderName(std::string_view name) {
    // By name key, so that any spelling the file system could show as one of them counts.
    return reservedFolderNames().count(FileNaming::normalizedKey(name)) != 0;
}

bool isSafeFolderName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > FileNaming::maxNameBytes)
        return false;
    // The explicit length 3 makes the NUL part of the searched characters; built from the bare
    // literal, the view would end before it.
    if (name.front() == '.' || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    return Text::isValidUTF8(name) && !isReservedFolderName(name);
}

std::vector<std::string> existingChatFolders(const fs::path& at) {
    std::vector<std::string> folders;
    std::error_code ec;
    // With the error_code overloads a failure to open or advance ends the loop instead of
    // throwing, and the names gathered up to then are returned.
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !Text::isValidUTF8(name) || isReservedFolderName(name))
            continue;
        // A separate error code: an entry whose status cannot be read is skipped, while the loop's
        // own code stays clear and the listing goes on.
        std::error_code statusError;
        if (it->is_directory(statusError) && !statusError)
            folders.push_back(name);
    }
    return folders;
}

namespace {

bool namesAChatIdentifier(const std::string& lowerName) {
    static const std::string markers[] = {
        "@" + std::string(NameResolver::linkedIdentityDomain),
        "@" + std::string(NameResolver::userDomain),
        "@" + std::string(NameResolver::groupDomain),
    };
    for (const std::string& marker : markers)
        if (lowerName.find(marker) != std::string::npos)
            return true;
    return false;
}

std::optional<std::string> valueFor(const FolderManifest::Folders& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

// One assignment's working state: which folder keys are given, and the existing folders by key.
class Assignment {
public:
    // When two existing folders share a key, the later one in the map's order replaces the
    // earlier: of "Anna" and "anna", "anna" is the spelling that give will hand out.
    explicit Assignment(const ExistingFolders& existing) {
        // A reserved folder is deleted or rebuilt by the archive writer; no chat may write there.
        for (const std::string& reserved : reservedFolderNames())
            used_.insert(reserved);
        for (const auto& [folder, names] : existing)
            if (isSafeFolderName(folder))
                existingByKey_.insert_or_assign(FileNaming::normalizedKey(folder), folder);
    }

    bool isUsed(std::string_view name) const { return used_.contains(name); }
    void reserve(std::string_view name) { used_.insert(name); }

    // The pointer leads into existingByKey_, which does not change after construction, so it stays
    // valid as long as the Assignment does.
    const std::string* existing(std::string_view name) const {
        const auto it = existingByKey_.find(FileNaming::normalizedKey(name));
        return it == existingByKey_.end() ? nullptr : &it->second;
    }

    // Does not test whether the folder is free; the caller must have done so with isUsed or
    // uniqueName. An existing folder with the same key replaces the passed name, so the result
    // carries the spelling on disk.
    void give(const std::string& jid, const std::string& name) {
        const std::string* found = existing(name);
        const std::string& folder = found ? *found : name;
        used_.insert(folder);
        result_.insert_or_assign(jid, folder);
    }

    // The first variant of the desired name whose key is free, as the new-name pass forms it.
    std::string uniqueName(const std::string& desired) { return FileNaming::uniquify(desired, used_); }

    bool has(const std::string& jid) const { return result_.count(jid) != 0; }
    FolderManifest::Folders& result() { return result_; }

private:
    FileNaming::UsedKeys used_;
    std::unordered_map<std::string, std::string> existingByKey_;
    FolderManifest::Folders result_;
};

// Sorting brings equal identifiers together, which std::unique needs to drop repeats: {"b", "",
// "a", "b"} becomes {"a", "b"}.
std::vector<std::string> sortedIdentifiers(const std::vector<std::string>& jids) {
    std::vector<std::string> order;
    order.reserve(jids.size());
    for (const std::string& jid : jids)
        if (!jid.empty())
            order.push_back(jid);
    std::sort(order.begin(), order.end(),
              [](const std::string& a, const std::string& b) { return Text::less(a, b); });
    order.erase(std::unique(order.begin(), order.end()), order.end());
    return order;
}

// The candidates of the historical pass: each name and its clean form, each with its variants 2 to 16.
std::vector<std::string> historicalCandidates(const std::vector<std::string>& names) {
    // The order of this list is the order of preference, since the historical pass takes the first
    // candidate that fits. The set only filters out repeats, for example when the clean form
    // equals the name.
    std::vector<std::string> candidates;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string candidate) {
        if (seen.insert(candidate).second)
            candidates.push_back(std::move(candidate));
    };
    for (const std::string& name : names) {
        for (const std::string& base : {name, FileNaming::sanitizeFolderName(name)}) {
            if (base.empty())
                continue;
            add(base);
            // Each base yields itself and 15 variants, so one name with a differing clean form
            // gives up to 32 candidates.
            for (std::int64_t index = 2; index <= 16; ++index)
                add(FileNaming::variant(base, index));
        }
    }
    return candidates;
}

std::string titleOf(const std::string& jid, const ChatStorageSnapshot& snapshot) {
    const std::optional<ChatRecord> chat = snapshot.chat(jid);
    return NameResolver::chatTitle(chat ? chat->name : std::string(), jid, snapshot.directory);
}

} // namespace

// Splits off the manifest entries of chats left out, adjusts the remembered names, runs assign,
// then fills in aliases and the split-off entries. The two filling steps use emplace, so they
// cannot replace a folder that assign gave.
FolderManifest::Folders allocate(const fs::path& destination, const std::vector<std::string>& jids,
                                 const ChatStorageSnapshot& snapshot, const ExportFileNames& exportFileNames,
                                 const FolderManifest::Folders& persisted,
                                 const DestinationIndex& destinationIndex, FileNaming::NameForm form) {
    (void)destination; // the index was built from it; every existing folder comes from the index
    const std::vector<std::string> owners = sortedIdentifiers(jids);

    // Every identifier this export speaks for; the manifest's other entries belong to chats it leaves out.
    std::unordered_map<std::string, std::vector<std::string>> aliasesOf;
    std::unordered_set<std::string> ownIdentifiers(owners.begin(), owners.end());
    for (const std::string& owner : owners) {
        std::vector<std::string> aliases = snapshot.aliasJIDs(owner);
        // The aliases are copied into the set before the next line moves the vector away.
        ownIdentifiers.insert(aliases.begin(), aliases.end());
        aliasesOf.emplace(owner, std::move(aliases));
    }
    std::vector<std::pair<std::string, std::string>> keptEntries;
    std::vector<std::string> keptFolders;
    for (const auto& [jid, folder] : persisted) {
        if (jid.empty() || ownIdentifiers.count(jid) != 0)
            continue;
        // The safety test is applied to the spelling on disk, which is the one carried on. An
        // entry whose folder the index does not know is dropped here and so leaves the manifest.
        if (const auto onDisk = destinationIndex.diskFolder(folder); onDisk && isSafeFolderName(*onDisk)) {
            keptEntries.emplace_back(jid, *onDisk);
            keptFolders.push_back(*onDisk);
        }
    }

    // Caches titles, because the callbacks below ask for the same one several times. The returned
    // reference survives later insertions, since a rehash of an unordered_map does not move its
    // elements.
    std::unordered_map<std::string, std::string> titles;
    const auto title = [&](const std::string& jid) -> const std::string& {
        auto it = titles.find(jid);
        if (it == titles.end())
            it = titles.emplace(jid, titleOf(jid, snapshot)).first;
        return it->second;
    };
    // A remembered folder that is gone is made again under its name, which must then be one the volume
    // takes; one that exists keeps its name on disk.
    FolderManifest::Folders remembered = expandPersisted(persisted, owners, snapshot);
    if (form == FileNaming::NameForm::portable)
        for (auto it = remembered.begin(); it != remembered.end();) {
            if (!destinationIndex.diskFolder(it->second))
                it->second = FileNaming::portableName(it->second);
            // A name with nothing left in portable form is forgotten, and the chat goes on to the
            // other passes. erase already returns the next element, which is why the loop header
            // has no increment.
            it = it->second.empty() ? remembered.erase(it) : std::next(it);
        }
    const std::vector<std::string> taken(destinationIndex.otherEntryKeys.begin(),
                                         destinationIndex.otherEntryKeys.end());
    FolderManifest::Folders result = assign(
        owners, remembered, destinationIndex.mediaNameSets(), exportFileNames,
        [&](const std::string& jid) {
            return FileNaming::sanitizeFolderName(title(jid).empty() ? jid : title(jid), form);
        },
        [&](const std::string& jid) {
            // The title may repeat a name already in the list; historicalCandidates drops repeats.
            // The loop below fixes its count first, so it converts the original names and not the
            // portable ones it appends.
            std::vector<std::string> names = historicalNames(jid, snapshot);
            names.push_back(title(jid));
            // Folders that an earlier export onto such a volume made carry the portable names.
            if (form == FileNaming::NameForm::portable)
                for (std::size_t i = 0, count = names.size(); i < count; ++i)
                    names.push_back(FileNaming::sanitizeFolderName(names[i], form));
            return names;
        },
        [](const std::string& jid, const std::string& folder) { return isAdoptableFolder(folder, jid); },
        keptFolders, taken);

    // Of two folders whose names differ only in case, the index writes into the one it keeps for the key.
    for (auto& [jid, folder] : result)
        if (auto onDisk = destinationIndex.diskFolder(folder))
            folder = std::move(*onDisk);

    // An alias that already has an entry keeps it. When two owners share an alias, the first owner
    // in sorted order passes on its folder.
    for (const std::string& owner : owners) {
        const auto own = result.find(owner);
        if (own == result.end())
            continue;
        const std::string folder = own->second;
        for (const std::string& alias : aliasesOf[owner])
            result.emplace(alias, folder);
    }

    // The kept folders are closed only to the last two passes of assign, so a chat may still have
    // won one by its manifest entry or its files. The old entry is then left out, or two chats
    // would write into one folder. Two left-out identifiers that name the same folder both stay,
    // as kept entries do not add to givenKeys.
    std::unordered_set<std::string> givenKeys;
    for (const auto& [jid, folder] : result)
        givenKeys.insert(FileNaming::normalizedKey(folder));
    for (const auto& [jid, folder] : keptEntries)
        if (givenKeys.count(FileNaming::normalizedKey(folder)) == 0)
            result.emplace(jid, folder);
    return result;
}

FolderManifest::Folders assign(const std::vector<std::string>& jids, const FolderManifest::Folders& persisted,
                               const ExistingFolders& existing, const ExportFileNames& exportFileNames,
                               const DesiredNameFunction& desiredName,
                               const HistoricalNamesFunction& historicalNames, const AdoptionTest& canAdopt,
                               const std::vector<std::string>& keptFolders,
                               const std::vector<std::string>& takenNames) {
    const std::vector<std::string> order = sortedIdentifiers(jids);
    // Of the taken names below, one that shares its key with an existing folder is not reserved,
    // because that would close the folder itself to the chats.
    Assignment state(existing);
    // A file (or anything else) where a new folder would go leaves the chat without one; the name is taken.
    for (const std::string& name : takenNames)
        if (!state.existing(name))
            state.reserve(name);
    const auto adoptable = [&](const std::string& jid, const std::string& folder) {
        return !canAdopt || canAdopt(jid, folder);
    };

    // File-name key to the existing folders holding a file of that key, once per such file.
    std::unordered_map<std::string, std::vector<const std::string*>> foldersByFileKey;
    // The stored pointers refer to keys of the caller's map, which does not change during the
    // call, so a pointer can stand for the folder's identity in the vote. A folder with two files
    // of the same key is listed twice and gets two votes for it.
    for (const auto& [folder, names] : existing) {
        if (!isSafeFolderName(folder))
            continue;
        for (const std::string& name : names)
            foldersByFileKey[FileNaming::normalizedKey(name)].push_back(&folder);
    }

    // Persisted folders that exist. One that is gone waits until the chat's files had their say: a folder
    // the user renamed is found by its files rather than made again empty under the remembered name.
    std::unordered_map<std::string, std::string> missingPersisted;
    for (const std::string& jid : order) {
        const auto folder = valueFor(persisted, jid);
        // If the manifest names "Anna" for two chats, the first in sorted order gets it. The
        // second is not put on the waiting list either, but goes on to the vote over its files.
        if (!folder || !isSafeFolderName(*folder) || state.isUsed(*folder))
            continue;
        if (state.existing(*folder))
            state.give(jid, *folder);
        else
            missingPersisted.emplace(jid, *folder);
    }

    for (const std::string& jid : order) {
        if (state.has(jid))
            continue;
        const auto names = exportFileNames.find(jid);
        if (names == exportFileNames.end() || names->second.empty())
            continue;
        // A set, so a file name the export uses repeatedly votes once. With a.jpg, a.jpg and
        // b.jpg, a folder holding both files gets 2 votes and one holding only b.jpg gets 1.
        std::unordered_set<std::string> keys;
        for (const std::string& name : names->second)
            keys.insert(FileNaming::normalizedKey(name));
        std::unordered_map<const std::string*, bool> eligible;
        std::unordered_map<const std::string*, std::int64_t> votes;
        for (const std::string& key : keys) {
            const auto holders = foldersByFileKey.find(key);
            if (holders == foldersByFileKey.end())
                continue;
            for (const std::string* folder : holders->second) {
                // The verdict is stored per folder, so the adoption test runs once for each folder
                // and chat however many files match. It cannot go stale, as no folder is given
                // while votes are counted.
                auto [check, isNew] = eligible.try_emplace(folder, false);
                if (isNew)
                    check->second = !state.isUsed(*folder) && adoptable(jid, *folder);
                if (check->second)
                    ++votes[folder];
            }
        }
        const std::string* winner = nullptr;
        std::int64_t best = 0;
        // The map is keyed by pointers and has no stable order, so the tie rule is what keeps runs
        // alike: with 3 votes each for "A" and "B", "A" wins whichever is met first.
        for (const auto& [folder, count] : votes)
            if (count > best || (count == best && winner && Text::less(*folder, *winner))) {
                winner = folder;
                best = count;
            }
        if (winner)
            state.give(jid, *winner);
    }

    // Tests for use again, since the vote may have given out a folder of that name, or an earlier
    // chat in this loop may have remembered the same one.
    for (const std::string& jid : order) {
        const auto missing = missingPersisted.find(jid);
        if (!state.has(jid) && missing != missingPersisted.end() && !state.isUsed(missing->second))
            state.give(jid, missing->second);
    }

    // From here on, a folder kept for a chat outside this export is not handed to another chat by name.
    for (const std::string& folder : keptFolders)
        state.reserve(folder);

    for (const std::string& jid : order) {
        if (state.has(jid))
            continue;
        for (const std::string& candidate : historicalCandidates(historicalNames(jid))) {
            if (state.isUsed(candidate))
                continue;
            // Only a folder that exists is taken here. A former name without a folder is passed
            // over and not created, so the search continues with the next candidate.
            const std::string* folder = state.existing(candidate);
            if (folder && adoptable(jid, *folder)) {
                state.give(jid, *folder);
                break;
            }
        }
    }

    for (const std::string& jid : order) {
        if (state.has(jid))
            continue;
        std::string desired = desiredName(jid);
        // A reserved title such as "messages" is left as it is: the constructor marked its key as
        // used, so uniqueName moves on to a variant.
        if (!isSafeFolderName(desired) && !isReservedFolderName(desired))
            desired = FileNaming::sanitizeFolderName(desired);
        state.give(jid, state.uniqueName(desired));
    }
    // result() returns a reference, so without the move the whole map would be copied.
    return std::move(state.result());
}

FolderManifest::Folders expandPersisted(const FolderManifest::Folders& persisted,
                                        const std::vector<std::string>& jids,
                                        const ChatStorageSnapshot& snapshot) {
    FolderManifest::Folders expanded = persisted;
    for (const std::string& jid : jids) {
        if (expanded.count(jid) != 0)
            continue;
        for (const std::string& alias : snapshot.aliasJIDs(jid)) {
            // Looks in persisted and not in expanded, so a folder just derived for one identifier
            // is not passed on to another through a shared alias.
            const auto folder = persisted.find(alias);
            if (folder != persisted.end() && isAdoptableFolder(folder->second, jid)) {
                expanded.emplace(jid, folder->second);
                break;
            }
        }
    }
    return expanded;
}

std::vector<std::string> historicalNames(std::string_view jid, const ChatStorageSnapshot& snapshot) {
    std::vector<std::string> names;
    // Appends the trimmed name and then its clean form, each only if it is new. The order of the
    // calls below matters, because historicalCandidates keeps it as the order of preference.
    const auto add = [&](std::string_view name) {
        std::string trimmed = Text::trim(name);
        if (trimmed.empty())
            return;
        std::string clean = FileNaming::sanitizeFolderName(trimmed);
        for (std::string* candidate : {&trimmed, &clean})
            if (!candidate->empty() && std::find(names.begin(), names.end(), *candidate) == names.end())
                names.push_back(std::move(*candidate));
    };
    const std::string identifier(jid);
    const std::optional<ChatRecord> chat = snapshot.chat(identifier);
    // Without a chat record only the stored name is lost; aliases, identifier, phone number and
    // title are still added.
    if (chat)
        add(chat->name);
    for (const std::string& alias : snapshot.aliasJIDs(identifier))
        add(alias);
    add(identifier);
    if (const auto phone = NameResolver::formattedPhone(identifier)) {
        add(*phone);
        std::string noBreak;
        // The no-break space takes two bytes in UTF-8, so a string is appended rather than a
        // character. Copying the other bytes singly is fine, since a space byte does not occur
        // inside a multi-byte sequence.
        for (const char c : *phone)
            noBreak += c == ' ' ? std::string("\u00A0") : std::string(1, c);
        add(noBreak);
    }
    add(NameResolver::chatTitle(chat ? chat->name : std::string(), identifier, snapshot.directory));
    return names;
}

bool isAdoptableFolder(std::string_view folder, std::string_view forJID) {
    if (!namesAChatIdentifier(Text::lower(folder)))
        return true;
    return FileNaming::normalizedKey(folder) == FileNaming::normalizedKey(forJID);
}

bool isLegacyFolderName(std::string_view folder) {
    return namesAChatIdentifier(Text::lower(folder)) || NameResolver::isPlaceholderPartnerName(folder);
}

} // namespace corvale::FolderAllocator
