#pragma once

#include <filesystem>
#include <functional>

#include <QString>

namespace pellmoor {

/// The desktop's open and reveal services.
class Workspace {
public:
    virtual ~Workspace() = default;

    /// Opens a file with the desktop's default application for it; the outcome is not reported.
    virtual void openFile(const std::filesystem::path& file) = 0;
    /// Shows the folder in the file manager, selected where the file manager can do that.
    virtual void revealInFileManager(const std::filesystem::path& folder) = 0;
    /// Opens a link; `done` runs later on the GUI thread and tells whether a handler really opened it (a
    /// launcher that merely started is no success).
    virtual void openLink(const QString& link, std::function<void(bool)> done) = 0;
};

} // namespace pellmoor
