#pragma once

#include "Views/RoundedPanel.hpp"

namespace pellmoor {
class ExportViewModel;
}
class QCheckBox;
class QLabel;
class QLineEdit;

/// Takes the password of an encrypted backup, offers to remember it, and shows the error texts of a failed
/// inspection, scan or unlock while it is on screen. The typed text and the switch live in the view model;
/// only the focus belongs to the card.
class EncryptedBackupCard : public RoundedPanel {
    Q_OBJECT
public:
    explicit EncryptedBackupCard(pellmoor::ExportViewModel& model, QWidget* parent = nullptr);

    QLineEdit* passwordField() const { return password_; }
    QCheckBox* rememberToggle() const { return remember_; }
    QLabel* notSavedNote() const { return notSaved_; }
    QLabel* storedHint() const { return storedHint_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* suggestionLabel() const { return suggestion_; }

    /// Return in the password field: starts the scan (the view model refuses when it may not start).
    void submit();

private:
    void refresh();
    void focusRequested();
    void takePendingFocus();

    pellmoor::ExportViewModel& model_;
    QLineEdit* password_;
    QCheckBox* remember_;
    QLabel* notSaved_;
    QLabel* storedHint_;
    QLabel* error_;
    QLabel* suggestion_;
    bool focusPending_ = false;
};
