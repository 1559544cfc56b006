#include "Support/FileSystem.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvale::FileSystem {

namespace fs = std::filesystem;

// An empty HOME counts as unset, since an empty path would make joined paths relative to the
// current folder. The root folder is the last resort, so the result is not empty.
fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);
    // The entry points into storage that a later password lookup may overwrite, so its folder is
    // copied into a path at once.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return fs::path(entry->pw_dir);
    return fs::path("/");
}

fs::path temporaryDirectory() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return fs::path(tmp);
    return fs::path("/tmp");
}

// Sixteen random bytes become 32 digits and 4 hyphens, 36 characters in all.
std::string makeUUID() {
    std::array<unsigned char, 16> bytes{};
    bool filled = false;
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        filled = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
    }
    // A failed open or a short read lands here, and all 16 bytes are drawn again, so a partly
    // filled array is not used.
    if (!filled) {
        std::random_device rd;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rd());
    }
    // The upper half of byte 6 is fixed and its lower half stays random: 0xAB becomes 0x0B, then
    // 0x4B, which prints as "4B".
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed: 0xFF becomes 0x3F, then 0xBF. The digit printed here is
    // therefore 8, 9, A or B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen goes in before bytes 4, 6, 8 and 10, which groups the bytes 4-2-2-2-6 and so
        // the digits 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0F];
    }
    return out;
}

namespace {

constexpr std::string_view temporaryNamePrefix = ".corvale-tmp-";
constexpr std::size_t temporaryNameDigits = 16;
constexpr std::string_view probeSuffix = "-\"*<>?| .";

} // namespace

std::string makeTemporaryName() {
    // Each byte gives two digits, so 16 digits need 8 bytes.
    std::array<unsigned char, temporaryNameDigits / 2> bytes{};
    std::size_t filled = 0;
    // getrandom may be interrupted or deliver fewer bytes than asked, so the loop goes on from
    // `filled`. On another error only the bytes still missing come from random_device.
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::random_device rd;
            for (; filled < bytes.size(); ++filled)
                bytes[filled] = static_cast<unsigned char>(rd());
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string name(temporaryNamePrefix);
    for (const unsigned char b : bytes) {
        name += hex[b >> 4];
        name += hex[b & 0x0F];
    }
    return name;
}

std::string probeName(std::string_view temporaryName) {
    return std::string(temporaryName) + std::string(probeSuffix);
}

bool isTemporaryName(std::string_view name) {
    const std::size_t length = temporaryNamePrefix.size() + temporaryNameDigits;
    if (name.size() < length || !name.starts_with(temporaryNamePrefix))
        return false;
    for (const char c : name.substr(temporaryNamePrefix.size(), temporaryNameDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    const std::string_view suffix = name.substr(length);
    if (suffix.empty() || suffix == probeSuffix)
        return true;
    const std::size_t kept = probeSuffix.find_last_not_of(". ") + 1;
    return suffix.size() >= kept && probeSuffix.starts_with(suffix) &&
           probeSuffix.substr(suffix.size()).find_first_not_of(". ") == std::string_view::npos;
}

fs::path makeTemporaryFolder(std::string_view prefix) {
    const fs::path base = temporaryDirectory();
    // $TMPDIR may name a folder that does not exist yet; what cannot be made shows in the mkdir below.
    std::error_code ignored;
    fs::create_directories(base, ignored);
    // mkdir both tests and creates in one step, so a folder that already exists is never taken
    // over. Only a name clash is retried, with a new UUID; any other error would repeat and is
    // thrown at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = base / (std::string(prefix) + makeUUID());
        if (::mkdir(candidate.c_str(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
            throw std::system_error(errno, std::generic_category(),
                                    "create temporary folder " + candidate.string());
    }
    throw std::system_error(EEXIST, std::generic_category(), "create temporary folder");
}

void removeTemporaryFiles(const fs::path& folder) noexcept {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!isTemporaryName(it->path().filename().string()))
            continue;
        const fs::file_status status = it->symlink_status(typeError);
        if (typeError)
            continue;
        // A folder of ours is only ever the empty one that tries a volume's names; rmdir takes nothing else.
        if (fs::is_directory(status))
            ::rmdir(it->path().c_str());
        else
            ::unlink(it->path().c_str());
    }
}

std::vector<fs::path> listFolder(const fs::path& folder) {
    std::vector<fs::path> entries;
    // Both opening the folder and stepping the iterator throw on failure, so a partial list is
    // never returned. The entries "." and ".." are skipped by the iterator itself.
    for (fs::directory_iterator it(folder), end; it != end; ++it)
        entries.push_back(it->path());
    return entries;
}

void removeQuietly(const fs::path& path) noexcept {
    std::error_code ec;
    // The error_code overload reports failures in `ec`, which is dropped. A symbolic link is
    // removed itself, not what it points to.
    fs::remove_all(path, ec);
}

TemporaryFile createTemporaryFile(const fs::path& folder) {
    // 64 random bits make a clash all but impossible; the retries only cover a stale file of a crashed run.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path candidate = folder / makeTemporaryName();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return {fd, std::move(candidate)};
        if (errno != EEXIST)
            throw fs::filesystem_error("create", candidate, std::error_code(errno, std::generic_category()));
    }
    throw fs::filesystem_error("create", folder, std::make_error_code(std::errc::file_exists));
}

namespace {

// The temporary file must be in the target's own folder, because rename cannot cross file systems.
// A bare "a.txt" has no parent path, so "." stands for the current folder.
fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Writes every byte to an open descriptor; answers 0 or the errno of the failure.
int writeAll(int fd, const char* bytes, std::size_t count) {
    std::size_t written = 0;
    // write may accept only part of the bytes, so each round continues after those already
    // written. A count of 0 makes no call and answers 0.
    while (written < count) {
        const ssize_t n = ::write(fd, bytes + written, count - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Closes the temporary file and moves it over the target; on failure removes it and answers the errno.
int closeAndRename(int fd, const fs::path& temp, const fs::path& target) {
    // The descriptor is closed before the rename because close can still report a failed write; in
    // that case the target is left untouched. The descriptor is used up whatever the result.
    int err = ::close(fd) != 0 ? errno : 0;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.c_str());
    return err;
}

// The process's umask, read once. Linux tells it without changing it; elsewhere it is read by setting it
// and putting it back at once.
mode_t readUmask() {
    // The mask is printed in octal, so a line with 0022 gives 18 in decimal. A missing file or a
    // missing line leads to the fallback below.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

mode_t permissionsLessUmask(fs::perms permissions) {
    // Kept for the life of the process, so a later change of the umask is not seen. The static's
    // initialization runs once even when several threads arrive together.
    static const mode_t umask = readUmask();
    // Clears the bits set in the umask: 0666 with umask 027 gives 0640. This is needed because
    // fchmod, unlike open, does not apply the umask.
    return static_cast<mode_t>(permissions & fs::perms::mask) & ~umask;
}

// Sets the mode; answers 0 or the errno. The mode is a courtesy: where the volume keeps none (FAT through
// FUSE, some network shares), the file is written without it.
int setMode(int descriptor, fs::perms permissions) {
    if (::fchmod(descriptor, permissionsLessUmask(permissions)) == 0)
        return 0;
    const int error = errno;
    return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ? 0 : error;
}

} // namespace

void applyPermissions(int descriptor, fs::perms permissions) {
    if (const int error = setMode(descriptor, permissions); error != 0)
        throw std::system_error(error, std::generic_category(), "set permissions");
}

namespace {

[[noreturn]] void throwWriteError(int error, const fs::path& target) {
    throw fs::filesystem_error("write", target, std::error_code(error, std::generic_category()));
}

} // namespace

void writeFileAtomically(const fs::path& target, std::string_view bytes, fs::perms permissions) {
    TemporaryFile temp;
    try {
        temp = createTemporaryFile(folderOf(target));
    } catch (const std::system_error& error) {
        throwWriteError(error.code().value(), target);
    }
    int written = writeAll(temp.descriptor, bytes.data(), bytes.size());
    if (written == 0)
        written = setMode(temp.descriptor, permissions);
    if (const int err = written; err != 0) {
        ::close(temp.descriptor);
        ::unlink(temp.path.c_str());
        throwWriteError(err, target);
    }
    if (const int err = closeAndRename(temp.descriptor, temp.path, target); err != 0)
        throwWriteError(err, target);
}

namespace {

// Whether the regular file at `path` (a link is not followed, a FIFO not waited on) holds exactly `bytes`;
// false whenever it cannot be read. Compared block by block, so that no second copy of a large file is held.
bool holdsExactly(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                static_cast<std::uint64_t>(info.st_size) == bytes.size();
    std::array<char, 1 << 16> block;
    for (std::size_t at = 0; same && at < bytes.size();) {
        const ssize_t got = ::read(fd, block.data(), std::min(block.size(), bytes.size() - at));
        if (got < 0 && errno == EINTR)
            continue;
        same = got > 0 && std::memcmp(block.data(), bytes.data() + at, static_cast<std::size_t>(got)) == 0;
        at += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    // A file that grew since it was measured is not the same.
    same = same && ::read(fd, block.data(), 1) == 0;
    ::close(fd);
    return same;
}

} // namespace

bool writeFileIfChanged(const fs::path& target, std::string_view bytes, fs::perms permissions) {
    if (holdsExactly(target, bytes))
        return false;
    writeFileAtomically(target, bytes, permissions);
    return true;
}

void copyFileAtomically(const fs::path& source, const fs::path& target, fs::perms permissions) {
    // Each failure names the side it happened on: the source that cannot be read, or the target.
    const auto fail = [&](int err) {
        throw fs::filesystem_error("write", target, std::error_code(err, std::generic_category()));
    };
    const auto failReading = [&](int err) {
        throw fs::filesystem_error("read", source, std::error_code(err, std::generic_category()));
    };
    std::optional<ReadableFile> opened;
    try {
        opened = openForReading(source);
    } catch (const std::system_error& error) {
        failReading(error.code().value());
    }
    if (!opened)
        failReading(ENOENT);
    const int in = opened->descriptor.release();
    TemporaryFile temp;
    try {
        temp = createTemporaryFile(folderOf(target));
    } catch (const std::system_error& error) {
        ::close(in);
        fail(error.code().value());
    }
    std::vector<char> block(1 << 20);
    int err = 0;
    bool readFailed = false;
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            readFailed = true;
            break;
        }
        if (got == 0 || (err = writeAll(temp.descriptor, block.data(), static_cast<std::size_t>(got))) != 0)
            break;
    }
    ::close(in);
    if (err == 0)
        err = setMode(temp.descriptor, permissions);
    if (err != 0) {
        ::close(temp.descriptor);
        ::unlink(temp.path.c_str());
        if (readFailed)
            failReading(err);
        fail(err);
    }
    if ((err = closeAndRename(temp.descriptor, temp.path, target)) != 0)
        fail(err);
}

// Looks at the last component only, so "a/.b" is hidden and ".a/b" is not. A path ending in a
// slash has an empty last component and counts as not hidden.
bool isHidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name.front() == '.';
}

std::string readFile(const fs::path& path) {
    const auto fail = [&](int err) {
        throw fs::filesystem_error("read", path, std::error_code(err, std::generic_category()));
    };
    std::optional<ReadableFile> file;
    try {
        file = openForReading(path);
    } catch (const std::system_error& error) {
        fail(error.code().value());
    }
    if (!file)
        fail(ENOENT);
    // Read in large blocks: databases of hundreds of megabytes pass through here. Most files are small (a
    // manifest, a chat list), and a block of a megabyte for each would cost more than reading them.
    std::string data;
    data.reserve(static_cast<std::size_t>(file->size));
    std::string block(std::clamp<std::size_t>(static_cast<std::size_t>(file->size) + 1, 4096, 1 << 20), '\0');
    for (;;) {
        const ssize_t got = ::read(file->descriptor.get(), block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            return data;
        data.append(block.data(), static_cast<std::size_t>(got));
    }
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test, a self-move would close the descriptor that it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// Hands the descriptor to the caller, who must close it; this object then holds -1 and its
// destructor does nothing.
int Descriptor::release() noexcept { return std::exchange(fd_, -1); }

// The field becomes -1 before close runs, so even after an error a second reset, or the
// destructor, cannot close a number that the system may have given to another file.
int Descriptor::reset() noexcept {
    if (fd_ < 0)
        return 0;
    // Linux frees the descriptor even when close reports an error, so it is never retried.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

[[noreturn]] void throwErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Dates beyond what a file system keeps (some 30 million years either way here) cannot be set.
timespec timespecOf(Date date) {
    constexpr double limit = 1e15;
    // NaN and infinities are refused along with values past the limit, because converting them to
    // an integer type below would be undefined.
    if (!std::isfinite(date.secondsSince1970) || std::fabs(date.secondsSince1970) > limit)
        throwErrno(EOVERFLOW, "set the modification date");
    // Rounding down keeps the nanoseconds from being negative for dates before 1970: -0.25 gives
    // seconds -1 and nanoseconds 750,000,000.
    double seconds = std::floor(date.secondsSince1970);
    long nanoseconds = std::lround((date.secondsSince1970 - seconds) * 1e9);
    // Rounding can reach a full second, which is not a valid nanosecond count: 0.9999999999 gives
    // 1,000,000,000 and is carried over to second 1, nanosecond 0.
    if (nanoseconds >= 1'000'000'000) {
        seconds += 1;
        nanoseconds -= 1'000'000'000;
    }
    timespec value{};
    value.tv_sec = static_cast<time_t>(seconds);
    value.tv_nsec = nanoseconds;
    return value;
}

#ifdef __linux__
// Errors with which copy_file_range says that this pair of files needs the read-and-write way.
bool kernelCopyUnsupported(int error) {
    // A real fault behind one of these codes, such as a closed descriptor, is not lost: the
    // fallback's read or write meets it again and throws.
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF ||
           error == EPERM || error == ETXTBSY;
}
#endif

// The read-and-write way reuses one buffer per thread; the copy step runs on a few threads at most.
std::vector<char>& copyBuffer(std::size_t size) {
    // Grows to the largest size asked for on this thread and does not shrink. Bytes from earlier
    // calls stay in it, so a caller may use only what it has just read.
    thread_local std::vector<char> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

} // namespace

std::optional<ReadableFile> openForReading(const fs::path& path) {
    // Without O_NONBLOCK an open of a FIFO waits for a writer that never comes; O_NOCTTY keeps a terminal
    // device from becoming the process's. Neither changes how a regular file reads once the flag is off.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throwErrno(errno, "open", path);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throwErrno(errno, "open", path);
    if (!S_ISREG(info.st_mode))
        throwErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "open", path);
    if (const int flags = ::fcntl(fd.get(), F_GETFL);
        flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throwErrno(errno, "open", path);
    return ReadableFile{std::move(fd), static_cast<std::int64_t>(info.st_size)};
}

std::optional<FileIdentity> identityOf(const fs::path& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<Descriptor> tryLockFolder(const fs::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        throwErrno(errno, "open", folder);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        // A file system without these locks (some network shares) cannot tell; the run goes on unguarded
        // rather than not at all.
        return fd;
    }
}

namespace {

bool isUUIDText(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

TemporaryFolder TemporaryFolder::create(std::string_view prefix) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path folder;
        try {
            folder = makeTemporaryFolder(prefix);
        } catch (const std::system_error& error) {
            throwErrno(error.code().value(), "create temporary folder", temporaryDirectory());
        }
        Descriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock)
            throwErrno(errno, "create temporary folder", folder);
        // Waiting is safe: whoever else holds the lock of a new, empty folder is a clean-up that is removing
        // it right now. Once the lock is ours, a folder that clean-up removed meanwhile has no links left.
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat info {};
        if (::fstat(lock.get(), &info) == 0 && info.st_nlink == 0)
            continue;
        return TemporaryFolder(std::move(folder), std::move(lock));
    }
    throwErrno(EEXIST, "create temporary folder", temporaryDirectory());
}

void TemporaryFolder::remove() const noexcept { removeQuietly(path_); }

void removeAbandonedTemporaryFolders(const std::vector<std::string_view>& prefixes) noexcept {
    std::error_code ec;
    const fs::path base = temporaryDirectory();
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool ours = false;
        for (const std::string_view prefix : prefixes)
            if (name.starts_with(prefix) && isUUIDText(std::string_view(name).substr(prefix.size()))) {
                ours = true;
                break;
            }
        if (!ours)
            continue;
        Descriptor folder(::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder)
            continue;
        struct stat info {};
        if (::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a live run holds it, or nothing can tell
        removeQuietly(it->path());
    }
}

// One call may copy less than `count`, so a caller wanting more repeats it until it answers 0.
std::size_t copyBytes(int from, int to, std::size_t count) {
#ifdef __linux__
    for (;;) {
        // Null offsets make the kernel use and advance both descriptors' own positions. That lets
        // the fallback, or the next call, continue from the same place.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, count, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (!kernelCopyUnsupported(errno))
            throwErrno(errno, "copy");
        break;
    }
#endif
    std::vector<char>& buffer = copyBuffer(count);
    const std::size_t got = readBytes(from, buffer.data(), count);
    // Writes just the `got` bytes, since a short read at the end of the file leaves the rest of
    // the buffer stale.
    writeBytes(to, buffer.data(), got);
    return got;
}

void writeBytes(int to, const void* bytes, std::size_t count) {
    if (const int err = writeAll(to, static_cast<const char*>(bytes), count); err != 0)
        throwErrno(err, "write");
}

// Repeats short reads until `count` bytes are in or read answers 0, so a smaller result means the
// end was reached. An error after some bytes throws, and the descriptor's offset has by then moved
// past them.
std::size_t readBytes(int from, void* bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(from, static_cast<char*>(bytes) + got, count - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "read");
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void setModificationDate(int descriptor, Date date) {
    // The first element is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {timespecOf(date), timespecOf(date)};
    if (::futimens(descriptor, times) != 0)
        throwErrno(errno, "set the modification date");
}

void setModificationDate(const fs::path& path, Date date) {
    const timespec times[2] = {timespecOf(date), timespecOf(date)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throwErrno(errno, "set the modification date of", path);
}

void renameFile(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwErrno(errno, "rename", from);
}

PendingFile::PendingFile(Descriptor descriptor, fs::path folder, fs::path temporaryPath)
    : descriptor_(std::move(descriptor)), folder_(std::move(folder)),
      temporaryPath_(std::move(temporaryPath)) {}

// The source's path is emptied explicitly, as a moved-from path has no guaranteed content.
// Otherwise the source's destructor could unlink the file that now belongs to this object.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : descriptor_(std::move(other.descriptor_)), folder_(std::move(other.folder_)),
      temporaryPath_(std::exchange(other.temporaryPath_, fs::path())) {}

PendingFile PendingFile::create(const fs::path& folder, bool allowUnnamed) {
#ifdef O_TMPFILE
    if (allowUnnamed) {
        Descriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd)
            return PendingFile(std::move(fd), folder, fs::path());
        // These say that the file system (or the kernel) has no unnamed files; the named way follows.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throwErrno(errno, "create a file in", folder);
    }
#else
    (void)allowUnnamed;
#endif
    // From here the PendingFile owns the descriptor, and its non-empty path is what marks the file
    // as a named one.
    TemporaryFile temp = createTemporaryFile(folder);
    return PendingFile(Descriptor(temp.descriptor), folder, std::move(temp.path));
}

namespace {

// Links an unnamed file's inode at `target`; answers 0 or the errno. Through /proc first: linking by the
// descriptor itself (AT_EMPTY_PATH) needs a privilege that ordinary users lack.
int linkUnnamed(int fd, const fs::path& target) {
#ifndef AT_EMPTY_PATH
    (void)fd;
    (void)target;
    return EOPNOTSUPP; // never reached: there are no unnamed files without O_TMPFILE
#else
    // This entry is a symbolic link to the open file, so AT_SYMLINK_FOLLOW is needed to link the
    // file itself and not the entry.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // Saved before the second attempt can overwrite it; if both attempts fail, the first error is
    // the one answered.
    const int error = errno;
    // ENOENT may mean that /proc is not mounted, so the descriptor is tried directly. It can also
    // mean that the target's folder is missing, in which case this fails as well.
    if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return error;
#endif
}

} // namespace

// Works once: success or failure both leave the descriptor closed, and a further call throws
// EBADF. A named file is closed and renamed; an unnamed one is linked into place while still open,
// since closing it first would destroy it.
void PendingFile::publish(const fs::path& target) {
    if (!descriptor_)
        throwErrno(EBADF, "publish", target);
    if (!unnamed()) {
        const int closed = descriptor_.reset();
        if (closed != 0 || ::rename(temporaryPath_.c_str(), target.c_str()) != 0) {
            // When close failed, the rename was not attempted, so errno is read only if close
            // succeeded. It is also read before discard, whose own calls could change it.
            const int error = closed != 0 ? closed : errno;
            discard();
            throwErrno(error, "write", target);
        }
        // Once the rename has succeeded the temporary name is no longer this object's, so the
        // destructor must not unlink it.
        temporaryPath_.clear();
        return;
    }
    // A link cannot replace a file. When one is there, the file gets a short name of its own first and
    // that name is renamed over the old file, so that the old one stays until the new one is whole.
    int error = linkUnnamed(descriptor_.get(), target);
    if (error == EEXIST) {
        // Inside the loop EEXIST means that the temporary name is taken, so another is drawn, up
        // to 8 times. Success or a different error ends the loop.
        for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
            const fs::path temp = folder_ / makeTemporaryName();
            error = linkUnnamed(descriptor_.get(), temp);
            // The link worked but the rename did not: its errno replaces the 0, and the extra name
            // is removed so that no stray file remains.
            if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
                error = errno;
                ::unlink(temp.c_str());
            }
        }
    }
    if (error != 0) {
        // With no name left, closing the descriptor is enough for the system to free the file and
        // its data.
        discard();
        throwErrno(error, "write", target);
    }
    // The data is in the page cache either way; a close on a local file system reports nothing more.
    descriptor_.reset();
}

// Can be called repeatedly, and does nothing after a publish or a move, because both leave no
// descriptor and an empty path.
void PendingFile::discard() noexcept {
    descriptor_.reset();
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

} // namespace corvale::FileSystem
