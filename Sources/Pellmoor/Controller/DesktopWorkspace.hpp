#pragma once

#include "Controller/Workspace.hpp"

namespace pellmoor {

/// The freedesktop forms of the workspace: files and links go to `xdg-open`, which succeeds only when a
/// program took them; a folder is shown by the file manager's `org.freedesktop.FileManager1.ShowItems` where
/// one offers it, else opened by `xdg-open`. A System Settings link of macOS is refused without starting
/// anything, since an opener that does not know it may hand it to a web browser.
class DesktopWorkspace final : public Workspace {
public:
    void openFile(const std::filesystem::path& file, std::function<void(bool)> done) override;
    void revealInFileManager(const std::filesystem::path& folder, std::function<void(bool)> done) override;
    void openLink(const QString& link, std::function<void(bool)> done) override;
};

} // namespace pellmoor
