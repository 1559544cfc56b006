#include "Export/DiskSpace.hpp"

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include <sys/statvfs.h>

#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/FileSystem.hpp"

namespace corvale::DiskSpace {

namespace fs = std::filesystem;

namespace {

bool somethingExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

/// The blocks available to unprivileged users times the fragment size; no value when the volume gives no
/// block size. Throws std::system_error when the volume cannot be queried.
std::optional<std::int64_t> volumeAvailableBytes(const fs::path& probe) {
    struct statvfs info {};
    if (::statvfs(probe.c_str(), &info) != 0) {
        const int error = errno;
        throw std::system_error(error, std::generic_category(), "read free space of " + probe.string());
    }
    const unsigned long long unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    if (unit == 0)
        return std::nullopt;
    const unsigned long long blocks = info.f_bavail;
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (blocks > largest / unit)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * unit);
}

} // namespace

fs::path probeFolder(const fs::path& at) {
    // A destination that does not exist yet will be created on its nearest existing parent's volume.
    fs::path probe = at;
    while (!probe.empty() && !somethingExists(probe)) {
        const fs::path parent =
            probe.has_filename() ? probe.parent_path() : probe.parent_path().parent_path();
        if (parent == probe)
            break;
        probe = parent;
    }
    if (probe.empty() || !somethingExists(probe))
        return FileSystem::homeDirectory();
    return probe;
}

std::int64_t availableBytes(const fs::path& at) {
    const fs::path probe = probeFolder(at);
    if (const std::optional<std::int64_t> bytes = volumeAvailableBytes(probe))
        return *bytes;
    throw FailureMessages::ioFailure(FailureMessages::Id::freeSpaceUnknown, {probe.string()});
}

bool hasEnoughSpace(std::int64_t needed, std::int64_t available, double margin) {
    if (needed <= 0)
        return true;
    const double required = std::ceil(static_cast<double>(needed) * margin);
    // 2^63 is exactly representable; every double below it and at or above -2^63 converts safely.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(required) || required >= limit || required < -limit)
        return false;
    return available >= static_cast<std::int64_t>(required);
}

} // namespace corvale::DiskSpace
