// The window's own words for the core's errors and for the time left: in English they read as the core's
// (word for word in the macOS build; elsewhere without the Mac and its Keychain).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Controller/CoreBridge.hpp"
#include "Controller/ErrorTexts.hpp"
#include "Controller/L10n.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Model/CorvaleError.hpp"

using namespace pellmoor;
using corvale::CorvaleError;

namespace {

QString fromCore(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

/// One error of every case, with payloads that show where they go (a path that is not UTF-8 among them).
std::vector<CorvaleError> everyCase() {
    return {
        CorvaleError::backupNotFound("/Backups/caf\xE9"),
        CorvaleError::backupNotFound(""),
        CorvaleError::notABackup("/Backups/x"),
        CorvaleError::multipleDeviceBackups({"00008110-A", "00008120-B"}),
        CorvaleError::manifestDecryptFailed("The first page is not SQLite."),
        CorvaleError::databaseOpenFailed("manifest", "/tmp/Corvale-1/Manifest.db", "unable to open database"),
        CorvaleError::invalidDatabase("no such table: Files"),
        CorvaleError::chatStorageUnreadable("ChatStorage.sqlite is missing."),
        CorvaleError::destinationNotWritable("/media/disk/Export"),
        CorvaleError::ioFailure("Could not decrypt a backup file."),
        CorvaleError::ioFailure(""),
        CorvaleError::missingManifestPlist(),
        CorvaleError::missingManifestDB(),
        CorvaleError::encryptedBackup(),
        CorvaleError::needsBackupPassword(),
        CorvaleError::wrongBackupPassword(),
        CorvaleError::cancelled(),
    };
}

bool namesTheMac(const QString& text) {
    return text.contains(QStringLiteral("Mac")) || text.contains(QStringLiteral("Keychain"));
}

} // namespace

TEST(ErrorTextsTests, EnglishReadsAsTheCore) {
    for (const CorvaleError& error : everyCase()) {
        SCOPED_TRACE(error.errorDescription());
        const auto texts = ErrorTexts::of(error);
        EXPECT_EQ(texts.description, fromCore(error.errorDescription()));
        const auto core = error.recoverySuggestion();
        ASSERT_EQ(texts.suggestion.has_value(), core.has_value());
        if (!core)
            continue;
        const bool platformWorded = error.errorCase() == CorvaleError::Case::encryptedBackup ||
                                    error.errorCase() == CorvaleError::Case::needsBackupPassword;
        if (builtForMacOS || !platformWorded) {
            EXPECT_EQ(*texts.suggestion, fromCore(*core));
            continue;
        }
        // Elsewhere the second paragraph speaks of this computer and the system keyring.
        const QString first = fromCore(*core).section(QStringLiteral("\n\n"), 0, 0);
        EXPECT_EQ(texts.suggestion->section(QStringLiteral("\n\n"), 0, 0), first);
        EXPECT_EQ(texts.suggestion->section(QStringLiteral("\n\n"), 1),
                  QStringLiteral("Lorewick unlocks the backup on this computer only. The password is not "
                                 "written to disk unless you choose to save it in the system keyring."));
        EXPECT_FALSE(namesTheMac(*texts.suggestion));
    }
}

TEST(ErrorTextsTests, TimeLeftIsWordedAsTheCoreWordsIt) {
    const double cases[] = {0,
                            0.4,
                            1,
                            1.6,
                            2.5,
                            59,
                            59.6,
                            60,
                            89,
                            90,
                            150,
                            3599,
                            3600,
                            5399,
                            5400,
                            86'400 * 3,
                            -5,
                            1e30,
                            std::numeric_limits<double>::infinity(),
                            std::nan("")};
    for (const double seconds : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(L10n::timeLeft(seconds), QString::fromStdString(CoreBridge::formatRemaining(seconds)));
    }
}
