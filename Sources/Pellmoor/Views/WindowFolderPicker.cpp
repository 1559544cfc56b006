/*
 * Opens a folder dialog set up from the request and reports the choice through a callback.
 * chooseFolder() returns at once; the answer comes when the dialog finishes, and a cancelled
 * dialog answers with no path.
 */
#include "Views/WindowFolderPicker.hpp"

#include <QFileDialog>

void WindowFolderPicker::chooseFolder(const pellmoor::FolderPickerRequest& request,
                                      std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog =
        new QFileDialog(window_, request.title, QString::fromStdString(request.startFolder.string()));
    dialog->setObjectName(QStringLiteral("folderPicker"));
    // The dialog outlives this call and nobody keeps a pointer to it, so it deletes itself on
    // closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The guarded pointer turns null when the window is destroyed; the dialog then has no parent
    // to be modal to.
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.message.isEmpty())
        dialog->setToolTip(request.message);
    // The callback is moved into the handler because the parameter is gone by the time the dialog
    // finishes.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::optional<std::filesystem::path> chosen;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = std::filesystem::path(files.first().toStdString());
        if (done)
            done(chosen);
    });
    dialog->open();
}
