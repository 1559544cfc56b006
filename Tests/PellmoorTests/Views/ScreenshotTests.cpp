// Screenshots of every step, in the light and the dark palette, as artifacts of the build (screenshots/
// beside the test program). The same tests run once more at 200% scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

#include "ViewTestSupport.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/EncryptedBackupCard.hpp"

using namespace viewtests;
using pellmoor::WizardStep;

namespace {

// One picture to take. The name becomes the start of the file name, and setUp puts the model of an
// already shown window into the wanted state.
struct Scene {
    const char* name;
    std::function<void(Harness&)> setUp;
};

// Paths as a user would see them; the scenes only show them.
std::filesystem::path backupRoot() { return "/home/ana/Library/Application Support/MobileSync/Backup"; }

// A readable library with one plain and one encrypted backup. The scenes build the same folder
// paths again for their selection, so a folder name changed here must be changed there too.
corvale::BackupLibrarySnapshot twoBackups(const std::filesystem::path& root) {
    corvale::BackupLibrarySnapshot library;
    library.access = corvale::BackupAccess::readable;
    library.backups.push_back({plainBackup(root / "00008110-001A"), 64'800'000'000});
    library.backups.push_back({encryptedBackup(root / "00008120-77BC"), 128'300'000'000});
    return library;
}

void toOptions(Harness& h, std::int64_t free) {
    auto& m = h.model();
    m.setLibrary(twoBackups(backupRoot()));
    const auto info = plainBackup(backupRoot() / "00008110-001A");
    m.setBackupURL(info.url);
    m.setBackupInfo(info);
    // The selected ID is the backup's path as a string, so it has to come from the same info as
    // the URL for the right row to be marked.
    m.setSelectedBackupID(info.url.string());
    m.setScanResult(sampleScan());
    m.setDestinationURL(std::filesystem::path("/home/ana/Documents/WhatsApp Export/Ana’s iPhone (2026)"));
    m.setAvailableBytes(free);
    m.setStep(WizardStep::options);
}

// The list is built on the first call and shared afterwards, so the reference stays valid for both
// palette runs. Each name must be unique, because scenes with the same name would write to the
// same file.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"1-backup-list",
         [](Harness& h) {
             auto& m = h.model();
             m.setLibrary(twoBackups(backupRoot()));
             const auto info = plainBackup(backupRoot() / "00008110-001A");
             m.setBackupURL(info.url);
             m.setBackupInfo(info);
             m.setSelectedBackupID(info.url.string());
         }},
        {"1-backup-denied",
         [](Harness& h) {
             corvale::BackupLibrarySnapshot library;
             library.access = corvale::BackupAccess::denied;
             h.model().setLibrary(library);
         }},
        {"1-backup-empty",
         [](Harness& h) {
             corvale::BackupLibrarySnapshot library;
             library.access = corvale::BackupAccess::missing;
             h.model().setLibrary(library);
             // The refresh flag is set together with the missing folder, so the picture shows the
             // empty list while a refresh is under way.
             h.model().setIsRefreshingLibrary(true);
         }},
        {"1-backup-password",
         [](Harness& h) {
             auto& m = h.model();
             m.setLibrary(twoBackups(backupRoot()));
             const auto info = encryptedBackup(backupRoot() / "00008120-77BC");
             m.setBackupURL(info.url);
             m.setBackupInfo(info);
             m.setSelectedBackupID(info.url.string());
             m.setBackupPassword(QStringLiteral("secret"));
             // A password has been entered and an error is present with its suggestion, which is
             // the state after a failed unlock.
             m.setErrorMessage(QStringLiteral("The backup password is not correct."));
             m.setRecoverySuggestion(
                 QStringLiteral("Enter the password you chose in Finder for this backup."));
         }},
        {"1-backup-unlocking",
         [](Harness& h) {
             auto& m = h.model();
             m.setLibrary(twoBackups(backupRoot()));
             const auto info = encryptedBackup(backupRoot() / "00008120-77BC");
             m.setBackupURL(info.url);
             m.setBackupInfo(info);
             m.setSelectedBackupID(info.url.string());
             m.setBackupPassword(QStringLiteral("secret"));
             // Scanning and unlocking are both set by hand. No work runs behind them, so the state
             // holds still until the picture is taken.
             m.setIsScanning(true);
             m.setIsUnlocking(true);
         }},
        {"2-options", [](Harness& h) { toOptions(h, 412'000'000'000); }},
        {"2-options-not-enough",
         [](Harness& h) {
             toOptions(h, 3'100'000'000);
             // sampleScan has no stickers, so switching them off shows a toggle in the off
             // position without changing the amount to copy.
             h.model().setKindIncluded(corvale::MediaKind::stickers, false);
         }},
        {"3-exporting",
         [](Harness& h) {
             toOptions(h, 412'000'000'000);
             // The total of 4'840 equals the file count of sampleScan, so the progress picture
             // agrees with the options picture.
             h.model().setProgress(corvale::ExportProgress{corvale::ExportProgress::Phase::copyingMedia,
                                                           "2024-03-09 18.22.41 IMG_4411.HEIC", 1'234,
                                                           4'840});
             h.model().setStep(WizardStep::exporting);
         }},
        {"4-done",
         [](Harness& h) {
             toOptions(h, 412'000'000'000);
             // toOptions has just set the destination, so the optional can be dereferenced. The
             // true argument adds the archive index, and the three links below bring out the extra
             // part of the summary line.
             auto summary = sampleSummary(*h.model().destinationURL(), true);
             summary.unresolvedArchiveLinkCount = 3;
             h.model().setSummary(summary);
             h.model().setStep(WizardStep::done);
         }},
        {"alert",
         [](Harness& h) {
             toOptions(h, 412'000'000'000);
             h.model().setErrorMessage(QStringLiteral("The export was cancelled."));
         }},
    };
    return all;
}

// Takes every scene in one palette. The palette is set before any window exists, and each scene
// gets a fresh harness so that no model state carries over to the next one. The light palette is
// put back at the end for the tests that follow.
void shootAll(const QPalette& palette, const QString& suffix) {
    usePalette(palette);
    for (const Scene& scene : scenes()) {
        Harness h;
        h.show();
        scene.setUp(h);
        settle();
        const QString file = saveScreenshot(h.window.get(), QString::fromLatin1(scene.name) + suffix);
        // QFileInfo reports a size of 0 for a file that does not exist, so this catches a failed
        // save as well as an empty file.
        EXPECT_TRUE(QFileInfo(file).size() > 0) << file.toStdString();
    }
    usePalette(lightPalette());
}

} // namespace

TEST(Screenshots, EveryStepInTheLightPalette) { shootAll(lightPalette(), QStringLiteral("-light")); }

// The suffix keeps these files beside the light ones; with equal names the second run would
// overwrite the first.
TEST(Screenshots, EveryStepInTheDarkPalette) { shootAll(darkPalette(), QStringLiteral("-dark")); }
