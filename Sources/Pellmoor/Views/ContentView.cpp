#include "Views/ContentView.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Controller/PathText.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Model/ProductIdentity.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/BusyIndicator.hpp"
#include "Views/DestinationBar.hpp"
#include "Views/Divider.hpp"
#include "Views/DoneStepView.hpp"
#include "Views/DropOverlay.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/FocusRing.hpp"
#include "Views/Icons.hpp"
#include "Views/OptionsStepView.hpp"
#include "Views/ProgressStepView.hpp"
#include "Views/UnlockProgressSheet.hpp"
#include "Views/WindowFolderPicker.hpp"

using pellmoor::ExportViewModel;
using pellmoor::WizardStep;

namespace {

QPushButton* footerButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Return is left to pressReturn() and does not go to whichever button has the focus.
    button->setAutoDefault(false);
    AppAppearance::sizeButton(button);
    return button;
}

// Pages get their index from the order of these calls. The layout is always a QHBoxLayout, which
// the casts in buildFooter() rely on.
QWidget* footerPage(QStackedWidget* stack) {
    auto* page = new QWidget(stack);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    stack->addWidget(page);
    return page;
}

// Stack pages count from zero, so a raw value of 1 selects the first page.
int stepIndex(WizardStep step) { return pellmoor::rawValue(step) - 1; }

} // namespace

ContentView::ContentView(ExportViewModel::Services services,
                         std::optional<std::filesystem::path> preferencesURL, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ContentView"));
    if (!services.pickers)
        services.pickers = std::make_shared<WindowFolderPicker>(this);
    model_ = std::make_unique<ExportViewModel>(std::move(services), std::move(preferencesURL));

    setWindowTitle(QString::fromUtf8(corvale::ProductIdentity::name.data(),
                                     static_cast<qsizetype>(corvale::ProductIdentity::name.size())));
    setMinimumSize(640, 620);
    resize(720, 800);
    setAcceptDrops(true);
    setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new Divider(this));

    steps_ = new QStackedWidget(this);
    backupStep_ = new BackupStepView(*model_, steps_);
    optionsStep_ = new OptionsStepView(*model_, steps_);
    progressStep_ = new ProgressStepView(*model_, steps_);
    doneStep_ = new DoneStepView(*model_, steps_);
    steps_->addWidget(backupStep_);
    steps_->addWidget(optionsStep_);
    steps_->addWidget(progressStep_);
    steps_->addWidget(doneStep_);
    layout->addWidget(steps_, 1);

    destinationDivider_ = new Divider(this);
    layout->addWidget(destinationDivider_);
    destinationBar_ = new DestinationBar(*model_, this);
    layout->addWidget(destinationBar_);
    layout->addWidget(new Divider(this));
    layout->addWidget(buildFooter());

    overlay_ = new DropOverlay(this);
    overlay_->hide();

    // Return presses the step's default button; in the password field it submits the field.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &ContentView::pressReturn);
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &ContentView::pressCancel);
    }
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);

    connect(model_.get(), &ExportViewModel::changed, this, &ContentView::refresh);
    connect(backupStep_, &BackupStepView::contentChanged, this, &ContentView::orderFocus);
    AppAppearance::useAccent(this);
    FocusRing::install();
    refresh();
    orderFocus();
}

void ContentView::orderFocus() {
    // Tab follows the window from top to bottom: widgets made later (the rows, the password card) would
    // otherwise come after the footer.
    QList<QWidget*> order = backupStep_->focusOrder();
    for (QWidget* part : {static_cast<QWidget*>(optionsStep_), static_cast<QWidget*>(progressStep_),
                          static_cast<QWidget*>(doneStep_), static_cast<QWidget*>(destinationBar_),
                          static_cast<QWidget*>(footers_)})
        for (QWidget* w : part->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                order << w;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

ContentView::~ContentView() {
    // The view model goes before the child widgets that show it: nothing it signals on its way out may
    // reach them.
    model_->disconnect();
    // Both dialogs hold callbacks into model_, which is still alive at this point. Left to the
    // base class as ordinary children, they would be destroyed after it. Deleting a null pointer
    // does nothing, so it does not matter whether they were ever opened.
    delete alert_;
    delete sheet_;
}

QWidget* ContentView::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(6);
    AppAppearance::keepReadableColumn(header);
    auto* name = new QLabel(QString::fromUtf8(corvale::ProductIdentity::name.data(),
                                              static_cast<qsizetype>(corvale::ProductIdentity::name.size())),
                            header);
    name->setObjectName(QStringLiteral("productName"));
    AppAppearance::style(name, AppAppearance::TextStyle::title2, QFont::DemiBold);
    layout->addWidget(name);
    auto* tagline =
        new QLabel(QCoreApplication::translate(
                       "Pellmoor", "Export chats and media from a Finder iPhone backup for WhatsApp"),
                   header);
    tagline->setObjectName(QStringLiteral("tagline"));
    tagline->setWordWrap(true);
    AppAppearance::style(tagline, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(tagline);
    caption_ = new QLabel(header);
    caption_->setObjectName(QStringLiteral("stepCaption"));
    caption_->setContentsMargins(0, 4, 0, 0);
    AppAppearance::style(caption_, AppAppearance::TextStyle::subheadline, QFont::Medium);
    layout->addWidget(caption_);
    return header;
}

QWidget* ContentView::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* outer = new QHBoxLayout(footer);
    outer->setContentsMargins(24, 14, 24, 14);
    AppAppearance::keepReadableColumn(footer);
    footers_ = new QStackedWidget(footer);
    footers_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(footers_);

    // Backup step.
    QWidget* page = footerPage(footers_);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    chooseOther_ = footerButton(QCoreApplication::translate("Pellmoor", "Choose other folder…"),
                                "chooseOtherFolder", page);
    connect(chooseOther_, &QPushButton::clicked, this, [this] { model_->chooseBackup(); });
    row->addWidget(chooseOther_);
    row->addStretch(1);
    scanIndicator_ = new QWidget(page);
    scanIndicator_->setObjectName(QStringLiteral("scanIndicator"));
    auto* scan = new QHBoxLayout(scanIndicator_);
    scan->setContentsMargins(0, 0, 0, 0);
    scan->setSpacing(8);
    scan->addWidget(new BusyIndicator(scanIndicator_));
    auto* reading =
        new QLabel(QCoreApplication::translate("Pellmoor", "Reading this backup…"), scanIndicator_);
    AppAppearance::tint(reading, AppAppearance::Tint::secondary);
    scan->addWidget(reading);
    row->addWidget(scanIndicator_);
    continue_ = footerButton(QCoreApplication::translate("Pellmoor", "Continue"), "continue", page);
    continue_->setDefault(true);
    AppAppearance::makeProminent(continue_);
    connect(continue_, &QPushButton::clicked, this, [this] { model_->continueToOptions(); });
    row->addWidget(continue_);

    // Options step.
    page = footerPage(footers_);
    row = static_cast<QHBoxLayout*>(page->layout());
    back_ = footerButton(QCoreApplication::translate("Pellmoor", "Back"), "back", page);
    connect(back_, &QPushButton::clicked, this, [this] { model_->goBackToBackup(); });
    row->addWidget(back_);
    row->addStretch(1);
    hintButton_ = footerButton(QString(), "startExportHintButton", page);
    hintButton_->setFlat(true);
    hintButton_->setMinimumSize(0, 0);
    hintButton_->setCursor(Qt::PointingHandCursor);
    hintButton_->setToolTip(pellmoor::platformText(
        QT_TRANSLATE_NOOP("Pellmoor", "Choose a folder on this Mac, such as Documents or Desktop."),
        QT_TRANSLATE_NOOP("Pellmoor", "Choose a folder on this computer, such as Documents or Desktop.")));
    hintButton_->setFocusPolicy(Qt::TabFocus);
    {
        // The hint reads as secondary text that happens to be pressable.
        QPalette p = hintButton_->palette();
        p.setColor(QPalette::ButtonText, AppAppearance::secondary(p));
        hintButton_->setPalette(p);
    }
    connect(hintButton_, &QPushButton::clicked, this, [this] {
        if (model_->startExportHintOpensFolderPicker())
            model_->chooseDestination();
    });
    row->addWidget(hintButton_);
    hintLabel_ = new QLabel(page);
    hintLabel_->setObjectName(QStringLiteral("startExportHint"));
    AppAppearance::tint(hintLabel_, AppAppearance::Tint::secondary);
    row->addWidget(hintLabel_);
    startExport_ = footerButton(QCoreApplication::translate("Pellmoor", "Start Export"), "startExport", page);
    startExport_->setDefault(true);
    AppAppearance::makeProminent(startExport_);
    connect(startExport_, &QPushButton::clicked, this, [this] { model_->startExport(); });
    row->addWidget(startExport_);

    // Exporting step.
    page = footerPage(footers_);
    row = static_cast<QHBoxLayout*>(page->layout());
    row->addStretch(1);
    cancelExport_ = footerButton(QCoreApplication::translate("Pellmoor", "Cancel"), "cancelExport", page);
    cancelExport_->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Period).toString(QKeySequence::NativeText));
    connect(cancelExport_, &QPushButton::clicked, this, [this] { model_->cancelExport(); });
    row->addWidget(cancelExport_);

    // Done step.
    page = footerPage(footers_);
    row = static_cast<QHBoxLayout*>(page->layout());
    exportAnother_ =
        footerButton(QCoreApplication::translate("Pellmoor", "Export another backup"), "exportAnother", page);
    connect(exportAnother_, &QPushButton::clicked, this, [this] { model_->exportAnother(); });
    row->addWidget(exportAnother_);
    row->addStretch(1);
    openArchive_ =
        footerButton(QCoreApplication::translate("Pellmoor", "Open Chat Archive"), "openChatArchive", page);
    openArchive_->setDefault(true);
    AppAppearance::makeProminent(openArchive_);
    connect(openArchive_, &QPushButton::clicked, this, [this] { model_->openArchive(); });
    row->addWidget(openArchive_);
    showInFinder_ = footerButton(pellmoor::platformText(QT_TRANSLATE_NOOP("Pellmoor", "Show in Finder"),
                                                        QT_TRANSLATE_NOOP("Pellmoor", "Show in Folder")),
                                 "showInFinder", page);
    connect(showInFinder_, &QPushButton::clicked, this, [this] { model_->revealDestination(); });
    row->addWidget(showInFinder_);

    int height = 0;
    for (int i = 0; i < footers_->count(); ++i)
        height = qMax(height, footers_->widget(i)->sizeHint().height());
    footers_->setFixedHeight(height);
    return footer;
}

QString ContentView::stepCaption(WizardStep step) {
    switch (step) {
    case WizardStep::backup:
        return QCoreApplication::translate("Pellmoor", "Step 1 of 3 — Choose a backup");
    case WizardStep::options:
        return QCoreApplication::translate("Pellmoor", "Step 2 of 3 — Choose what to export");
    case WizardStep::exporting:
        return QCoreApplication::translate("Pellmoor", "Step 3 of 3 — Exporting");
    case WizardStep::done:
        return QCoreApplication::translate("Pellmoor", "Done");
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // warn when a step is added and not handled above.
    return QString();
}

// A blank line separates the two texts only when both are there; one alone comes back unchanged,
// and none gives an empty string.
QString ContentView::alertMessage(const std::optional<QString>& message,
                                  const std::optional<QString>& suggestion) {
    QStringList parts;
    if (message)
        parts << *message;
    if (suggestion)
        parts << *suggestion;
    return parts.join(QStringLiteral("\n\n"));
}

// An error on the backup step raises no alert while the adopted backup is encrypted; in any other
// state an error message does. A recovery suggestion without an error message raises none.
bool ContentView::alertIsDue() const {
    if (!model_->errorMessage())
        return false;
    if (model_->step() != WizardStep::backup)
        return true;
    const auto& info = model_->backupInfo();
    return !(info && info->isEncrypted);
}

// Runs in full on each changed signal, so its steps must bear repeating with unchanged state. The
// sheet is brought up to date before the alert, so after a failed unlock the sheet is closed
// before the error opens over the window.
void ContentView::refresh() {
    const WizardStep step = model_->step();
    caption_->setText(stepCaption(step));
    caption_->setVisible(step != WizardStep::done);
    steps_->setCurrentIndex(stepIndex(step));
    const bool options = step == WizardStep::options;
    destinationDivider_->setVisible(options);
    destinationBar_->setVisible(options);
    refreshFooter();
    overlay_->setVisible(model_->dropTargeted());
    // The overlay shares its parent with the other widgets and would be drawn beneath those raised
    // or created later.
    if (overlay_->isVisible())
        overlay_->raise();
    refreshSheet();
    refreshAlert();
}

void ContentView::refreshFooter() {
    const WizardStep step = model_->step();
    footers_->setCurrentIndex(stepIndex(step));
    switch (step) {
    case WizardStep::backup:
        chooseOther_->setEnabled(!model_->isUnlocking());
        // An unlock has its own sheet, so this indicator stands for scans without one.
        scanIndicator_->setVisible(model_->isScanning() && !model_->isUnlocking());
        continue_->setEnabled(model_->canContinueFromBackup());
        break;
    case WizardStep::options: {
        const auto hint = model_->startExportHint();
        // True only when there is a hint, which is what makes the dereferences of hint below
        // valid.
        const bool picker = hint && model_->startExportHintOpensFolderPicker();
        hintButton_->setVisible(picker);
        hintLabel_->setVisible(hint && !picker);
        // The text of the unused widget is emptied too, so it does not keep an outdated hint.
        hintButton_->setText(picker ? *hint : QString());
        hintLabel_->setText(hint && !picker ? *hint : QString());
        startExport_->setEnabled(model_->canExport());
        break;
    }
    case WizardStep::exporting:
        break;
    case WizardStep::done: {
        const auto& summary = model_->summary();
        // Shown only when there is a summary and it names an archive index. While the button is
        // hidden, defaultButton() returns null and Return does nothing on this step.
        openArchive_->setVisible(summary && summary->archiveIndexURL);
        break;
    }
    }
}

QList<QPushButton*> ContentView::footerButtons() const {
    QList<QPushButton*> buttons;
    QWidget* page = footers_->currentWidget();
    auto* layout = page->layout();
    // Stretches and labels fail the cast and drop out. isHidden() tells whether a button was
    // itself hidden, so the answer is the same before the window has been shown, when isVisible()
    // would be false for all of them. The hint is a push button by type only and is left out.
    for (int i = 0; i < layout->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(layout->itemAt(i)->widget());
            button && !button->isHidden() && button != hintButton_)
            buttons << button;
    return buttons;
}

QWidget* ContentView::footerHint() const {
    if (!hintButton_->isHidden())
        return hintButton_;
    if (!hintLabel_->isHidden())
        return hintLabel_;
    // Neither widget is shown when the model has no hint to give.
    return nullptr;
}

QWidget* ContentView::currentStepView() const { return steps_->currentWidget(); }

QWidget* ContentView::dropOverlay() const { return overlay_; }

QPushButton* ContentView::defaultButton() const {
    QPushButton* button = nullptr;
    switch (model_->step()) {
    case WizardStep::backup:
        button = continue_;
        break;
    case WizardStep::options:
        button = startExport_;
        break;
    case WizardStep::exporting:
        break;
    case WizardStep::done:
        button = openArchive_;
        break;
    }
    // A hidden or disabled button counts as no default, so Return cannot start what the footer
    // does not offer. Exporting has none at all, which keeps a stray Return from cancelling.
    if (!button || button->isHidden() || !button->isEnabled())
        return nullptr;
    return button;
}

// The window's shortcut takes Return before the password field handles the key, so submitting has
// to be started from here. The card may be null and is tested before its field is asked for the
// focus.
void ContentView::pressReturn() {
    // In the password field, Return submits the field; the view model decides whether a scan may start.
    if (EncryptedBackupCard* card = backupStep_->passwordCard();
        card && model_->step() == WizardStep::backup && card->passwordField()->hasFocus()) {
        card->submit();
        return;
    }
    if (QPushButton* button = defaultButton())
        button->click();
}

// Escape and Command-period do nothing outside the exporting step. click() has no effect on a
// disabled button, so the shortcut can do no more than the mouse.
void ContentView::pressCancel() {
    if (model_->step() == WizardStep::exporting)
        cancelExport_->click();
}

void ContentView::refreshAlert() {
    const bool due = alertIsDue();
    if (!due) {
        if (alert_ && alert_->isVisible()) {
            closingAlert_ = true;
            alert_->done(QMessageBox::Ok);
            closingAlert_ = false;
        }
        return;
    }
    const QString title = QCoreApplication::translate("Pellmoor", "Something went wrong");
    if (!alert_) {
        alert_ = new QMessageBox(this);
        alert_->setObjectName(QStringLiteral("errorAlert"));
        AppAppearance::useAccent(alert_);
        alert_->setIconPixmap(Icons::applicationIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
        alert_->setWindowModality(Qt::WindowModal);
        alert_->setTextFormat(Qt::PlainText);
        QPushButton* ok =
            alert_->addButton(QCoreApplication::translate("Pellmoor", "OK"), QMessageBox::RejectRole);
        ok->setObjectName(QStringLiteral("ok"));
        alert_->setDefaultButton(ok);
        alert_->setEscapeButton(ok);
        // Any way the alert goes, OK, Escape or the close button, clears the texts it showed.
        connect(alert_, &QMessageBox::finished, this, [this] {
            // Back to the window, so that the keyboard goes on where it was.
            if (isVisible())
                activateWindow();
            if (closingAlert_)
                return;
            model_->setErrorMessage(std::nullopt);
            model_->setRecoverySuggestion(std::nullopt);
        });
    }
    alert_->setWindowTitle(title);
    alert_->setText(title);
    alert_->setInformativeText(alertMessage(model_->errorMessage(), model_->recoverySuggestion()));
    if (auto* heading = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        heading->setFont(AppAppearance::font(AppAppearance::TextStyle::headline));
    // Long messages wrap at a readable width rather than in a narrow column.
    for (QLabel* label : alert_->findChildren<QLabel*>())
        if (label->wordWrap())
            label->setMinimumWidth(320);
    if (!alert_->isVisible())
        alert_->open();
}

// Keeps one sheet for as long as the model is unlocking: made on the first refresh that finds an
// unlock running, taken down on the first that finds it over.
void ContentView::refreshSheet() {
    if (model_->isUnlocking()) {
        if (!sheet_) {
            sheet_ = new UnlockProgressSheet(
                model_->isCancellingUnlock(), [this] { model_->cancelUnlock(); }, this);
            sheet_->open();
        }
        // Repeated on each refresh, so an open sheet follows when the unlock starts being
        // cancelled.
        sheet_->setStopping(model_->isCancellingUnlock());
    } else if (sheet_) {
        UnlockProgressSheet* sheet = sheet_;
        // Cleared before finish(), so a refresh set off by the closing sheet finds none and does
        // not finish it a second time.
        sheet_ = nullptr;
        sheet->finish();
        sheet->deleteLater();
        // Back to the window, so that the password field can take the focus after a failed unlock.
        if (isVisible())
            activateWindow();
    }
}

// Asked on each drag event and again on the drop, because a scan may start or the step may change
// while the pointer is still moving.
bool ContentView::acceptsBackupDrop() const {
    return model_->step() == WizardStep::backup && !model_->isUnlocking() && !model_->isScanning();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once per window: showing it again after it was minimised must not drop a typed password or a scan.
    if (startedUp_)
        return;
    // Set before startUp(), so a show event that arrives during the call cannot start it twice.
    // Creating the window without showing it does not start the model.
    startedUp_ = true;
    model_->startUp();
}

// A scan is stopped by the same call the unlock sheet uses for cancelling, whether or not a sheet
// is open. With nothing running the model is left alone. This only asks for the stop and does not
// wait for it.
void ContentView::stopRunningWork() {
    if (model_->isExporting())
        model_->cancelExport();
    if (model_->isScanning())
        model_->cancelUnlock();
}

void ContentView::closeEvent(QCloseEvent* event) {
    // Closing the window ends the program: a running scan or export is asked to stop, and the program
    // waits for its worker (LorewickApp), so its temporary folders are removed and nothing runs on unseen.
    stopRunningWork();
    QWidget::closeEvent(event);
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Covers the whole window, margins included, whatever the layout does with the other widgets.
    overlay_->setGeometry(rect());
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls() || !acceptsBackupDrop()) {
        event->ignore();
        return;
    }
    // Accepting the enter event is what makes Qt send the move and drop events that follow.
    event->acceptProposedAction();
    model_->setDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasUrls() || !acceptsBackupDrop()) {
        event->ignore();
        // The window can stop taking backups in the middle of a drag; the overlay then goes at
        // once without waiting for the pointer to leave.
        model_->setDropTargeted(false);
        return;
    }
    event->acceptProposedAction();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    model_->setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ContentView::dropEvent(QDropEvent* event) {
    model_->setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !acceptsBackupDrop()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first item counts; a link that is not a local file changes nothing. Whether the folder is a
    // backup is for the inspection to say. The list's own bytes give the path, since a name that is not
    // UTF-8 would not survive the way through text.
    const auto path =
        pellmoor::PathText::firstPathOfUriList(event->mimeData()->data(QStringLiteral("text/uri-list")));
    if (!path)
        return;
    model_->setBackup(*path, std::nullopt);
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Automatic filling is switched off in the constructor, so the window's background comes from
    // here, in the palette's current window colour.
    p.fillRect(rect(), palette().color(QPalette::Window));
}
