#pragma once

#include <filesystem>

namespace corvale::DefaultPaths {

/// The current user's home folder with "Library/Application Support/MobileSync/Backup" appended;
/// computed on every call, neither checked nor created.
std::filesystem::path mobileSyncBackup();

} // namespace corvale::DefaultPaths
