#include "Controller/ErrorTexts.hpp"

#include <QCoreApplication>

#include "Controller/PathText.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Model/FailureMessages.hpp"
#include "Model/ProductIdentity.hpp"

namespace pellmoor::ErrorTexts {

namespace {

using Case = corvale::CorvaleError::Case;
namespace FailureMessages = corvale::FailureMessages;
using FailureMessages::Id;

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

/// A template's wording in the current language; the core's English where the window has none.
QString translated(Id id) {
    if (const char* wording = wordingOf(id))
        return QCoreApplication::translate("Pellmoor", wording);
    return payload(std::string(FailureMessages::of(id).english));
}

/// A value of a recognised message as the window shows it: a reason of the core's in the window's words,
/// the system's own words as they are.
QString shown(FailureMessages::Slot slot, const std::string& value) {
    switch (slot) {
    case FailureMessages::Slot::path:
        return shownPath(value);
    case FailureMessages::Slot::reason:
        if (const auto reason = FailureMessages::match(value, FailureMessages::Kind::reason))
            return translated(reason->id);
        return payload(value);
    case FailureMessages::Slot::text:
        return payload(value);
    }
    return payload(value);
}

/// The wording with `values[N - 1]` put in for each "%N", in one pass, whatever order the language puts
/// them in; a value that holds "%1" stays as it is.
QString filledIn(const QString& wording, const QStringList& values) {
    QString out;
    for (qsizetype i = 0; i < wording.size(); ++i) {
        if (wording[i] == u'%' && i + 1 < wording.size() && wording[i + 1] >= u'1' &&
            wording[i + 1] <= u'9') {
            const qsizetype index = wording[i + 1].unicode() - u'1';
            if (index < values.size()) {
                out += values[index];
                ++i;
                continue;
            }
        }
        out += wording[i];
    }
    return out;
}

Texts ioFailure(const std::string& message) {
    const std::optional<FailureMessages::Match> found = FailureMessages::match(message);
    if (!found)
        return {payload(message), std::nullopt};
    const std::vector<FailureMessages::Slot>& placeholders = FailureMessages::of(found->id).placeholders;
    QStringList values;
    for (std::size_t i = 0; i < placeholders.size(); ++i)
        values << shown(placeholders[i], found->values[i]);
    return {filledIn(translated(found->id), values), std::nullopt};
}

} // namespace

const char* wordingOf(Id id) {
    switch (id) {
    case Id::keyBagTruncated:
        return QT_TRANSLATE_NOOP("Pellmoor", "The backup key bag is truncated.");
    case Id::keyBagUnusable:
        return QT_TRANSLATE_NOOP("Pellmoor", "This encrypted backup is missing a usable key bag.");
    case Id::keyBagMissing:
        return QT_TRANSLATE_NOOP("Pellmoor", "This encrypted backup is missing BackupKeyBag.");
    case Id::protectionClassMissing:
        return QT_TRANSLATE_NOOP("Pellmoor", "This backup is missing protection class %1.");
    case Id::fileKeyMissing:
        return QT_TRANSLATE_NOOP("Pellmoor", "A backup file is missing its encryption key.");
    case Id::keyDerivationFailed:
        return QT_TRANSLATE_NOOP("Pellmoor", "Could not derive the backup key.");
    case Id::fileDecryptFailed:
        return QT_TRANSLATE_NOOP("Pellmoor", "Could not decrypt a backup file.");
    case Id::aesKeySizeUnexpected:
        return QT_TRANSLATE_NOOP("Pellmoor", "AES-CBC used an unexpected key or IV size.");
    case Id::aesBlockSizeWrong:
        return QT_TRANSLATE_NOOP("Pellmoor", "AES block must be 16 bytes.");
    case Id::aesFailed:
        return QT_TRANSLATE_NOOP("Pellmoor", "AES operation failed.");
    case Id::notADictionaryPlist:
        return QT_TRANSLATE_NOOP("Pellmoor", "“%1” is not a dictionary plist.");
    case Id::backupPropertyListUnreadable:
        return QT_TRANSLATE_NOOP("Pellmoor", "Cannot read “%1”: %2.");
    case Id::backupUnreadable:
        return QT_TRANSLATE_NOOP("Pellmoor", "Cannot read the backup “%1”: %2.");
    case Id::temporaryFolderFull:
        return QT_TRANSLATE_NOOP("Pellmoor", "There is not enough free space in the temporary folder “%1” to "
                                             "unpack the backup’s databases. Free some space on that disk, "
                                             "then try again.");
    case Id::temporaryFolderUnwritable:
        return QT_TRANSLATE_NOOP("Pellmoor", "Cannot write to the temporary folder “%1”: %2.");
    case Id::archiveDataNotUTF8:
        return QT_TRANSLATE_NOOP("Pellmoor", "Could not encode Chat Archive data as UTF-8.");
    case Id::archiveAssignmentMissing:
        return QT_TRANSLATE_NOOP("Pellmoor", "Missing window.%1 assignment.");
    case Id::archiveAssignmentUnparsable:
        return QT_TRANSLATE_NOOP("Pellmoor", "Could not parse window.%1.");
    case Id::folderManifestNotUTF8:
        return QT_TRANSLATE_NOOP("Pellmoor", "The folder manifest holds a name that is not valid UTF-8.");
    case Id::freeSpaceUnknown:
        return QT_TRANSLATE_NOOP("Pellmoor", "Could not determine free space at %1.");
    case Id::destinationFull:
        return QT_TRANSLATE_NOOP("Pellmoor",
                                 "There is not enough free space in “%1” for the export. Free some "
                                 "space on that disk, or choose another destination.");
    case Id::destinationInBackup:
        return QT_TRANSLATE_NOOP("Pellmoor", "“%1” lies in the backup folder “%2”, which an export only ever "
                                             "reads. Choose a destination outside the backup.");
    case Id::destinationHoldsBackup:
        return QT_TRANSLATE_NOOP("Pellmoor", "The backup folder “%1” lies in “%2”, where the export writes. "
                                             "Choose a destination that does not hold the backup.");
    case Id::contentRootLocked:
        return QT_TRANSLATE_NOOP(
            "Pellmoor", "Another export is writing into “%1” right now. Export again once it has ended.");
    case Id::noExportInFolder:
        return QT_TRANSLATE_NOOP(
            "Pellmoor", "The folder “%1” holds no export. Choose the folder an export was written to.");
    case Id::reasonAccessRefused:
        return QT_TRANSLATE_NOOP("Pellmoor", "access to it was refused");
    case Id::reasonDiskFull:
        return QT_TRANSLATE_NOOP("Pellmoor", "the disk is full");
    case Id::reasonReadOnly:
        return QT_TRANSLATE_NOOP("Pellmoor", "the volume is read-only");
    case Id::reasonMissing:
        return QT_TRANSLATE_NOOP("Pellmoor", "it does not exist");
    case Id::reasonFileInTheWay:
        return QT_TRANSLATE_NOOP("Pellmoor", "a file stands where a folder should be");
    case Id::reasonIsFolder:
        return QT_TRANSLATE_NOOP("Pellmoor", "it is a folder");
    case Id::reasonNotRegularFile:
        return QT_TRANSLATE_NOOP("Pellmoor", "it is not a regular file");
    case Id::reasonDiskIO:
        return QT_TRANSLATE_NOOP("Pellmoor", "the disk could not be read or written");
    case Id::reasonNameTooLong:
        return QT_TRANSLATE_NOOP("Pellmoor", "its name is too long");
    case Id::reasonTooManyOpenFiles:
        return QT_TRANSLATE_NOOP("Pellmoor", "too many files are open");
    }
    return nullptr;
}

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
        return ioFailure(error.text());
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
