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
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvale::FileSystem {

namespace fs = std::filesystem;

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return fs::path(entry->pw_dir);
    return fs::path("/");
}

fs::path temporaryDirectory() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return fs::path(tmp);
    return fs::path("/tmp");
}

std::string makeUUID() {
    std::array<unsigned char, 16> bytes{};
    bool filled = false;
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        filled = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
    }
    if (!filled) {
        std::random_device rd;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rd());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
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

} // namespace

std::string makeTemporaryName() {
    std::array<unsigned char, temporaryNameDigits / 2> bytes{};
    std::size_t filled = 0;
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

bool isTemporaryName(std::string_view name) {
    if (name.size() != temporaryNamePrefix.size() + temporaryNameDigits ||
        !name.starts_with(temporaryNamePrefix))
        return false;
    for (const char c : name.substr(temporaryNamePrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

fs::path makeTemporaryFolder(std::string_view prefix) {
    const fs::path base = temporaryDirectory();
    // $TMPDIR may name a folder that does not exist yet; what cannot be made shows in the mkdir below.
    std::error_code ignored;
    fs::create_directories(base, ignored);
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

std::vector<fs::path> listFolder(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder), end; it != end; ++it)
        entries.push_back(it->path());
    return entries;
}

void removeQuietly(const fs::path& path) noexcept {
    std::error_code ec;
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
            throw std::system_error(errno, std::generic_category(), "create " + candidate.string());
    }
    throw std::system_error(EEXIST, std::generic_category(), "create temporary file in " + folder.string());
}

namespace {

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Writes every byte to an open descriptor; answers 0 or the errno of the failure.
int writeAll(int fd, const char* bytes, std::size_t count) {
    std::size_t written = 0;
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
    static const mode_t umask = readUmask();
    return static_cast<mode_t>(permissions & fs::perms::mask) & ~umask;
}

} // namespace

void applyPermissions(int descriptor, fs::perms permissions) {
    if (::fchmod(descriptor, permissionsLessUmask(permissions)) != 0)
        throw std::system_error(errno, std::generic_category(), "set permissions");
}

void writeFileAtomically(const fs::path& target, std::string_view bytes, fs::perms permissions) {
    TemporaryFile temp;
    try {
        temp = createTemporaryFile(folderOf(target));
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "write " + target.string());
    }
    int written = writeAll(temp.descriptor, bytes.data(), bytes.size());
    if (written == 0 && ::fchmod(temp.descriptor, permissionsLessUmask(permissions)) != 0)
        written = errno;
    if (const int err = written; err != 0) {
        ::close(temp.descriptor);
        ::unlink(temp.path.c_str());
        throw std::system_error(err, std::generic_category(), "write " + target.string());
    }
    if (const int err = closeAndRename(temp.descriptor, temp.path, target); err != 0)
        throw std::system_error(err, std::generic_category(), "write " + target.string());
}

namespace {

// Whether the regular file at `path` (a link is not followed) holds exactly `bytes`; false whenever it cannot
// be read. Compared block by block, so that no second copy of a large file is held.
bool holdsExactly(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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

void copyFileAtomically(const fs::path& source, const fs::path& target) {
    const auto fail = [&](int err) {
        throw fs::filesystem_error("copy", source, target, std::error_code(err, std::generic_category()));
    };
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno);
    struct stat info {};
    if (const int err = ::fstat(in, &info) != 0  ? errno
                        : S_ISDIR(info.st_mode)  ? EISDIR
                        : !S_ISREG(info.st_mode) ? EINVAL
                                                 : 0;
        err != 0) {
        ::close(in);
        fail(err);
    }
    TemporaryFile temp;
    try {
        temp = createTemporaryFile(folderOf(target));
    } catch (const std::system_error& error) {
        ::close(in);
        fail(error.code().value());
    }
    std::vector<char> block(1 << 20);
    int err = 0;
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (got == 0 || (err = writeAll(temp.descriptor, block.data(), static_cast<std::size_t>(got))) != 0)
            break;
    }
    ::close(in);
    if (err == 0 && ::fchmod(temp.descriptor, permissionsLessUmask(static_cast<fs::perms>(0644))) != 0)
        err = errno;
    if (err != 0) {
        ::close(temp.descriptor);
        ::unlink(temp.path.c_str());
        fail(err);
    }
    if ((err = closeAndRename(temp.descriptor, temp.path, target)) != 0)
        fail(err);
}

bool isHidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name.front() == '.';
}

std::string readFile(const fs::path& path) {
    // A folder opens as a stream on Linux and then reads as empty; it must fail like any unreadable file.
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw std::system_error(EISDIR, std::generic_category(), "read " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "read " + path.string());
    // Read in large blocks: databases of hundreds of megabytes pass through here.
    std::string data;
    const auto size = fs::file_size(path, ec);
    if (!ec)
        data.reserve(static_cast<std::size_t>(size));
    std::string block(1 << 20, '\0');
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        data.append(block.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw std::system_error(EIO, std::generic_category(), "read " + path.string());
    return data;
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int Descriptor::release() noexcept { return std::exchange(fd_, -1); }

int Descriptor::reset() noexcept {
    if (fd_ < 0)
        return 0;
    // Linux frees the descriptor even when close reports an error, so it is never retried.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

[[noreturn]] void throwErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Dates beyond what a file system keeps (some 30 million years either way here) cannot be set.
timespec timespecOf(Date date) {
    constexpr double limit = 1e15;
    if (!std::isfinite(date.secondsSince1970) || std::fabs(date.secondsSince1970) > limit)
        throwErrno(EOVERFLOW, "set the modification date");
    double seconds = std::floor(date.secondsSince1970);
    long nanoseconds = std::lround((date.secondsSince1970 - seconds) * 1e9);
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
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF ||
           error == EPERM || error == ETXTBSY;
}
#endif

// The read-and-write way reuses one buffer per thread; the copy step runs on a few threads at most.
std::vector<char>& copyBuffer(std::size_t size) {
    thread_local std::vector<char> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

} // namespace

std::optional<ReadableFile> openForReading(const fs::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
    return ReadableFile{std::move(fd), static_cast<std::int64_t>(info.st_size)};
}

std::size_t copyBytes(int from, int to, std::size_t count) {
#ifdef __linux__
    for (;;) {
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
    writeBytes(to, buffer.data(), got);
    return got;
}

void writeBytes(int to, const void* bytes, std::size_t count) {
    if (const int err = writeAll(to, static_cast<const char*>(bytes), count); err != 0)
        throwErrno(err, "write");
}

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
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return error;
#endif
}

} // namespace

void PendingFile::publish(const fs::path& target) {
    if (!descriptor_)
        throwErrno(EBADF, "publish", target);
    if (!unnamed()) {
        const int closed = descriptor_.reset();
        if (closed != 0 || ::rename(temporaryPath_.c_str(), target.c_str()) != 0) {
            const int error = closed != 0 ? closed : errno;
            discard();
            throwErrno(error, "write", target);
        }
        temporaryPath_.clear();
        return;
    }
    // A link cannot replace a file. When one is there, the file gets a short name of its own first and
    // that name is renamed over the old file, so that the old one stays until the new one is whole.
    int error = linkUnnamed(descriptor_.get(), target);
    if (error == EEXIST) {
        for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
            const fs::path temp = folder_ / makeTemporaryName();
            error = linkUnnamed(descriptor_.get(), temp);
            if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
                error = errno;
                ::unlink(temp.c_str());
            }
        }
    }
    if (error != 0) {
        discard();
        throwErrno(error, "write", target);
    }
    // The data is in the page cache either way; a close on a local file system reports nothing more.
    descriptor_.reset();
}

void PendingFile::discard() noexcept {
    descriptor_.reset();
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

} // namespace corvale::FileSystem
