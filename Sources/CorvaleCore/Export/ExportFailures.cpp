#include "Export/ExportFailures.hpp"

#include <cerrno>
#include <string>

#include "Model/FailureMessages.hpp"
#include "Support/FileErrors.hpp"
#include "Support/FileSystem.hpp"

namespace corvale::ExportFailures {

namespace fs = std::filesystem;

namespace {

fs::path normalized(const fs::path& path) {
    std::error_code ec;
    fs::path result = fs::absolute(path, ec);
    return (ec ? path : result).lexically_normal();
}

// How many components of `path` lie in `folder` (its length), or 0 when the path is elsewhere. The paths in
// errors are built from the ones the operation was given, so their spelling tells where they lie.
std::size_t depthWithin(const fs::path& path, const fs::path& folder) {
    const fs::path inner = normalized(path), outer = normalized(folder);
    std::size_t depth = 0;
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i, ++depth) {
        if (o->empty() && std::next(o) == outer.end())
            break; // a trailing separator
        if (i == inner.end() || *i != *o)
            return 0;
    }
    return depth;
}

std::string quoted(const fs::path& path) { return "\u201C" + path.string() + "\u201D"; }

bool isFileInTheWay(const std::error_code& code) {
    return code.category() == std::generic_category() && (code.value() == EEXIST || code.value() == ENOTDIR);
}

// The folder of the destination to name: the nearest one that exists on the way up from the failing path,
// or the file that stands where a folder should be.
fs::path refusingFolder(const fs::path& path, const std::error_code& code) {
    std::error_code ec;
    fs::path at = path;
    while (!at.empty() && !fs::exists(fs::symlink_status(at, ec))) {
        if (!at.has_relative_path() || at == at.parent_path())
            return path;
        at = at.parent_path();
    }
    if (at.empty() || fs::is_directory(at, ec))
        return at.empty() ? path : at;
    return isFileInTheWay(code) || !at.has_parent_path() ? at : at.parent_path();
}

CorvaleError unreadableBackupFile(const fs::path& path, const fs::path& backup, const std::error_code& code) {
    const std::string why = FileErrors::reason(code);
    if (path.filename() == "Manifest.db")
        return CorvaleError::databaseOpenFailed("read Manifest.db", path.string(),
                                                FileErrors::sentence(code));
    if (path.extension() == ".plist" && normalized(path.parent_path()) == normalized(backup))
        return FailureMessages::ioFailure(FailureMessages::Id::backupPropertyListUnreadable,
                                          {path.string(), why});
    return CorvaleError::chatStorageUnreadable("Cannot read the backup file " + quoted(path) + ": " + why +
                                               ".");
}

CorvaleError temporaryFolderFailure(const fs::path& folder, const std::error_code& code) {
    if (FileErrors::isOutOfSpace(code))
        return FailureMessages::ioFailure(FailureMessages::Id::temporaryFolderFull, {folder.string()});
    return FailureMessages::ioFailure(FailureMessages::Id::temporaryFolderUnwritable,
                                      {folder.string(), FileErrors::reason(code)});
}

} // namespace

CorvaleError describe(const std::system_error& error, const Places& places) {
    const std::error_code& code = error.code();
    const std::optional<fs::path> path = FileErrors::pathOf(error);
    const std::string why = FileErrors::reason(code);
    if (path) {
        const fs::path temporary = FileSystem::temporaryDirectory();
        const std::size_t inBackup = depthWithin(*path, places.backup);
        const std::size_t inTemporary = depthWithin(*path, temporary);
        if (inBackup > 0 && inBackup >= inTemporary)
            return unreadableBackupFile(*path, places.backup, code);
        if (inTemporary > 0)
            return temporaryFolderFailure(temporary, code);
    }
    if (!places.destination)
        return FailureMessages::ioFailure(FailureMessages::Id::backupUnreadable,
                                          {(path ? *path : places.backup).string(), why});
    const fs::path folder = path ? refusingFolder(*path, code) : *places.destination;
    if (FileErrors::isOutOfSpace(code))
        return FailureMessages::ioFailure(FailureMessages::Id::destinationFull, {folder.string()});
    return CorvaleError::destinationNotWritable(folder.string());
}

} // namespace corvale::ExportFailures
