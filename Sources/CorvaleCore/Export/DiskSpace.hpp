#pragma once

#include <cstdint>
#include <filesystem>

/// The free space of a folder's volume, and whether an export of a given size fits in it.
namespace corvale::DiskSpace {

/// The folder whose volume `availableBytes` measures: the path itself when something exists there, else
/// its nearest existing parent, else (a relative path with no existing parent) the home folder.
std::filesystem::path probeFolder(const std::filesystem::path& at);

/// Bytes available to an unprivileged user on the volume of `probeFolder(at)`. Throws std::system_error
/// when the volume cannot be queried, CorvaleError::ioFailure when it reports no usable size.
std::int64_t availableBytes(const std::filesystem::path& at);

/// True when `needed` is 0 or less, else when `available` covers `needed` times `margin` rounded up; an
/// amount that is not finite or outside the signed 64-bit range never fits.
bool hasEnoughSpace(std::int64_t needed, std::int64_t available, double margin);

} // namespace corvale::DiskSpace
