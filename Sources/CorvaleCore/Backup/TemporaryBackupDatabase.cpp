#include "Backup/TemporaryBackupDatabase.hpp"

#include <system_error>

#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"

namespace corvale::TemporaryBackupDatabase {

namespace fs = std::filesystem;

void copyBackupFile(const fs::path& backup, const ManifestFile& file, const fs::path& to,
                    const OpenedBackup* opened, fs::perms permissions) {
    if (opened) {
        opened->materialize(file, to, permissions);
        return;
    }
    const std::optional<fs::path> source = OpenedBackup::storedFileURL(backup, file.fileID);
    std::error_code ec;
    if (!source || !fs::exists(*source, ec))
        throw CorvaleError::chatStorageUnreadable("Missing backup file for " + file.relativePath + ".");
    // Without an opened backup the destination is expected to be new; an old file there is an error.
    if (fs::exists(fs::symlink_status(to, ec)))
        throw fs::filesystem_error("copy backup file", *source, to,
                                   std::make_error_code(std::errc::file_exists));
    FileSystem::copyFileAtomically(*source, to, permissions);
}

} // namespace corvale::TemporaryBackupDatabase
