#pragma once

#include "Controller/Workspace.hpp"

namespace pellmoor {

/// The freedesktop forms of the workspace: files open with the default application, a folder is shown by
/// the file manager's `org.freedesktop.FileManager1.ShowItems` where one offers it (else the folder is
/// opened), and a link counts as opened only when `xdg-open` reports success.
class DesktopWorkspace final : public Workspace {
public:
    void openFile(const std::filesystem::path& file) override;
    void revealInFileManager(const std::filesystem::path& folder) override;
    void openLink(const QString& link, std::function<void(bool)> done) override;
};

} // namespace pellmoor
