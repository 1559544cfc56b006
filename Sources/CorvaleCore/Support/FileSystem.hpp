#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Support/Date.hpp"

/// The few file-system operations that are POSIX-specific or shared by several subsystems.
namespace corvale::FileSystem {

/// The current user's home folder ($HOME, else the password database entry).
std::filesystem::path homeDirectory();

/// The user's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryDirectory();

/// Creates a new folder "<prefix><UUID>" in the temporary folder (made first, with its parents, when it is
/// missing), exclusively and with mode 0700. Throws std::system_error when it cannot. Nothing holds it: a
/// scan's or export's own folder is a TemporaryFolder.
std::filesystem::path makeTemporaryFolder(std::string_view prefix);

/// A new random UUID in upper-case text form (8-4-4-4-12).
std::string makeUUID();

/// A new short name for a file while it is being written: "." + "corvale-tmp-" + 16 random hexadecimal digits
/// (29 bytes, whatever the final name's length). It is hidden, so no listing of chat folders counts it as a
/// media file, and isTemporaryName tells it apart from every name the exporter gives.
std::string makeTemporaryName();

/// The name for trying whether a folder's volume takes names as they are: a name of makeTemporaryName
/// followed by `-"*<>?| .`, characters that FAT and exFAT refuse and an ending that Windows drops.
std::string probeName(std::string_view temporaryName);

/// Whether a name has the form that makeTemporaryName or probeName gives (a probe name also without the
/// trailing dots and blanks that some volumes drop).
bool isTemporaryName(std::string_view name);

/// Removes every entry of `folder` whose name isTemporaryName recognises (folders only when empty, and
/// nothing in sub-folders): what a write cut off before its rename, or a name probe, left. Ignores every
/// error.
void removeTemporaryFiles(const std::filesystem::path& folder) noexcept;

/// A file being written under a temporary name: its open descriptor (write-only) and its path.
struct TemporaryFile {
    int descriptor = -1;
    std::filesystem::path path;
};

/// Creates a new empty file named by makeTemporaryName in `folder`, exclusively and with mode 0600, so that
/// however long the final name is, the temporary one fits. Throws std::system_error when it cannot.
TemporaryFile createTemporaryFile(const std::filesystem::path& folder);

/// Gives an open file `permissions` less the process's umask, the mode a file created with them gets; for a
/// temporary file about to become a final one. Where the volume cannot change modes (FAT drives, some
/// network shares: ENOSYS, EPERM, ENOTSUP) the file keeps the mode it has. Throws std::system_error.
void applyPermissions(int descriptor, std::filesystem::perms permissions);

/// Removes a file or folder tree, ignoring every error.
void removeQuietly(const std::filesystem::path& path) noexcept;

/// Writes the bytes whole to a temporary file beside `target` (createTemporaryFile), then renames it over
/// `target`; the new file gets `permissions` (less the umask) where the volume keeps modes. On failure the
/// old file (or nothing) stays; throws std::system_error.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644));

/// The mode of files in a private temporary folder: decrypted data is for this user alone.
inline constexpr std::filesystem::perms privateFilePermissions = static_cast<std::filesystem::perms>(0600);

/// As writeFileAtomically, unless `target` is already a regular file (not a link) holding exactly `bytes`,
/// which is then left as it is. Answers whether it wrote. Throws what writeFileAtomically throws.
bool writeFileIfChanged(const std::filesystem::path& target, std::string_view bytes,
                        std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644));

/// Copies a regular file whole to a temporary file beside `target` (createTemporaryFile), then renames it
/// over `target` (replacing an existing file); the copy gets `permissions` less the umask where the
/// volume keeps modes. On failure the old file (or nothing) stays; throws std::filesystem::filesystem_error naming `source` when it cannot be
/// read (one that is not a regular file is never opened for reading, so it cannot block) and `target` when
/// it cannot be written.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644));

/// Lists the entries of a folder, hidden ones included, in the file system's order; throws
/// std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<std::filesystem::path> listFolder(const std::filesystem::path& folder);

/// Whether a directory listing treats the entry as hidden: on Linux, a name that begins with ".".
bool isHidden(const std::filesystem::path& entry);

/// Reads a whole regular file; throws std::filesystem::filesystem_error naming it (ENOENT when missing,
/// EISDIR for a folder, EINVAL for anything else that is not a regular file, which is never read).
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

/// Opens a regular file for reading without ever waiting for it (a FIFO or device is refused, not read).
/// Absent when nothing is at `path` (or a component of it is not a folder); throws
/// std::filesystem::filesystem_error naming it when it cannot be opened, is a folder (EISDIR) or is not a
/// regular file (EINVAL).
std::optional<ReadableFile> openForReading(const std::filesystem::path& path);

/// Which file or folder a path leads to, links followed: its device and inode, the same whatever path
/// (a second spelling, a link, a bind mount) leads there.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of what is at `path`; absent when nothing can be found there.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path) noexcept;

/// Takes the exclusive advisory lock (flock) of a folder without waiting for it. Absent when someone else
/// holds it; otherwise a descriptor that holds it until closed, or that holds nothing where the folder's
/// file system keeps no such locks. Throws std::filesystem::filesystem_error when the folder cannot be
/// opened.
std::optional<Descriptor> tryLockFolder(const std::filesystem::path& folder);

/// A private folder of one scan or export in the temporary folder, "<prefix><UUID>", made exclusively with
/// mode 0700 and locked for as long as this object lives, so that removeAbandonedTemporaryFolders run by
/// another scan or export leaves it alone. Destroyed without `remove`, it only lets go of the lock: the
/// folder is then abandoned, and the next run removes it. Move-only.
class TemporaryFolder {
public:
    /// Makes one (the temporary folder first, with its parents, when it is missing). Throws
    /// std::filesystem::filesystem_error naming the folder it could not make.
    static TemporaryFolder create(std::string_view prefix);

    const std::filesystem::path& path() const noexcept { return path_; }
    /// Removes the folder with everything in it, ignoring every error.
    void remove() const noexcept;

private:
    TemporaryFolder(std::filesystem::path path, Descriptor lock)
        : path_(std::move(path)), lock_(std::move(lock)) {}

    std::filesystem::path path_;
    Descriptor lock_;
};

/// Removes the folders "<prefix><UUID>" of the temporary folder, for each of the prefixes, that no live
/// TemporaryFolder holds: those of a run that was killed. Nothing else is touched: no entry of another
/// name, no file, no link, nothing of another user. Ignores every error.
void removeAbandonedTemporaryFolders(const std::vector<std::string_view>& prefixes) noexcept;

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
