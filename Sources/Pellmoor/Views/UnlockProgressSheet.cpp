/*
 * Shows a busy bar while a backup is unlocked and turns the ways a user might close the sheet into
 * one cancel request. The button, the shortcut, reject() and closeEvent() lead to cancelPressed(),
 * which calls the callback but leaves the sheet open. The owner reports the stopping state through
 * setStopping() and ends the sheet with finish(), whose finishing_ flag lets the closing through.
 */
#include "Views/UnlockProgressSheet.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Controller/PlatformTexts.hpp"
#include "Views/AppAppearance.hpp"

UnlockProgressSheet::UnlockProgressSheet(bool isStopping, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent, Qt::Sheet), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("UnlockProgressSheet"));
    setWindowTitle(QCoreApplication::translate("Pellmoor", "Unlocking backup"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(360);
    AppAppearance::useAccent(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* title = new QLabel(QCoreApplication::translate("Pellmoor", "Unlocking backup"), this);
    AppAppearance::style(title, AppAppearance::TextStyle::headline);
    layout->addWidget(title);
    auto* note = new QLabel(
        pellmoor::platformText(
            QT_TRANSLATE_NOOP("Pellmoor", "This can take up to a minute. The password stays on this Mac."),
            QT_TRANSLATE_NOOP("Pellmoor",
                              "This can take up to a minute. The password stays on this computer.")),
        this);
    note->setWordWrap(true);
    AppAppearance::style(note, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(note);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(8);
    bar->setObjectName(QStringLiteral("unlockProgress"));
    AppAppearance::tintProgress(bar);
    layout->addWidget(bar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Keeps Enter from pressing Cancel, which a dialog would otherwise do with an auto-default
    // button.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &UnlockProgressSheet::cancelPressed);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    auto* stop = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    connect(stop, &QShortcut::activated, this, &UnlockProgressSheet::cancelPressed);

    // Seeds the opposite state, so the call below gets past its early return and gives the button
    // its first text, enabled state and size. This must precede resize(), which reads the size
    // hint.
    isStopping_ = !isStopping;
    setStopping(isStopping);
    resize(380, sizeHint().height());
}

void UnlockProgressSheet::setStopping(bool isStopping) {
    if (isStopping == isStopping_)
        return;
    isStopping_ = isStopping;
    cancel_->setText(isStopping ? QCoreApplication::translate("Pellmoor", "Stopping…")
                                : QCoreApplication::translate("Pellmoor", "Cancel"));
    cancel_->setEnabled(!isStopping);
    AppAppearance::sizeButton(cancel_);
}

void UnlockProgressSheet::cancelPressed() {
    // A second request is dropped once setStopping(true) has been called. This method does not set
    // that state itself.
    if (isStopping_ || !onCancel_)
        return;
    onCancel_();
}

void UnlockProgressSheet::finish() {
    // The flag is up just during done(), so a close event sent on the way is accepted, and later
    // attempts are turned into cancel requests again.
    finishing_ = true;
    done(QDialog::Accepted);
    finishing_ = false;
}

void UnlockProgressSheet::reject() {
    if (finishing_) {
        QDialog::reject();
        return;
    }
    cancelPressed();
}

void UnlockProgressSheet::closeEvent(QCloseEvent* event) {
    if (finishing_) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the sheet open until finish() is called.
    event->ignore();
    cancelPressed();
}
