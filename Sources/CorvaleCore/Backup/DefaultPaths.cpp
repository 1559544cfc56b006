/*
 * Joins fixed folder names onto the home folder that FileSystem::homeDirectory reports, nothing
 * more.
 */
#include "Backup/DefaultPaths.hpp"

#include "Support/FileSystem.hpp"

namespace corvale::DefaultPaths {

std::filesystem::path mobileSyncBackup() {
    return FileSystem::homeDirectory() / "Library" / "Application Support" / "MobileSync" / "Backup";
}

} // namespace corvale::DefaultPaths
