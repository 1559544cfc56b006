#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

/// The window-modal sheet shown while an encrypted backup is being unlocked. It cannot be dismissed by the
/// user: Escape, Ctrl+. and the close button all mean its Cancel, which only asks the unlock to stop; the
/// window closes the sheet when the unlock has ended.
class UnlockProgressSheet : public QDialog {
    Q_OBJECT
public:
    UnlockProgressSheet(bool isStopping, std::function<void()> onCancel, QWidget* parent = nullptr);

    void setStopping(bool isStopping);
    bool isStopping() const { return isStopping_; }
    QPushButton* cancelButton() const { return cancel_; }

    /// Closes the sheet for good (the unlock has ended); nothing else closes it.
    void finish();

public slots:
    /// Escape and the window's close button: the same as pressing Cancel while it is enabled.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancelPressed();

    bool isStopping_ = false;
    bool finishing_ = false;
    std::function<void()> onCancel_;
    QPushButton* cancel_;
};
