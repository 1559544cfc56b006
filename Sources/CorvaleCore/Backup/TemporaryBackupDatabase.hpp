#pragma once

#include <filesystem>

#include "Backup/OpenedBackup.hpp"
#include "Model/ManifestFile.hpp"

namespace corvale {

/// Copying of one backup database file (or its side files) to a chosen place.
namespace TemporaryBackupDatabase {

/// Through `opened`, exactly `OpenedBackup::materialize`. Without it, copies the stored file of `file` in
/// `backup` to `to`; an existing destination makes the copy fail. The copy gets `permissions` less the
/// umask. Throws CorvaleError::chatStorageUnreadable for a missing stored file and the file system's errors.
void copyBackupFile(const std::filesystem::path& backup, const ManifestFile& file,
                    const std::filesystem::path& to, const OpenedBackup* opened,
                    std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644));

} // namespace TemporaryBackupDatabase

} // namespace corvale
