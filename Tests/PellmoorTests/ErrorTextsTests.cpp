// The window's own words for the core's errors and for the time left: in English they read as the core's
// (word for word in the macOS build; elsewhere without the Mac and its Keychain).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Controller/CoreBridge.hpp"
#include "Controller/ErrorTexts.hpp"
#include "Controller/L10n.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"

using namespace pellmoor;
using corvale::CorvaleError;
namespace FailureMessages = corvale::FailureMessages;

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

// Every message template of the core has the window's wording, in English the template's own; a template
// added to the core without one fails here.
TEST(ErrorTextsTests, EveryCoreFailureMessageHasTheWindowsWording) {
    for (const FailureMessages::Template& entry : FailureMessages::all()) {
        SCOPED_TRACE(std::string(entry.name));
        const char* wording = ErrorTexts::wordingOf(entry.id);
        ASSERT_NE(wording, nullptr);
        EXPECT_EQ(std::string_view(wording), entry.english);
    }
}

// The window's English of each core message, with sample values, is the core's message; a path that is not
// UTF-8 shows repaired, as the core's text does in the window.
TEST(ErrorTextsTests, EveryCoreFailureMessageReadsInEnglishAsTheCoreWordsIt) {
    const std::string path = "/Volumes/Caf\xE9 %2/Export";
    std::vector<CorvaleError> errors;
    for (const FailureMessages::Template& entry : FailureMessages::all()) {
        if (entry.kind == FailureMessages::Kind::reason) {
            // A reason is read inside a message, beside one in the system's words.
            errors.push_back(FailureMessages::ioFailure(FailureMessages::Id::backupUnreadable,
                                                        {path, std::string(entry.english)}));
            continue;
        }
        std::vector<std::string> values;
        for (const FailureMessages::Slot slot : entry.placeholders)
            values.push_back(slot == FailureMessages::Slot::path     ? path + std::to_string(values.size())
                             : slot == FailureMessages::Slot::reason ? "no such device"
                                                                     : "7");
        errors.push_back(values.empty()       ? FailureMessages::ioFailure(entry.id)
                         : values.size() == 1 ? FailureMessages::ioFailure(entry.id, {values[0]})
                                              : FailureMessages::ioFailure(entry.id, {values[0], values[1]}));
    }
    for (const CorvaleError& error : errors) {
        SCOPED_TRACE(error.errorDescription());
        ASSERT_TRUE(FailureMessages::match(error.text()).has_value());
        EXPECT_EQ(ErrorTexts::of(error),
                  (ErrorTexts::Texts{fromCore(error.errorDescription()), std::nullopt}));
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
