/*
 * Checks the wording, equality and payload of CorvaleError. A table test builds errors through the
 * static factories and compares case, description, recovery suggestion and what() with exact
 * strings, so a change of wording in the class has to be made here too. A second test compares
 * pairs of errors to fix what makes two of them equal, and a third reads payloads back through the
 * accessors.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Model/CorvaleError.hpp"

using namespace corvale;

namespace {

// Three rows of the table share this text: notABackup, missingManifestPlist and missingManifestDB.
// Their descriptions are the same too, so errorCase() and the payload are what tells them apart.
const char* const notABackupSuggestion = "Choose the device folder that contains Manifest.plist, "
                                         "Manifest.db, and two-character subfolders. That is "
                                         "usually ~/Library/Application Support/MobileSync/Backup/<UDID>.";
// Expected for encryptedBackup and for needsBackupPassword, which read the same to the user but
// are unequal as errors.
const char* const encryptedDescription =
    "This iPhone backup is encrypted. Enter the password you set in Finder.";
// Adjacent literals are joined without a separator, so the spaces next to a seam are part of the
// expected text; losing one glues two words together and fails both encrypted rows.
const char* const encryptedSuggestion =
    "Encrypted Finder backups are supported. Enter the password you chose when you turned on \u201C"
    "Encrypt local backup\u201D in Finder or iTunes.\n\nLorewick unlocks the backup on this Mac only. The "
    "password "
    "is not written to disk unless you choose to save it in Keychain.";

// The rows cover empty payloads as well: backupNotFound("") keeps its quotation marks with nothing
// between them, and ioFailure("") yields an empty description, not a fallback text.
TEST(CorvaleError, EveryCaseHasItsDescriptionAndSuggestion) {
    const struct {
        CorvaleError error;
        CorvaleError::Case errorCase;
        std::string description;
        // nullopt means that no suggestion is offered, which differs from an empty string: a
        // recoverySuggestion() returning "" would fail such a row.
        std::optional<std::string> suggestion;
    } table[] = {
        {CorvaleError::backupNotFound("/Users/me/Backup/X"), CorvaleError::Case::backupNotFound,
         "The backup folder \u201C/Users/me/Backup/X\u201D does not exist.", std::nullopt},
        {CorvaleError::backupNotFound(""), CorvaleError::Case::backupNotFound,
         "The backup folder \u201C\u201D does not exist.", std::nullopt},
        {CorvaleError::notABackup("/tmp/not-a-backup"), CorvaleError::Case::notABackup,
         "This folder isn't an iPhone backup.", notABackupSuggestion},
        {CorvaleError::missingManifestPlist(), CorvaleError::Case::missingManifestPlist,
         "This folder isn't an iPhone backup.", notABackupSuggestion},
        {CorvaleError::missingManifestDB(), CorvaleError::Case::missingManifestDB,
         "This folder isn't an iPhone backup.", notABackupSuggestion},
        {CorvaleError::multipleDeviceBackups({"A", "B"}), CorvaleError::Case::multipleDeviceBackups,
         "That folder contains more than one device backup.",
         "Open the Backup folder and select one device folder (the one that contains Manifest.plist)."},
        {CorvaleError::manifestDecryptFailed("no SQLite header"), CorvaleError::Case::manifestDecryptFailed,
         "Could not decrypt Manifest.db. no SQLite header",
         "The backup password unlocked the key bag, but Manifest.db still did not decrypt to a SQLite file. "
         "Try the "
         "password again. If it keeps failing, run corvale scan on that backup and send the diagnostic lines "
         "(they "
         "never include the password)."},
        {CorvaleError::databaseOpenFailed("open manifest", "/tmp/m/Manifest.db", "unable to open"),
         CorvaleError::Case::databaseOpenFailed,
         "Could not open the backup database (open manifest). unable to open [/tmp/m/Manifest.db]",
         "The decrypted Manifest.db could not be opened. A Finder backup in WAL mode needs a writable "
         "temporary "
         "copy. If this keeps happening, run corvale scan and send the diagnostic lines."},
        {CorvaleError::invalidDatabase("no such table: Files"), CorvaleError::Case::invalidDatabase,
         "Could not read the backup database. no such table: Files", std::nullopt},
        {CorvaleError::chatStorageUnreadable("missing file"), CorvaleError::Case::chatStorageUnreadable,
         "Could not read WhatsApp\u2019s chat database. missing file", std::nullopt},
        {CorvaleError::destinationNotWritable("/Volumes/Disk/Out"),
         CorvaleError::Case::destinationNotWritable,
         "Cannot write to the destination folder \u201C/Volumes/Disk/Out\u201D.",
         "Choose a folder you can write to, such as Documents or Desktop."},
        {CorvaleError::ioFailure("  raw message, kept as is \u201Cquoted\u201D "),
         CorvaleError::Case::ioFailure, "  raw message, kept as is \u201Cquoted\u201D ", std::nullopt},
        {CorvaleError::ioFailure(""), CorvaleError::Case::ioFailure, "", std::nullopt},
        {CorvaleError::encryptedBackup(), CorvaleError::Case::encryptedBackup, encryptedDescription,
         encryptedSuggestion},
        {CorvaleError::needsBackupPassword(), CorvaleError::Case::needsBackupPassword, encryptedDescription,
         encryptedSuggestion},
        {CorvaleError::wrongBackupPassword(), CorvaleError::Case::wrongBackupPassword,
         "That backup password isn\u2019t right.",
         "Try again. It is the password from Finder\u2019s Encrypt local backup checkbox, not your iPhone "
         "passcode."},
        {CorvaleError::cancelled(), CorvaleError::Case::cancelled, "The export was cancelled.", std::nullopt},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.error.errorCase(), row.errorCase) << row.description;
        EXPECT_EQ(row.error.errorDescription(), row.description);
        EXPECT_EQ(row.error.recoverySuggestion(), row.suggestion) << row.description;
        // Code that catches std::exception has just what() to show, so it must carry the same text
        // as errorDescription(), including the empty one of ioFailure("").
        EXPECT_EQ(std::string(row.error.what()), row.description);
    }
}

TEST(CorvaleError, EqualityIsCaseAndPayload) {
    EXPECT_EQ(CorvaleError::cancelled(), CorvaleError::cancelled());
    // These three cases have identical descriptions and suggestions, so equality can't be decided
    // by the texts shown to the user.
    EXPECT_NE(CorvaleError::notABackup("/a"), CorvaleError::missingManifestPlist());
    EXPECT_NE(CorvaleError::notABackup("/a"), CorvaleError::missingManifestDB());
    EXPECT_NE(CorvaleError::missingManifestPlist(), CorvaleError::missingManifestDB());
    EXPECT_NE(CorvaleError::notABackup("/a"), CorvaleError::notABackup("/b"));
    EXPECT_EQ(CorvaleError::notABackup("/a"), CorvaleError::notABackup("/a"));
    EXPECT_NE(CorvaleError::encryptedBackup(), CorvaleError::needsBackupPassword());
    // Equal payloads don't make two errors equal when their cases differ.
    EXPECT_NE(CorvaleError::invalidDatabase("x"), CorvaleError::chatStorageUnreadable("x"));
    EXPECT_NE(CorvaleError::ioFailure(""), CorvaleError::cancelled());
    // Texts compare by canonical equivalence, lists element by element in order.
    EXPECT_EQ(CorvaleError::backupNotFound("/caf\u00E9"), CorvaleError::backupNotFound("/cafe\u0301"));
    // U+00C5 and the pair A, U+030A are one character in two encodings; the bytes differ, so a
    // plain std::string comparison of the elements would fail here.
    EXPECT_EQ(CorvaleError::multipleDeviceBackups({"A", "\u00C5"}),
              CorvaleError::multipleDeviceBackups({"A", "A\u030A"}));
    EXPECT_NE(CorvaleError::multipleDeviceBackups({"A", "B"}),
              CorvaleError::multipleDeviceBackups({"B", "A"}));
    // A list that is a prefix of the other is unequal, so the lengths count as well.
    EXPECT_NE(CorvaleError::multipleDeviceBackups({"A", "B"}), CorvaleError::multipleDeviceBackups({"A"}));
    EXPECT_EQ(CorvaleError::databaseOpenFailed("s", "p", "d"),
              CorvaleError::databaseOpenFailed("s", "p", "d"));
    // Both sides hold the same three strings with path and detail swapped, which shows that each
    // field is compared with its own counterpart.
    EXPECT_NE(CorvaleError::databaseOpenFailed("s", "p", "d"),
              CorvaleError::databaseOpenFailed("s", "d", "p"));
    EXPECT_NE(CorvaleError::databaseOpenFailed("s", "p", "d"),
              CorvaleError::databaseOpenFailed("t", "p", "d"));
}

TEST(CorvaleError, CarriesItsPayload) {
    const CorvaleError multiple = CorvaleError::multipleDeviceBackups({"A", "B"});
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
    // separator between macro arguments.
    EXPECT_EQ(multiple.names(), (std::vector<std::string>{"A", "B"}));
    const CorvaleError open = CorvaleError::databaseOpenFailed("stage", "path", "detail");
    EXPECT_EQ(open.stage(), "stage");
    EXPECT_EQ(open.path(), "path");
    EXPECT_EQ(open.detail(), "detail");
    EXPECT_EQ(CorvaleError::notABackup("/x").text(), "/x");
    // Catching by std::exception proves the inheritance: if CorvaleError didn't derive from it
    // publicly, the exception would pass this handler and fail the test.
    try {
        throw CorvaleError::cancelled();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The export was cancelled.");
    }
}

} // namespace
