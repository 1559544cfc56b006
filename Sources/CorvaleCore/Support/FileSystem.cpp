#include "Support/FileSystem.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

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

} // namespace corvale::FileSystem
