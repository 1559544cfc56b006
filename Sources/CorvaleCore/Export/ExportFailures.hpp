#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "Model/CorvaleError.hpp"

/// The errors the user reads when the file system refuses an inspection, a scan or an export: the case
/// that fits where the failing file lies, in the core's own words, with its path.
namespace corvale::ExportFailures {

/// Where the files of one operation lie.
struct Places {
    std::filesystem::path backup;
    /// The export's destination; absent for an inspection or a scan, which write nothing there.
    std::optional<std::filesystem::path> destination;
};

/// The CorvaleError that a file-system failure stands for, by the path it names. In the backup folder:
/// CorvaleError::databaseOpenFailed for Manifest.db, ioFailure for its property lists,
/// chatStorageUnreadable for a stored file. In the temporary folder: ioFailure, that its disk is full or
/// that it cannot be written. Anywhere else, for an export: ioFailure when the disk is full, else
/// destinationNotWritable naming the folder that refused (or the file in the way). Every text names the
/// path and says why in plain words, never the system's own message alone.
CorvaleError describe(const std::system_error& error, const Places& places);

/// Runs `body`; a std::system_error (std::filesystem::filesystem_error included) that it throws comes out as
/// describe() of it. CorvaleErrors and every other exception pass unchanged.
template <class Body> auto translated(const Places& places, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const CorvaleError&) {
        throw;
    } catch (const std::system_error& error) {
        throw describe(error, places);
    }
}

} // namespace corvale::ExportFailures
