#pragma once

#include <vector>

#include "Backup/BackupAccess.hpp"
#include "Model/DiscoveredBackup.hpp"

namespace corvale {

/// One listing of the backup root; `backups` is empty unless `access` is readable.
struct BackupLibrarySnapshot {
    BackupAccess access = BackupAccess::missing;
    std::vector<DiscoveredBackup> backups;

    friend bool operator==(const BackupLibrarySnapshot&, const BackupLibrarySnapshot&) = default;
};

} // namespace corvale
