#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Controller/CoreOperations.hpp"
#include "Controller/RememberedLocations.hpp"

/// The core library's small services as the view model uses them, and the real `CoreOperations`.
namespace pellmoor::CoreBridge {

/// The core's long operations, each with a fresh `Exporter` of the current time zone and locale.
std::shared_ptr<CoreOperations> realOperations();

/// "Lorewick/preferences.json" inside the given folder.
std::filesystem::path preferencesFile(const std::filesystem::path& in);
/// The remembered locations of the file; all absent when it is missing or unreadable.
RememberedLocations loadPreferences(const std::filesystem::path& from);
/// Writes the whole record atomically, leaving out a path that is not UTF-8 (the file holds text only);
/// throws the file system's errors.
void savePreferences(const RememberedLocations& preferences, const std::filesystem::path& to);
/// The remembered path when it is an existing folder, else the home folder's "Desktop", else the home
/// folder, else nothing.
std::optional<std::filesystem::path> resolvedDefaultDestination(const std::optional<std::string>& lastPath,
                                                                const std::filesystem::path& home);
/// Whether `available` covers `needed` times `margin`, rounded up (always true for needed 0 or less).
bool hasEnoughSpace(std::int64_t needed, std::int64_t available, double margin);
/// Seconds left of an export, when there is an estimate.
std::optional<double> remaining(double elapsed, std::int64_t completed, std::int64_t total);
/// "About 2 minutes left" and the like.
std::string formatRemaining(double seconds);

} // namespace pellmoor::CoreBridge
