#pragma once

#include <filesystem>

#include "Model/ManifestFile.hpp"
#include "Backup/OpenedBackup.hpp"

namespace corvale {

/// Copying of one backup database file (or its side files) to a chosen place.
namespace TemporaryBackupDatabase {

/// Through `opened`, exactly `OpenedBackup::materialize`. Without it, copies the stored file of `file` in
/// `backup` to `to`; an existing destination makes the copy fail. Throws
/// CorvaleError::chatStorageUnreadable for a missing stored file and the file system's errors.
void copyBackupFile(const std::filesystem::path& backup, const ManifestFile& file,
                    const std::filesystem::path& to, const OpenedBackup* opened);

} // namespace TemporaryBackupDatabase

} // namespace corvale
