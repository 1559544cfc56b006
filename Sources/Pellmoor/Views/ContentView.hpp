#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "Controller/ExportViewModel.hpp"
#include "Views/UnlockProgressSheet.hpp"

class BackupStepView;
class DestinationBar;
class DoneStepView;
class DropOverlay;
class OptionsStepView;
class ProgressStepView;
class QLabel;
class QPushButton;
class QStackedWidget;

/// The program's one window: the header with the product name, tagline and step caption, the current step,
/// the destination bar on the options step and the footer with the step's buttons; around them the error
/// alert, the unlock sheet and the drop target for a backup folder. It owns the wizard's one view model.
class ContentView : public QWidget {
    Q_OBJECT
public:
    /// The view model is built from `services`; without folder pickers the window's own (window-modal
    /// dialogs) are used.
    explicit ContentView(pellmoor::ExportViewModel::Services services,
                         std::optional<std::filesystem::path> preferencesURL = {}, QWidget* parent = nullptr);
    ~ContentView() override;

    pellmoor::ExportViewModel& model() { return *model_; }

    /// Asks a running scan or export to stop (the window is going away); its worker still has to return.
    void stopRunningWork();

    /// The caption of a step ("Step 1 of 3 — Choose a backup").
    static QString stepCaption(pellmoor::WizardStep step);
    /// The alert's message: the error and the suggestion that are present, a blank line between them.
    static QString alertMessage(const std::optional<QString>& message,
                                const std::optional<QString>& suggestion);
    /// Whether the error alert is due: error texts are present and no password card shows them instead.
    bool alertIsDue() const;

    // The parts, for the tests.
    QLabel* captionLabel() const { return caption_; }
    QWidget* currentStepView() const;
    BackupStepView* backupStep() const { return backupStep_; }
    OptionsStepView* optionsStep() const { return optionsStep_; }
    ProgressStepView* progressStep() const { return progressStep_; }
    DoneStepView* doneStep() const { return doneStep_; }
    DestinationBar* destinationBar() const { return destinationBar_; }
    /// The footer's buttons that are shown on the current step, left to right.
    QList<QPushButton*> footerButtons() const;
    /// The button that Return presses on this step, when it has one and it is enabled.
    QPushButton* defaultButton() const;
    QWidget* footerHint() const;
    QWidget* scanIndicator() const { return scanIndicator_; }
    QMessageBox* alert() const { return alert_; }
    UnlockProgressSheet* unlockSheet() const { return sheet_; }
    QWidget* dropOverlay() const;
    /// Whether a drop would adopt a backup now: only on the backup step, never while unlocking or scanning.
    bool acceptsBackupDrop() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    void refresh();
    void refreshFooter();
    void refreshAlert();
    void refreshSheet();
    void pressReturn();
    void pressCancel();
    /// Tab order from the top of the window to its bottom, with the backup step's rows and cards as shown.
    void orderFocus();

    std::unique_ptr<pellmoor::ExportViewModel> model_;
    bool startedUp_ = false;

    QLabel* caption_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    BackupStepView* backupStep_ = nullptr;
    OptionsStepView* optionsStep_ = nullptr;
    ProgressStepView* progressStep_ = nullptr;
    DoneStepView* doneStep_ = nullptr;
    QWidget* destinationDivider_ = nullptr;
    DestinationBar* destinationBar_ = nullptr;
    QStackedWidget* footers_ = nullptr;

    QPushButton* chooseOther_ = nullptr;
    QWidget* scanIndicator_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* hintButton_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QPushButton* startExport_ = nullptr;
    QPushButton* cancelExport_ = nullptr;
    QPushButton* exportAnother_ = nullptr;
    QPushButton* openArchive_ = nullptr;
    QPushButton* showInFinder_ = nullptr;

    QPointer<QMessageBox> alert_;
    bool closingAlert_ = false;
    QPointer<UnlockProgressSheet> sheet_;
    DropOverlay* overlay_ = nullptr;
};
