#pragma once

#include <filesystem>
#include <functional>

#include <QString>

namespace pellmoor {

/// The desktop's open and reveal services. Each `done` runs later on the GUI thread, once the desktop has
/// answered, and tells whether a program took the request (a launcher that merely started is no success);
/// it may never run while the program that took it is still busy.
class Workspace {
public:
    virtual ~Workspace() = default;

    /// Opens a file with the desktop's default application for it.
    virtual void openFile(const std::filesystem::path& file, std::function<void(bool)> done) = 0;
    /// Shows the folder in the file manager, selected where the file manager can do that.
    virtual void revealInFileManager(const std::filesystem::path& folder, std::function<void(bool)> done) = 0;
    /// Opens a link.
    virtual void openLink(const QString& link, std::function<void(bool)> done) = 0;
};

} // namespace pellmoor
