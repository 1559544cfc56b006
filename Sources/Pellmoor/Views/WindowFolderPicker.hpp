#pragma once

#include <QPointer>
#include <QWidget>

#include "Controller/FolderPicker.hpp"

/// The view model's folder pickers as window-modal folder dialogs of the window, opened with `open()`; the
/// answer arrives later through the dialog's signal.
class WindowFolderPicker : public pellmoor::FolderPicker {
public:
    explicit WindowFolderPicker(QWidget* window) : window_(window) {}

    void chooseFolder(const pellmoor::FolderPickerRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;

private:
    QPointer<QWidget> window_;
};
