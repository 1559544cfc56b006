/*
 * Tries candidate folders in order of preference through one replaceable directory check and
 * returns the first that passes.
 */
#include "Export/ExportDestination.hpp"

#include <system_error>

namespace corvale::ExportDestination {

namespace fs = std::filesystem;

std::optional<fs::path> resolvedDefault(const std::optional<std::string>& lastPath, const fs::path& home,
                                        const DirectoryCheck& isDirectory) {
    const auto exists = [&](const fs::path& path) {
        if (path.empty())
            return false;
        if (isDirectory)
            return isDirectory(path);
        // The error code overload turns a failed query into false instead of an exception.
        std::error_code ec;
        return fs::is_directory(path, ec);
    };
    if (lastPath && exists(fs::path(*lastPath)))
        return fs::path(*lastPath);
    // With an empty home this would be the relative path "Desktop", tested against the working
    // directory.
    if (const fs::path desktop = home / "Desktop"; !home.empty() && exists(desktop))
        return desktop;
    if (exists(home))
        return home;
    return std::nullopt;
}

} // namespace corvale::ExportDestination
