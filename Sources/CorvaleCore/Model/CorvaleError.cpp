/*
 * Builds the program's error values and turns them into the text a user reads. Each factory tags
 * an error with its case, stores the details that case carries, and only then fills what_ from
 * errorDescription, which reads those same fields. The description and the recovery suggestion are
 * both chosen by case alone, so cases may share wording and still differ as values. Equality
 * compares the case and the stored details, not the finished text.
 */
#include "Model/CorvaleError.hpp"

#include "Model/ProductIdentity.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace {

// Shared by the three cases that mean the chosen folder is not a usable backup, so their advice
// stays the same.
const char* const kNotABackupSuggestion =
    "Choose the device folder that contains Manifest.plist, Manifest.db, and two-character subfolders. "
    "That is usually ~/Library/Application Support/MobileSync/Backup/<UDID>.";

} // namespace

// Sets the case only. The detail fields and what_ stay empty until a factory fills them.
CorvaleError::CorvaleError(Case c) : case_(c) {}

// The path has to be in text_ before errorDescription runs, or what_ would keep empty quotation
// marks for good. With "/b" it reads: The backup folder “/b” does not exist. The other factories
// that take details depend on the same order.
CorvaleError CorvaleError::backupNotFound(std::string path) {
    CorvaleError e(Case::backupNotFound);
    e.text_ = std::move(path);
    e.what_ = e.errorDescription();
    return e;
}

// The path does not appear in the description, but it is kept and makes two such errors for
// different folders unequal.
CorvaleError CorvaleError::notABackup(std::string path) {
    CorvaleError e(Case::notABackup);
    e.text_ = std::move(path);
    e.what_ = e.errorDescription();
    return e;
}

// The names are left out of the description too; in this file they are read only by operator==,
// where their order counts.
CorvaleError CorvaleError::multipleDeviceBackups(std::vector<std::string> names) {
    CorvaleError e(Case::multipleDeviceBackups);
    e.names_ = std::move(names);
    e.what_ = e.errorDescription();
    return e;
}

CorvaleError CorvaleError::manifestDecryptFailed(std::string detail) {
    CorvaleError e(Case::manifestDecryptFailed);
    e.text_ = std::move(detail);
    e.what_ = e.errorDescription();
    return e;
}

// The one factory that uses stage_, path_ and detail_ in place of text_. Stage "open", path
// "/t/m.db" and detail "Disk full." give: Could not open the backup database (open). Disk full.
// [/t/m.db]
CorvaleError CorvaleError::databaseOpenFailed(std::string stage, std::string path, std::string detail) {
    CorvaleError e(Case::databaseOpenFailed);
    e.stage_ = std::move(stage);
    e.path_ = std::move(path);
    e.detail_ = std::move(detail);
    e.what_ = e.errorDescription();
    return e;
}

CorvaleError CorvaleError::invalidDatabase(std::string detail) {
    CorvaleError e(Case::invalidDatabase);
    e.text_ = std::move(detail);
    e.what_ = e.errorDescription();
    return e;
}

CorvaleError CorvaleError::chatStorageUnreadable(std::string detail) {
    CorvaleError e(Case::chatStorageUnreadable);
    e.text_ = std::move(detail);
    e.what_ = e.errorDescription();
    return e;
}

CorvaleError CorvaleError::destinationNotWritable(std::string path) {
    CorvaleError e(Case::destinationNotWritable);
    e.text_ = std::move(path);
    e.what_ = e.errorDescription();
    return e;
}

// The message becomes the entire description with nothing put around it, so callers pass a
// complete sentence, as the folder manifest does for invalid UTF-8.
CorvaleError CorvaleError::ioFailure(std::string message) {
    CorvaleError e(Case::ioFailure);
    e.text_ = std::move(message);
    e.what_ = e.errorDescription();
    return e;
}

// Defines a factory for a case without details. The one argument names both the method and the
// Case enumerator, so the two must be spelled alike.
#define CORVALE_PLAIN_CASE(name)                                                                             \
    CorvaleError CorvaleError::name() {                                                                      \
        CorvaleError e(Case::name);                                                                          \
        e.what_ = e.errorDescription();                                                                      \
        return e;                                                                                            \
    }

CORVALE_PLAIN_CASE(missingManifestPlist)
CORVALE_PLAIN_CASE(missingManifestDB)
CORVALE_PLAIN_CASE(encryptedBackup)
CORVALE_PLAIN_CASE(needsBackupPassword)
CORVALE_PLAIN_CASE(wrongBackupPassword)
CORVALE_PLAIN_CASE(cancelled)

#undef CORVALE_PLAIN_CASE

std::string CorvaleError::errorDescription() const {
    // There is no default label, so a compiler that checks enum switches can point out a case
    // added without a text. The empty return after the switch is reached only by a value outside
    // the listed cases.
    switch (case_) {
    case Case::backupNotFound:
        return "The backup folder \u201C" + text_ + "\u201D does not exist.";
    // The description does not say which file is missing; code that needs to know has to look at
    // the case.
    case Case::notABackup:
    case Case::missingManifestPlist:
    case Case::missingManifestDB:
        return "This folder isn't an iPhone backup.";
    case Case::multipleDeviceBackups:
        return "That folder contains more than one device backup.";
    // The detail follows a finished sentence, here and in the two database read cases below, so it
    // should read as a sentence of its own. An empty detail leaves a trailing space.
    case Case::manifestDecryptFailed:
        return "Could not decrypt Manifest.db. " + text_;
    case Case::databaseOpenFailed:
        return "Could not open the backup database (" + stage_ + "). " + detail_ + " [" + path_ + "]";
    case Case::invalidDatabase:
        return "Could not read the backup database. " + text_;
    case Case::chatStorageUnreadable:
        return "Could not read WhatsApp\u2019s chat database. " + text_;
    case Case::destinationNotWritable:
        return "Cannot write to the destination folder \u201C" + text_ + "\u201D.";
    case Case::ioFailure:
        return text_;
    case Case::encryptedBackup:
    case Case::needsBackupPassword:
        return "This iPhone backup is encrypted. Enter the password you set in Finder.";
    case Case::wrongBackupPassword:
        return "That backup password isn\u2019t right.";
    case Case::cancelled:
        return "The export was cancelled.";
    }
    return {};
}

// Absent means there is no advice to show beyond the description.
std::optional<std::string> CorvaleError::recoverySuggestion() const {
    switch (case_) {
    case Case::notABackup:
    case Case::missingManifestPlist:
    case Case::missingManifestDB:
        return std::string(kNotABackupSuggestion);
    case Case::multipleDeviceBackups:
        return std::string(
            "Open the Backup folder and select one device folder (the one that contains Manifest.plist).");
    case Case::manifestDecryptFailed:
        return std::string(
            "The backup password unlocked the key bag, but Manifest.db still did not decrypt to a SQLite "
            "file. "
            "Try the password again. If it keeps failing, run corvale scan on that backup and send the "
            "diagnostic lines (they never include the password).");
    case Case::databaseOpenFailed:
        return std::string(
            "The decrypted Manifest.db could not be opened. A Finder backup in WAL mode needs a "
            "writable temporary copy. If this keeps happening, run corvale scan and send the "
            "diagnostic lines.");
    case Case::destinationNotWritable:
        return std::string("Choose a folder you can write to, such as Documents or Desktop.");
    case Case::encryptedBackup:
    case Case::needsBackupPassword:
        // Wrapping the name in std::string gives each + a string operand; two character literals
        // cannot be added to each other.
        return "Encrypted Finder backups are supported. Enter the password you chose when you turned on "
               "\u201CEncrypt local backup\u201D in Finder or iTunes.\n\n" +
               std::string(ProductIdentity::name) +
               " unlocks the backup on this Mac only. The password is not written to disk unless you choose "
               "to save it in Keychain.";
    case Case::wrongBackupPassword:
        return std::string(
            "Try again. It is the password from Finder\u2019s Encrypt local backup checkbox, not "
            "your iPhone passcode.");
    // Cases without advice are listed by name and not caught by a default, so a new case has to be
    // placed on purpose.
    case Case::backupNotFound:
    case Case::invalidDatabase:
    case Case::chatStorageUnreadable:
    case Case::ioFailure:
    case Case::cancelled:
        return std::nullopt;
    }
    return std::nullopt;
}

// what_ is not compared, since it is derived from the fields that are. Texts go through
// Text::equal, so its notion of sameness decides here, not that of std::string.
bool operator==(const CorvaleError& a, const CorvaleError& b) {
    if (a.case_ != b.case_)
        return false;
    // Equal lengths are settled first, which keeps the index into b.names_ within range in the
    // loop.
    if (a.names_.size() != b.names_.size())
        return false;
    for (std::size_t i = 0; i < a.names_.size(); ++i)
        if (!Text::equal(a.names_[i], b.names_[i]))
            return false;
    // Fields a case does not use are empty on both sides and compare equal, so one test serves
    // every case without a switch.
    return Text::equal(a.text_, b.text_) && Text::equal(a.stage_, b.stage_) &&
           Text::equal(a.path_, b.path_) && Text::equal(a.detail_, b.detail_);
}

} // namespace corvale
