#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/// The few file-system operations that are POSIX-specific or shared by several subsystems.
namespace corvale::FileSystem {

/// The current user's home folder ($HOME, else the password database entry).
std::filesystem::path homeDirectory();

/// The user's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryDirectory();

/// Creates a new folder "<prefix><UUID>" in the temporary folder, exclusively and with mode 0700.
/// Throws std::system_error when it cannot.
std::filesystem::path makeTemporaryFolder(std::string_view prefix);

/// A new random UUID in upper-case text form (8-4-4-4-12).
std::string makeUUID();

/// Removes a file or folder tree, ignoring every error.
void removeQuietly(const std::filesystem::path& path) noexcept;

/// Writes the bytes whole to a temporary name beside `target`, then renames it over `target`.
/// On failure the old file (or nothing) stays; throws std::system_error.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

/// Copies a file whole to a temporary name beside `target`, then renames it over `target` (replacing an
/// existing file). On failure the old file (or nothing) stays; throws std::filesystem::filesystem_error.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

/// Whether a directory listing treats the entry as hidden: on Linux, a name that begins with ".".
bool isHidden(const std::filesystem::path& entry);

/// Reads a whole file; throws std::system_error (a folder fails too).
std::string readFile(const std::filesystem::path& path);

} // namespace corvale::FileSystem
