#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Date.hpp"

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

/// As writeFileAtomically, unless `target` is already a regular file (not a link) holding exactly `bytes`,
/// which is then left as it is. Answers whether it wrote. Throws what writeFileAtomically throws.
bool writeFileIfChanged(const std::filesystem::path& target, std::string_view bytes,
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

/// An open file descriptor, closed when its owner goes. Move-only.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    /// Closes the descriptor (if any); answers 0 or the errno of a failed close.
    int reset() noexcept;

private:
    int fd_ = -1;
};

/// A regular file opened for reading, with its size when it was opened.
struct ReadableFile {
    Descriptor descriptor;
    std::int64_t size = 0;
};

/// Opens a regular file for reading. Absent when nothing is at `path` (or a component of it is not a
/// folder); throws std::system_error when it cannot be opened or is not a regular file.
std::optional<ReadableFile> openForReading(const std::filesystem::path& path);

/// Copies up to `count` bytes from `from` to `to` at their current offsets, through the kernel's copy where
/// the pair of files allows it, else by reading and writing; answers the bytes copied, 0 only at the end of
/// `from`. Throws std::system_error.
std::size_t copyBytes(int from, int to, std::size_t count);

/// Writes every byte to `to`. Throws std::system_error.
void writeBytes(int to, const void* bytes, std::size_t count);

/// Reads up to `count` bytes, fewer only at the end of the file. Throws std::system_error.
std::size_t readBytes(int from, void* bytes, std::size_t count);

/// Sets the modification (and access) date of an open file, to the nanosecond the value holds. Throws
/// std::system_error.
void setModificationDate(int descriptor, Date date);
/// As above, for the file at `path` (a symbolic link is followed).
void setModificationDate(const std::filesystem::path& path, Date date);

/// Renames `from` to `to`, replacing a file there; both stay on one file system. Throws std::system_error
/// (EXDEV across file systems, ENOENT when `from` is missing).
void renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

/// A new file being written where no final name shows it: an unnamed file in its folder (O_TMPFILE) where
/// the file system has them, else a makeTemporaryName file there; mode 0600 either way. Only `publish`
/// gives it a final name; destroyed before, it disappears with everything written to it.
class PendingFile {
public:
    /// Creates one in `folder`; with `allowUnnamed` false it always takes a temporary name. Throws
    /// std::system_error.
    static PendingFile create(const std::filesystem::path& folder, bool allowUnnamed = true);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    ~PendingFile() { discard(); }

    /// The write-only descriptor, open until publish or discard.
    int descriptor() const noexcept { return descriptor_.get(); }
    /// Whether the file has no name at all while it is written.
    bool unnamed() const noexcept { return temporaryPath_.empty(); }

    /// Closes the file and gives it the name `target` in its folder, replacing a file there. Throws
    /// std::system_error; then the file is gone and `target` is as it was.
    void publish(const std::filesystem::path& target);
    /// Closes and removes the file, unless published. Never throws.
    void discard() noexcept;

private:
    PendingFile(Descriptor descriptor, std::filesystem::path folder, std::filesystem::path temporaryPath);

    Descriptor descriptor_;
    std::filesystem::path folder_;
    std::filesystem::path temporaryPath_; // empty for an unnamed file
};

} // namespace corvale::FileSystem
