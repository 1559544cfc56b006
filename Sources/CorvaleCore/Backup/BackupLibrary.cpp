/*
 * Finds the device backups under a root folder, explains why a root cannot be read, and adds up
 * folder sizes. diagnose first asks access for the state and stops unless it is readable;
 * otherwise it lists the root, lets BackupInspector judge each candidate and sorts the survivors.
 * Both take the listing function as a parameter, and the shorter overloads pass
 * FileSystem::listFolder. Failures of listing or inspecting become a state, an omitted entry or a
 * size of zero rather than an exception. folderByteCount works on its own and leaves the
 * snapshot's sizes unset.
 */
#include "Backup/BackupLibrary.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Backup/BackupInspector.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale::BackupLibrary {

namespace fs = std::filesystem;

namespace {

// Existence following symbolic links; a path that cannot be examined counts as absent.
bool existsAsFolder(const fs::path& path, bool& exists) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    exists = !ec && fs::exists(status);
    return exists && fs::is_directory(status);
}

bool isFolder(const fs::path& path) {
    bool exists = false;
    return existsAsFolder(path, exists);
}

bool holdsManifestPlist(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder / "Manifest.plist", ec);
}

// The location without its last component; "a/b/" loses "b" like "a/b" does.
fs::path parentFolder(const fs::path& path) {
    fs::path trimmed = path;
    // The loop stops at a bare root such as "/", whose parent is itself; a single name such as
    // "backup" has an empty parent and becomes "." below.
    while (!trimmed.has_filename() && trimmed.has_relative_path())
        trimmed = trimmed.parent_path();
    fs::path parent = trimmed.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

struct SortKey {
    std::optional<double> date; // absent counts as the earliest possible point in time
    std::string name;
};

SortKey sortKey(const BackupInfo& info) {
    SortKey key;
    // A NaN date would break the ordering; it counts as no date.
    if (info.backupDate && !std::isnan(info.backupDate->secondsSince1970))
        key.date = info.backupDate->secondsSince1970;
    // Without a device name, the last component of the folder's path takes its place.
    key.name = info.deviceName ? *info.deviceName : PathText::lastPathComponent(info.url.string());
    return key;
}

bool comesBefore(const SortKey& a, const SortKey& b) {
    // Dates 100, none and 200 come out as 200, 100, none. Equal dates, or two absent ones, are
    // decided by name.
    if (a.date != b.date) {
        if (!b.date)
            return true;
        if (!a.date)
            return false;
        return *a.date > *b.date;
    }
    return Text::less(a.name, b.name);
}

std::int64_t regularFileSize(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_status own = entry.symlink_status(ec);
    // The type is taken from the entry itself, not from a link's target, because file_size would
    // follow the link and count a file elsewhere.
    if (!ec && fs::is_regular_file(own)) {
        const std::uintmax_t size = entry.file_size(ec);
        return ec ? 0 : static_cast<std::int64_t>(size);
    }
    // The entry's own values are missing or not those of a regular file: ask the item itself.
    ec.clear();
    const fs::file_status status = fs::symlink_status(entry.path(), ec);
    if (ec || !fs::is_regular_file(status))
        return 0;
    const std::uintmax_t size = fs::file_size(entry.path(), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

} // namespace

BackupLibrarySnapshot diagnose(const fs::path& root) { return diagnose(root, FileSystem::listFolder); }

BackupLibrarySnapshot diagnose(const fs::path& root, const FolderLister& list) {
    const BackupAccess state = access(root, list);
    if (state != BackupAccess::readable)
        return {state, {}};

    std::vector<fs::path> entries;
    try {
        // access has listed the root once already, but this second listing can still fail. The
        // entries then stay empty and only the root itself is tried as a backup.
        entries = list(root);
    } catch (const std::exception&) {
    }

    std::vector<DiscoveredBackup> backups;
    for (const fs::path& entry : entries) {
        // isFolder follows symbolic links, so a link to a device folder is listed too. The
        // manifest check keeps ordinary folders away from the costlier inspection.
        if (FileSystem::isHidden(entry) || !isFolder(entry) || !holdsManifestPlist(entry))
            continue;
        try {
            backups.push_back({BackupInspector::inspect(entry), std::nullopt});
        } catch (const std::exception&) {
            // A folder that is no usable backup is simply not listed.
        }
    }
    // The root is considered only when no entry below it was accepted, so it never appears beside
    // its own sub-folders.
    if (backups.empty() && holdsManifestPlist(root)) {
        try {
            backups.push_back({BackupInspector::inspect(root), std::nullopt});
        } catch (const std::exception&) {
        }
    }

    std::vector<SortKey> keys;
    keys.reserve(backups.size());
    for (const DiscoveredBackup& backup : backups)
        keys.push_back(sortKey(backup.info));
    // Positions are sorted instead of the backups, so that keys[i] keeps describing backups[i]
    // while the comparison runs. The backups are moved once, after the order is settled.
    std::vector<std::size_t> order(backups.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return comesBefore(keys[a], keys[b]); });

    BackupLibrarySnapshot snapshot{BackupAccess::readable, {}};
    snapshot.backups.reserve(backups.size());
    for (std::size_t index : order)
        snapshot.backups.push_back(std::move(backups[index]));
    return snapshot;
}

BackupAccess access(const fs::path& to) { return access(to, FileSystem::listFolder); }

BackupAccess access(const fs::path& to, const FolderLister& list) {
    bool exists = false;
    if (existsAsFolder(to, exists)) {
        // Being able to list the folder is the test. Any exception from the lister means denied
        // here, not just a permission error.
        try {
            list(to);
            return BackupAccess::readable;
        } catch (const std::exception&) {
            return BackupAccess::denied;
        }
    }
    // Something that exists but is no folder, such as a plain file, counts as missing.
    if (exists)
        return BackupAccess::missing;
    // A root that seems absent may merely be out of reach, so its parent is listed: success
    // confirms missing, a refusal gives denied, and other errors stay missing.
    const fs::path parent = parentFolder(to);
    if (!isFolder(parent))
        return BackupAccess::missing;
    try {
        list(parent);
        return BackupAccess::missing;
    } catch (const std::exception& error) {
        return isPermissionError(error) ? BackupAccess::denied : BackupAccess::missing;
    }
}

bool isPermissionError(const std::error_code& code) {
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

bool isPermissionError(const std::exception& error) {
    // The pointer form of dynamic_cast yields null for unrelated exceptions; filesystem_error
    // derives from system_error and so matches.
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error))
        return isPermissionError(systemError->code());
    return false;
}

std::int64_t folderByteCount(const fs::path& at) {
    std::error_code ec;
    fs::directory_iterator first(at, ec);
    if (ec)
        return 0;
    std::int64_t total = 0;
    // Folders still being walked, innermost last; an error ends only the folder where it happened.
    std::vector<fs::directory_iterator> pending;
    pending.push_back(std::move(first));
    while (!pending.empty()) {
        fs::directory_iterator& it = pending.back();
        if (it == fs::directory_iterator()) {
            pending.pop_back();
            continue;
        }
        // The entry is copied and the iterator advanced before anything is pushed. Advancing would
        // change what a reference to the entry shows, and push_back may move the vector's
        // elements, after which "it" must not be used.
        const fs::directory_entry entry = *it;
        std::error_code step;
        it.increment(step);
        if (step)
            it = fs::directory_iterator();
        if (FileSystem::isHidden(entry.path()))
            continue;
        std::error_code typeError;
        // Links are judged as links, so a link back to a parent folder cannot make the walk
        // endless.
        if (fs::is_directory(entry.symlink_status(typeError)) && !typeError) {
            std::error_code openError;
            fs::directory_iterator child(entry.path(), openError);
            if (!openError)
                pending.push_back(std::move(child));
            continue;
        }
        total += regularFileSize(entry);
    }
    return total;
}

} // namespace corvale::BackupLibrary
