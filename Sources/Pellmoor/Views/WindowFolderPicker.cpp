#include "Views/WindowFolderPicker.hpp"

#include <QFileDialog>

#include "Controller/PathText.hpp"

void WindowFolderPicker::chooseFolder(const pellmoor::FolderPickerRequest& request,
                                      std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(window_, request.title, pellmoor::PathText::display(request.startFolder));
    dialog->setObjectName(QStringLiteral("folderPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.message.isEmpty())
        dialog->setToolTip(request.message);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        std::optional<std::filesystem::path> chosen;
        const QStringList files = dialog->selectedFiles();
        const QList<QUrl> urls = dialog->selectedUrls();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = pellmoor::PathText::fromDialog(urls.isEmpty() ? QByteArray() : urls.first().toEncoded(),
                                                    files.first());
        if (done)
            done(chosen);
    });
    dialog->open();
}
