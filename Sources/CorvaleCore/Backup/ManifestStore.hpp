#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Model/ManifestFile.hpp"

namespace corvale {

/// WhatsApp's entries of one backup's Manifest.db: its databases with their write-ahead-log companions,
/// its media, the thumbnail side files that are never exported, the profile pictures and their domain.
struct ManifestStore {
    /// Every row the query returned and could read, in SQLite's order.
    std::vector<ManifestFile> files;
    /// The first file of `files` with exactly that relative path.
    std::optional<ManifestFile> chatStorage;
    std::optional<ManifestFile> chatStorageWAL;
    std::optional<ManifestFile> chatStorageSHM;
    std::optional<ManifestFile> contacts;
    std::optional<ManifestFile> contactsWAL;
    std::optional<ManifestFile> contactsSHM;
    /// Files under "Message/Media/" that are not thumbnail side files, in `files` order.
    std::vector<ManifestFile> media;
    /// Files under "Message/Media/" that are thumbnail side files, in `files` order.
    std::vector<ManifestFile> skippedThumbnails;
    /// Files under "Media/Profile/", in `files` order.
    std::vector<ManifestFile> profilePictures;
    /// The application-group domain: that of the chat database, else of the first media file, else of
    /// the first profile picture.
    std::optional<std::string> domain;

    friend bool operator==(const ManifestStore&, const ManifestStore&) = default;

    /// Reads WhatsApp's regular files from `manifestDatabase` (else the folder's "Manifest.db"), read-only
    /// and immutable, or in the writable-copy mode when it is a decrypted temporary copy. A backup's own
    /// database that SQLite could not read in place without writing beside it (write-ahead-log mode) is
    /// read through a copy in a private temporary folder, removed before the call returns. Throws
    /// CorvaleError::missingManifestDB, ::databaseOpenFailed or ::invalidDatabase.
    static ManifestStore load(const std::filesystem::path& backupAt,
                              const std::optional<std::filesystem::path>& manifestDatabase,
                              bool writableCopy);

    /// The statement `load` runs: one "?" per WhatsApp domain pattern, in pattern order, and the `file`
    /// column last when the table has one.
    static std::string query(bool withFileColumn);
};

} // namespace corvale
