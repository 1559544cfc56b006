#include "Views/EncryptedBackupCard.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Controller/ExportViewModel.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/CardTitle.hpp"

using pellmoor::ExportViewModel;

EncryptedBackupCard::EncryptedBackupCard(ExportViewModel& model, QWidget* parent)
    : RoundedPanel(parent), model_(model) {
    setObjectName(QStringLiteral("EncryptedBackupCard"));
    setFill(AppAppearance::warningBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    layout->addWidget(new CardTitle(
        Icons::Symbol::lock, QCoreApplication::translate("Pellmoor", "This backup is encrypted"), this));
    auto* explanation =
        new QLabel(QCoreApplication::translate("Pellmoor", "Enter the password you set in Finder "
                                                           "when you turned on Encrypt local backup. "
                                                           "It is not your iPhone passcode."),
                   this);
    explanation->setWordWrap(true);
    AppAppearance::tint(explanation, AppAppearance::Tint::secondary);
    layout->addWidget(explanation);

    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("backupPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QCoreApplication::translate("Pellmoor", "Backup password"));
    password_->setAccessibleName(QCoreApplication::translate("Pellmoor", "Backup password"));
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // A folder dropped on the window must never type its path into the password.
    password_->setAcceptDrops(false);
    password_->setMaximumWidth(420);
    password_->setText(model.backupPassword());
    layout->addWidget(password_);

    remember_ = new QCheckBox(
        pellmoor::platformText(QT_TRANSLATE_NOOP("Pellmoor", "Remember this password in Keychain"),
                               QT_TRANSLATE_NOOP("Pellmoor", "Remember this password in the system keyring")),
        this);
    remember_->setObjectName(QStringLiteral("rememberPassword"));
    layout->addWidget(remember_);

    notSaved_ =
        new QLabel(pellmoor::platformText(
                       QT_TRANSLATE_NOOP("Pellmoor", "The password was not saved in Keychain."),
                       QT_TRANSLATE_NOOP("Pellmoor", "The password was not saved in the system keyring.")),
                   this);
    notSaved_->setObjectName(QStringLiteral("passwordNotSavedNote"));
    notSaved_->setWordWrap(true);
    AppAppearance::style(notSaved_, AppAppearance::TextStyle::callout);
    AppAppearance::tint(notSaved_, AppAppearance::Tint::red);
    layout->addWidget(notSaved_);

    storedHint_ =
        new QLabel(QCoreApplication::translate(
                       "Pellmoor", "A saved password is ready. Continue to unlock, or type a different one."),
                   this);
    storedHint_->setObjectName(QStringLiteral("storedPasswordHint"));
    storedHint_->setWordWrap(true);
    AppAppearance::style(storedHint_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(storedHint_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("errorMessage"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppAppearance::tint(error_, AppAppearance::Tint::red);
    layout->addWidget(error_);
    suggestion_ = new QLabel(this);
    suggestion_->setObjectName(QStringLiteral("recoverySuggestion"));
    suggestion_->setWordWrap(true);
    suggestion_->setTextFormat(Qt::PlainText);
    suggestion_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppAppearance::style(suggestion_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(suggestion_);

    connect(password_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setBackupPassword(text); });
    connect(password_, &QLineEdit::returnPressed, this, &EncryptedBackupCard::submit);
    connect(remember_, &QCheckBox::toggled, this, [this](bool on) { model_.setRememberBackupPassword(on); });
    connect(&model_, &ExportViewModel::changed, this, &EncryptedBackupCard::refresh);
    connect(&model_, &ExportViewModel::focusBackupPasswordChanged, this,
            &EncryptedBackupCard::focusRequested);
    refresh();
}

// The field is disabled while an unlock runs, so this check keeps a second Return from continuing
// again. An empty password is passed on as well, because a saved one may be ready; the model
// decides.
void EncryptedBackupCard::submit() {
    if (!password_->isEnabled())
        return;
    model_.continueToOptions();
}

void EncryptedBackupCard::focusRequested() {
    // Acts on a change to true only; the value found when the card appears is not a request.
    if (!model_.focusBackupPassword())
        return;
    // The request may come while the field is still disabled by the ending unlock; it is then kept
    // until the field can take the focus.
    focusPending_ = true;
    // Puts the flag back so that the next request is a change to true again. If this emits the
    // signal once more, the check at the top ends that call.
    model_.setFocusBackupPassword(false);
    takePendingFocus();
}

// Called both when a request arrives and after each refresh(), so whichever comes second, the
// request or the enabled field, completes it. Selecting the text lets the next typing replace the
// old password.
void EncryptedBackupCard::takePendingFocus() {
    if (!focusPending_ || !password_->isEnabled())
        return;
    focusPending_ = false;
    password_->setFocus(Qt::OtherFocusReason);
    password_->selectAll();
}

void EncryptedBackupCard::refresh() {
    if (password_->text() != model_.backupPassword())
        password_->setText(model_.backupPassword());
    if (remember_->isChecked() != model_.rememberBackupPassword()) {
        const QSignalBlocker block(remember_);
        remember_->setChecked(model_.rememberBackupPassword());
    }
    const bool unlocking = model_.isUnlocking();
    password_->setEnabled(!unlocking);
    remember_->setEnabled(!unlocking);
    takePendingFocus();
    notSaved_->setVisible(model_.passwordNotSaved());
    storedHint_->setVisible(model_.hasStoredPassword() && model_.backupPassword().isEmpty());
    const auto& message = model_.errorMessage();
    error_->setVisible(message.has_value());
    error_->setText(message.value_or(QString()));
    const auto& suggestion = model_.recoverySuggestion();
    suggestion_->setVisible(message.has_value() && suggestion.has_value());
    suggestion_->setText(suggestion.value_or(QString()));
}
