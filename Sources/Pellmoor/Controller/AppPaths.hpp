#pragma once

#include <filesystem>

namespace pellmoor {

/// The folders the application starts from.
class AppPaths {
public:
    virtual ~AppPaths() = default;

    /// The current user's home folder.
    virtual std::filesystem::path home() = 0;
    /// The folder below which the application keeps its own folder: `$XDG_CONFIG_HOME` when it is set and
    /// absolute, else "~/.config" (on macOS "~/Library/Application Support").
    virtual std::filesystem::path applicationSupport() = 0;
    /// The root folder of the Finder device backups.
    virtual std::filesystem::path backupRoot() = 0;
};

/// The real folders of the current user.
class SystemPaths final : public AppPaths {
public:
    std::filesystem::path home() override;
    std::filesystem::path applicationSupport() override;
    std::filesystem::path backupRoot() override;
};

} // namespace pellmoor
