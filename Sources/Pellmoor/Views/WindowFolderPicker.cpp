/*
 * Asks for a folder with a QFileDialog that runs without blocking and hands the answer to a
 * callback. chooseFolder() sets the dialog up, adds the message through showMessage() and returns
 * after open(); the finished signal later delivers a path, or nothing on cancel.
 */
#include "Views/WindowFolderPicker.hpp"

#include <vector>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "Views/AppAppearance.hpp"

namespace {

// Qt's own folder dialog has no place for a message: it gets a row of its own above the others, where the
// macOS panel shows its message. A dialog of the desktop has no layout of ours to take it and shows the
// title alone.
void showMessage(QFileDialog* dialog, const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    std::vector<int> stretches;
    // Stretch belongs to grid rows and not to their items, so it is noted separately before the
    // items move.
    for (int row = 0; row < grid->rowCount(); ++row)
        stretches.push_back(grid->rowStretch(row));
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 1, 1};
        // The position has to be read before takeAt(), which removes the item from index 0 and
        // moves the next one there.
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan, p.item->alignment());
    // The stretch of old row 2, for example, now belongs to row 3. Row 0 still has its old value,
    // which is cleared below so the message takes no spare height.
    for (std::size_t row = 0; row < stretches.size(); ++row)
        grid->setRowStretch(static_cast<int>(row) + 1, stretches[row]);
    grid->setRowStretch(0, 0);
    auto* label = new QLabel(message, dialog);
    label->setObjectName(QStringLiteral("pickerMessage"));
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 0, 6);
    grid->addWidget(label, 0, 0, 1, grid->columnCount());
}

} // namespace

#include "Controller/PathText.hpp"

void WindowFolderPicker::chooseFolder(const pellmoor::FolderPickerRequest& request,
                                      std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(window_, request.title, pellmoor::PathText::display(request.startFolder));
    dialog->setObjectName(QStringLiteral("folderPicker"));
    // The dialog deletes itself after closing, so nobody here keeps a pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The window is held by a QPointer and may be gone; with no window to block, the dialog blocks
    // the application.
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    AppAppearance::useAccent(dialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.message.isEmpty())
        showMessage(dialog, request.message);
    // finished fires for acceptance and for cancel alike, so the callback also learns of a cancel,
    // as an empty optional. The lambda holds the dialog and the callback but not the request,
    // which may therefore end when chooseFolder() returns.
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
