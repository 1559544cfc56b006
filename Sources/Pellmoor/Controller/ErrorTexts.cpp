#include "Controller/ErrorTexts.hpp"

#include <QCoreApplication>

#include "Controller/PathText.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Model/ProductIdentity.hpp"

namespace pellmoor::ErrorTexts {

namespace {

using Case = corvale::CorvaleError::Case;

/// A payload of the core: text that may hold bytes of a name that is not UTF-8.
QString payload(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

/// A path of the core, shown as the window shows every path.
QString shownPath(const std::string& path) { return PathText::display(std::filesystem::path(path)); }

Texts notABackup() {
    return {QCoreApplication::translate("Pellmoor", "This folder isn't an iPhone backup."),
            QCoreApplication::translate(
                "Pellmoor",
                "Choose the device folder that contains Manifest.plist, Manifest.db, and two-character "
                "subfolders. That is usually ~/Library/Application Support/MobileSync/Backup/<UDID>.")};
}

Texts encrypted() {
    const QString product = QString::fromUtf8(corvale::ProductIdentity::name.data(),
                                              static_cast<qsizetype>(corvale::ProductIdentity::name.size()));
    return {
        QCoreApplication::translate("Pellmoor",
                                    "This iPhone backup is encrypted. Enter the password you set in Finder."),
        QCoreApplication::translate(
            "Pellmoor",
            "Encrypted Finder backups are supported. Enter the password you chose when you turned on "
            "“Encrypt local backup” in Finder or iTunes.") +
            QStringLiteral("\n\n") +
            platformText(QT_TRANSLATE_NOOP("Pellmoor", "%1 unlocks the backup on this Mac only. The password "
                                                       "is not written to disk unless you choose to save it "
                                                       "in Keychain."),
                         QT_TRANSLATE_NOOP("Pellmoor", "%1 unlocks the backup on this computer only. The "
                                                       "password is not written to disk unless you choose "
                                                       "to save it in the system keyring."))
                .arg(product)};
}

} // namespace

Texts of(const corvale::CorvaleError& error) {
    switch (error.errorCase()) {
    case Case::backupNotFound:
        return {QCoreApplication::translate("Pellmoor", "The backup folder “%1” does not exist.")
                    .arg(shownPath(error.text())),
                std::nullopt};
    case Case::notABackup:
    case Case::missingManifestPlist:
    case Case::missingManifestDB:
        return notABackup();
    case Case::multipleDeviceBackups:
        return {QCoreApplication::translate("Pellmoor", "That folder contains more than one device backup."),
                QCoreApplication::translate(
                    "Pellmoor", "Open the Backup folder and select one device folder (the one that contains "
                                "Manifest.plist).")};
    case Case::manifestDecryptFailed:
        return {
            QCoreApplication::translate("Pellmoor", "Could not decrypt Manifest.db. %1")
                .arg(payload(error.text())),
            QCoreApplication::translate(
                "Pellmoor",
                "The backup password unlocked the key bag, but Manifest.db still did not decrypt to a "
                "SQLite file. Try the password again. If it keeps failing, run corvale scan on that backup "
                "and send the diagnostic lines (they never include the password).")};
    case Case::databaseOpenFailed:
        return {QCoreApplication::translate("Pellmoor", "Could not open the backup database (%1). %2 [%3]")
                    .arg(payload(error.stage()), payload(error.detail()), shownPath(error.path())),
                QCoreApplication::translate(
                    "Pellmoor",
                    "The decrypted Manifest.db could not be opened. A Finder backup in WAL mode needs a "
                    "writable temporary copy. If this keeps happening, run corvale scan and send the "
                    "diagnostic lines.")};
    case Case::invalidDatabase:
        return {QCoreApplication::translate("Pellmoor", "Could not read the backup database. %1")
                    .arg(payload(error.text())),
                std::nullopt};
    case Case::chatStorageUnreadable:
        return {QCoreApplication::translate("Pellmoor", "Could not read WhatsApp’s chat database. %1")
                    .arg(payload(error.text())),
                std::nullopt};
    case Case::destinationNotWritable:
        return {QCoreApplication::translate("Pellmoor", "Cannot write to the destination folder “%1”.")
                    .arg(shownPath(error.text())),
                QCoreApplication::translate(
                    "Pellmoor", "Choose a folder you can write to, such as Documents or Desktop.")};
    case Case::ioFailure:
        // The payload is the core's whole message.
        return {payload(error.text()), std::nullopt};
    case Case::encryptedBackup:
    case Case::needsBackupPassword:
        return encrypted();
    case Case::wrongBackupPassword:
        return {
            QCoreApplication::translate("Pellmoor", "That backup password isn’t right."),
            QCoreApplication::translate(
                "Pellmoor",
                "Try again. It is the password from Finder’s Encrypt local backup checkbox, not your iPhone "
                "passcode.")};
    case Case::cancelled:
        return {QCoreApplication::translate("Pellmoor", "The export was cancelled."), std::nullopt};
    }
    return {payload(error.errorDescription()), std::nullopt};
}

} // namespace pellmoor::ErrorTexts
