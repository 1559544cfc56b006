#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

/// The destination folder offered when none is remembered.
namespace corvale::ExportDestination {

/// Tells whether a path names an existing directory (following symbolic links).
using DirectoryCheck = std::function<bool(const std::filesystem::path&)>;

/// The first existing directory of: the remembered path, "Desktop" in the home folder, the home folder;
/// nothing when none exists. A path naming a file does not count. `isDirectory` defaults to the file
/// system's own test. Never throws.
std::optional<std::filesystem::path> resolvedDefault(const std::optional<std::string>& lastPath,
                                                     const std::filesystem::path& home,
                                                     const DirectoryCheck& isDirectory = {});

} // namespace corvale::ExportDestination
