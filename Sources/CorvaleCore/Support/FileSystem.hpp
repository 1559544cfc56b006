#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The few file-system operations that are POSIX-specific or shared by several subsystems.
namespace corvale::FileSystem {

/// The current user's home folder ($HOME, else the password database entry).
std::filesystem::path homeDirectory();

/// The user's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryDirectory();

/// Creates a new folder "<prefix><UUID>" in the temporary folder (made first, with its parents, when it is
/// missing), exclusively and with mode 0700. Throws std::system_error when it cannot.
std::filesystem::path makeTemporaryFolder(std::string_view prefix);

/// A new random UUID in upper-case text form (8-4-4-4-12).
std::string makeUUID();

/// A new short name for a file while it is being written: "." + "corvale-tmp-" + 16 random hexadecimal digits
/// (29 bytes, whatever the final name's length). It is hidden, so no listing of chat folders counts it as a
/// media file, and isTemporaryName tells it apart from every name the exporter gives.
std::string makeTemporaryName();

/// Whether a file name has the form that makeTemporaryName gives.
bool isTemporaryName(std::string_view name);

/// A file being written under a temporary name: its open descriptor (write-only) and its path.
struct TemporaryFile {
    int descriptor = -1;
    std::filesystem::path path;
};

/// Creates a new empty file named by makeTemporaryName in `folder`, exclusively and with mode 0600, so that
/// however long the final name is, the temporary one fits. Throws std::system_error when it cannot.
TemporaryFile createTemporaryFile(const std::filesystem::path& folder);

/// Gives an open file `permissions` less the process's umask, the mode a file created with them gets; for a
/// temporary file about to become a final one. Throws std::system_error.
void applyPermissions(int descriptor, std::filesystem::perms permissions);

/// Removes a file or folder tree, ignoring every error.
void removeQuietly(const std::filesystem::path& path) noexcept;

/// Writes the bytes whole to a temporary file beside `target` (createTemporaryFile), then renames it over
/// `target`; the new file gets `permissions` (less the umask). On failure the old file (or nothing) stays;
/// throws std::system_error.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644));

/// Copies a regular file whole to a temporary file beside `target` (createTemporaryFile), then renames it
/// over `target` (replacing an existing file); the copy gets mode 0644 less the umask. On failure the old
/// file (or nothing) stays; throws std::filesystem::filesystem_error.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

/// Lists the entries of a folder, hidden ones included, in the file system's order; throws
/// std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<std::filesystem::path> listFolder(const std::filesystem::path& folder);

/// Whether a directory listing treats the entry as hidden: on Linux, a name that begins with ".".
bool isHidden(const std::filesystem::path& entry);

/// Reads a whole file; throws std::system_error (a folder fails too).
std::string readFile(const std::filesystem::path& path);

} // namespace corvale::FileSystem
