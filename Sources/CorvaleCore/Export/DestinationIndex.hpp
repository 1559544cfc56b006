#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvale {

/// What the content root already holds: its chat folders and their entries, keyed by name keys
/// (`FileNaming::normalizedKey`). Built once per export; folder allocation, the copy planner and the
/// copy step query it, and the copy step keeps it current. A plain value; nothing here fails.
///
/// Left out entirely: reserved and hidden folders of the content root, names on disk that are not valid
/// UTF-8 (such folders and files are never adopted, moved or replaced), and the export's own temporary
/// files (`FileSystem::isTemporaryName`), which are never media files.
struct DestinationIndex {
    /// One entry of a chat folder as found on disk.
    struct FileEntry {
        /// The name as on disk.
        std::string name;
        /// Size in bytes of a regular file; -1 for anything else (folder, link, device) and when the
        /// size cannot be read, so such an entry is never "the same file".
        std::int64_t size = -1;

        friend bool operator==(const FileEntry&, const FileEntry&) = default;
    };

    /// The content root that was indexed.
    std::filesystem::path destination;
    /// Name key of a chat folder to its name on disk; of two folders with one key the later listed wins.
    std::unordered_map<std::string, std::string> folderByKey;
    /// Chat folder name on disk (exact) to its entries keyed by the name key of each entry's name.
    std::unordered_map<std::string, std::unordered_map<std::string, FileEntry>> filesByFolder;

    /// Derived from `filesByFolder` and kept with it by `load`, `addFile` and `removeFile`: per folder, the
    /// name key of a desired name to a mask of the variants "-2" to "-64" of it present (bit N - 2 for
    /// variant N), so a same-size search looks only at variants that exist.
    std::unordered_map<std::string, std::unordered_map<std::string, std::uint64_t>> variantsByFolder;

    /// Name keys of the content root's other entries (files, links to no folder, hidden and reserved
    /// entries) that no indexed folder shares: no new chat folder can take these names.
    std::unordered_set<std::string> otherEntryKeys;

    friend bool operator==(const DestinationIndex&, const DestinationIndex&) = default;

    /// Lists the content root once and each chat folder once (links to folders count as folders).
    /// A root or folder that cannot be listed indexes as empty.
    static DestinationIndex load(const std::filesystem::path& destination);

    /// Per chat folder (name on disk), the names of its regular files other than "_transcript.html",
    /// "_transcript.txt" and ".DS_Store": what folder allocation matches export file names against.
    std::map<std::string, std::set<std::string>> mediaNameSets() const;

    /// The on-disk name of the indexed folder whose key equals the key of `matching`; absent when none.
    std::optional<std::string> diskFolder(std::string_view matching) const;
    /// `diskFolder(folder)`, else the name itself when `filesByFolder` holds it exactly, else absent.
    std::optional<std::string> resolvedFolder(std::string_view folder) const;
    /// The name keys of every entry of the resolved folder; empty when it is not indexed.
    std::unordered_set<std::string> existingNameKeys(std::string_view in) const;

    /// The on-disk name of an entry of the resolved folder whose key is that of `desired` or of its
    /// variants "-2" to "-64" (`FileNaming::variant`), in that order, whose key is not in `claimed`, and
    /// whose size equals `sourceSize`; absent for a negative size, an unknown folder or no match.
    std::optional<std::string> existingSameSizeVariant(std::string_view folder, std::string_view desired,
                                                       std::int64_t sourceSize,
                                                       const std::unordered_set<std::string>& claimed) const;

    /// The entry with the key of `name` in the resolved folder; absent when either is not indexed.
    std::optional<FileEntry> file(std::string_view folder, std::string_view name) const;
    /// `<destination>/<folder on disk>/<entry name on disk>` when both are indexed, else absent.
    std::optional<std::filesystem::path> url(std::string_view folder, std::string_view file) const;
    /// For "folder/name" (split at the first "/", empty parts dropped), whether the folder holds an entry
    /// of that name; for a path without a file part, whether it resolves as a folder.
    bool contains(std::string_view relativePath) const;

    /// Records a file placed or found in a folder (the folder's on-disk name when indexed, else the given
    /// name, which becomes known by its key), replacing an entry with the same key.
    void addFile(std::string_view folder, std::string_view name, std::int64_t size);
    /// Forgets the entry with the key of `name` in the resolved folder; nothing when not indexed.
    void removeFile(std::string_view folder, std::string_view name);
};

} // namespace corvale
