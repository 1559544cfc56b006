#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Backup/BackupUnlockReport.hpp"
#include "Backup/BackupUnlocker.hpp"
#include "Model/BackupInfo.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/ManifestFile.hpp"
#include "Support/FileSystem.hpp"

namespace corvale {

/// A backup as opened for one scan or one export: where its Manifest.db is read and how each stored file
/// comes out (decrypted for an encrypted backup). Releasing it removes nothing; `cleanup()` removes the
/// temporary folder of a decrypted Manifest.db, which stays locked for as long as the object lives.
class OpenedBackup {
public:
    /// Inspects the folder; an unencrypted backup is used in place (the password and callbacks are
    /// ignored). An encrypted one is unlocked and its Manifest.db decrypted and converted into a new 0700
    /// folder "Corvale-manifest-<UUID>" in the temporary directory (the copy itself 0600), which a failure
    /// removes again; the report
    /// callback then gets the unlock's report (partial on a failure after that folder was made). Throws the
    /// inspection's errors, CorvaleError needsBackupPassword, cancelled, wrongBackupPassword,
    /// manifestDecryptFailed, databaseOpenFailed, ioFailure and the file system's errors.
    static std::unique_ptr<OpenedBackup> open(const std::filesystem::path& backupAt,
                                              const std::optional<std::string>& password,
                                              const ProgressCallback& progress = {},
                                              const CancellationCheck& isCancelled = {},
                                              const UnlockReportCallback& unlockReport = {});

    OpenedBackup(const OpenedBackup&) = delete;
    OpenedBackup& operator=(const OpenedBackup&) = delete;

    /// The backup folder exactly as given to `open`.
    const std::filesystem::path& url() const { return url_; }
    const BackupInfo& info() const { return info_; }
    /// Present exactly for an encrypted backup.
    const std::optional<BackupUnlocker>& unlocker() const { return unlocker_; }
    /// The backup's own Manifest.db, or the decrypted copy in the temporary folder.
    const std::filesystem::path& manifestDatabaseURL() const { return manifestDatabaseURL_; }
    /// True exactly when there is a temporary folder.
    bool usesTemporaryManifest() const { return tempDirectory_.has_value(); }
    /// The complete unlock report; absent for an unencrypted backup.
    const std::optional<BackupUnlockReport>& unlockReport() const { return unlockReport_; }
    /// The folder of the decrypted Manifest.db; absent for an unencrypted backup.
    const std::optional<std::filesystem::path>& tempDirectory() const { return tempDirectory_; }

    /// Writes the file's plaintext to `to`, replacing what is there, with `permissions` less the umask:
    /// decrypted with the file's own key when the backup is encrypted and the file has a key, else copied.
    /// Throws CorvaleError::chatStorageUnreadable "Missing backup file for <relativePath>." when the stored
    /// file is missing (or its id is unsafe), and the errors of the key bag, the decryption and the file
    /// system (which name the stored file when it cannot be read, and `to` when it cannot be written).
    void materialize(const ManifestFile& file, const std::filesystem::path& to,
                     std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644)) const;

    /// The file's recorded plaintext size when it is at least 0, else the stored file's size, else 0.
    std::int64_t sourceSize(const ManifestFile& file) const noexcept;

    /// Removes the temporary folder with everything in it, when there is one; errors are ignored.
    void cleanup() const noexcept;

    /// Where a file id is stored: the folder, the id's first two characters (all of a shorter id), the id.
    /// Absent for an id that must not reach a path: empty, ".", "..", starting with "..", or holding "/"
    /// or NUL; callers treat that as a missing stored file.
    static std::optional<std::filesystem::path> storedFileURL(const std::filesystem::path& backup,
                                                              std::string_view fileID);

private:
    OpenedBackup(std::filesystem::path url, BackupInfo info, std::optional<BackupUnlocker> unlocker,
                 std::filesystem::path manifestDatabaseURL,
                 std::optional<FileSystem::TemporaryFolder> temporaryFolder,
                 std::optional<BackupUnlockReport> unlockReport);

    std::filesystem::path url_;
    BackupInfo info_;
    std::optional<BackupUnlocker> unlocker_;
    std::filesystem::path manifestDatabaseURL_;
    std::optional<BackupUnlockReport> unlockReport_;
    std::optional<std::filesystem::path> tempDirectory_;
    std::optional<FileSystem::TemporaryFolder> temporaryFolder_;
};

} // namespace corvale
