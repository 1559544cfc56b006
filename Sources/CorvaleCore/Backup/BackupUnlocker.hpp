#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Backup/BackupKeyBag.hpp"
#include "Backup/PlistSupport.hpp"
#include "Model/ExportProgress.hpp"

namespace corvale {

/// The unlocked key bag of an encrypted backup and the unwrapped Manifest.db key (wiped when released).
struct BackupUnlocker {
    /// The decrypted Manifest.db and the journal mode its header names.
    struct DecryptedManifest {
        Bytes plaintext;
        std::string journal;
    };

    BackupKeyBag keyBag;
    /// Absent when Manifest.plist has no "ManifestKey" bytes, and after OpenedBackup::open has converted the
    /// decrypted copy (it is wiped then).
    std::optional<SecretBytes> manifestKey;

    /// Reads the key bag of the backup's Manifest.plist, unlocks it with `password` and unwraps the
    /// "ManifestKey" when there is one. Sends one `unlocking` progress report. Throws CorvaleError cancelled,
    /// ioFailure (no "BackupKeyBag"), the key bag's errors (wrongBackupPassword for a wrong password) and
    /// those of PlistSupport::dictionary.
    static BackupUnlocker unlock(const std::filesystem::path& backupAt, const std::string& password,
                                 const ProgressCallback& progress = {},
                                 const CancellationCheck& isCancelled = {});

    /// Decrypts the encrypted Manifest.db at `at` and writes the plaintext atomically to `to` (creating its
    /// folder), mode 0600: it is the backup's whole file index. Throws CorvaleError::manifestDecryptFailed
    /// without a key or when no candidate plaintext starts with the SQLite header, the decryption's errors,
    /// and the file system's errors.
    DecryptedManifest decryptManifestDatabase(const std::filesystem::path& at,
                                              const std::filesystem::path& to) const;

    /// The journal mode from byte 18 of a SQLite header: "delete", "wal", "other(<n>)", or "unknown" for
    /// fewer than 19 bytes.
    static std::string sqliteJournalName(ByteView header);

    /// Whether bytes begin with "SQLite format 3".
    static bool hasSQLiteHeader(ByteView bytes);
};

} // namespace corvale
