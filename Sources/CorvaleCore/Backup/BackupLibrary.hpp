#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "Backup/BackupAccess.hpp"
#include "Backup/BackupLibrarySnapshot.hpp"

/// Listing and measuring of the device backups under a backup root. Nothing here throws.
namespace corvale::BackupLibrary {

/// Lists the entries of a folder, hidden ones included, in the file system's order; throws
/// std::filesystem::filesystem_error when the folder cannot be listed.
using FolderLister = std::function<std::vector<std::filesystem::path>(const std::filesystem::path&)>;

/// The root's access state and, when it is readable, every device folder under it (or the root itself when it
/// is a backup and holds none) that inspects successfully, without sizes: newest first, undated last, ties by
/// name, then listing order.
BackupLibrarySnapshot diagnose(const std::filesystem::path& root);
/// As above, with the root listed (and its access decided) by `list`.
BackupLibrarySnapshot diagnose(const std::filesystem::path& root, const FolderLister& list);

/// readable when the root is a folder that can be listed; denied when it, or the parent of a missing root,
/// cannot be listed because access is refused; missing otherwise.
BackupAccess access(const std::filesystem::path& to);
/// As above, with folders listed by `list`.
BackupAccess access(const std::filesystem::path& to, const FolderLister& list);

/// Whether the error means that access was refused (EACCES or EPERM).
bool isPermissionError(const std::error_code& code);
/// Whether the error is a std::system_error (file-system errors included) whose code refuses access.
bool isPermissionError(const std::exception& error);

/// Total size of the regular files below the folder, leaving out hidden entries and everything inside hidden
/// folders and not following symbolic links; unreadable parts add nothing, and a folder that cannot be listed
/// gives 0.
std::int64_t folderByteCount(const std::filesystem::path& at);

} // namespace corvale::BackupLibrary
