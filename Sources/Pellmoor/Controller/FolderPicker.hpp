#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

namespace pellmoor {

/// What a folder picker shows: folders only, one item.
struct FolderPickerRequest {
    QString title;
    QString message;
    QString prompt;
    std::filesystem::path startFolder;
    bool canCreateFolders = false;
};

/// The folder pickers of the window. The widgets implement it (a window-modal dialog opened with `open()`);
/// the view model only states what to ask. `done` runs later on the GUI thread with the chosen folder, or
/// nothing when the user cancelled.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;

    virtual void chooseFolder(const FolderPickerRequest& request,
                              std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

} // namespace pellmoor
