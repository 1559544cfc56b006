// Screenshots of every step, in the light and the dark palette, as artifacts of the build (screenshots/
// beside the test program), measured on their pixels: texts reach 4.5:1 against what they stand on,
// icons, marks and the focus ring 3:1, the filled buttons are the accent itself and the sheet's bar is in
// the accent, not in the desktop's blue. The same tests run once more at 200% scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "PixelMeasures.hpp"
#include "ViewTestSupport.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/BackupRow.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/DestinationBar.hpp"
#include "Views/DoneStepView.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/FocusRing.hpp"
#include "Views/OptionsStepView.hpp"
#include "Views/ToggleSwitch.hpp"
#include "Views/UnlockProgressSheet.hpp"

using namespace viewtests;
using pellmoor::WizardStep;

namespace {

struct Scene {
    const char* name;
    std::function<void(Harness&)> setUp;
    // What the render must show, measured on it.
    std::function<void(ContentView&, const QImage&)> measure = {};
};

template <typename Widget> Widget* named(QWidget* root, const char* name) {
    auto* w = root->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A filled button: its face is the accent itself and its white text reads at 4.5:1 on it.
void expectFilledButton(ContentView& w, const QImage& shot, QPushButton* button) {
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
    SCOPED_TRACE(button->text().toStdString());
    const QRect area = pixels::areaOf(button, &w);
    const QColor face = pixels::dominant(shot, area);
    EXPECT_LE(std::abs(face.red() - AppAppearance::accent().red()) +
                  std::abs(face.green() - AppAppearance::accent().green()) +
                  std::abs(face.blue() - AppAppearance::accent().blue()),
              6)
        << face.name().toStdString();
    const QColor text = pixels::strongestPixel(shot, area, face);
    EXPECT_GE(text.lightness(), 245) << text.name().toStdString();
    EXPECT_GE(pixels::contrast(text, face), 4.5) << face.name().toStdString();
}

// `part` (a text or an icon) against the colour that most of `ground` is painted in.
void expectContrast(ContentView& w, const QImage& shot, QWidget* part, QWidget* ground, double least) {
    ASSERT_TRUE(part && ground && part->isVisible());
    SCOPED_TRACE(part->objectName().toStdString());
    const QColor background = pixels::dominant(shot, pixels::areaOf(ground, &w));
    EXPECT_GE(pixels::strongestContrast(shot, pixels::areaOf(part, &w), background), least)
        << "on " << background.name().toStdString();
}

void measureBackupList(ContentView& w, const QImage& shot) {
    expectFilledButton(w, shot, named<QPushButton>(&w, "continue"));
    const auto rows = w.backupStep()->rows();
    ASSERT_EQ(rows.size(), 2);
    for (BackupRow* row : rows) {
        expectContrast(w, shot, row->findChild<QLabel*>(QStringLiteral("icon")), row, 3.0);
        expectContrast(w, shot, row->detailLabel(), row, 4.5);
        if (row->encryptedNote())
            expectContrast(w, shot, row->encryptedNote(), row, 4.5);
        if (row->checkmark())
            expectContrast(w, shot, row->checkmark(), row, 3.0);
    }
    expectContrast(w, shot, named<QLabel>(&w, "listCaption"), w.backupStep(), 4.5);
}

void measurePasswordCard(ContentView& w, const QImage& shot) {
    EncryptedBackupCard* card = w.backupStep()->passwordCard();
    ASSERT_TRUE(card);
    expectContrast(w, shot, card->errorLabel(), card, 4.5);
    expectContrast(w, shot, card->suggestionLabel(), card, 4.5);
}

void measureOptions(ContentView& w, const QImage& shot) {
    expectFilledButton(w, shot, named<QPushButton>(&w, "startExport"));
    expectFilledButton(w, shot, w.destinationBar()->chooseButton());
    // A switch that is on shows it in the accent on the form's ground.
    ToggleSwitch* photos = w.optionsStep()->kindToggle(corvale::MediaKind::photos);
    expectContrast(w, shot, photos, photos->parentWidget(), 3.0);
}

void measureDone(ContentView& w, const QImage& shot) {
    expectFilledButton(w, shot, named<QPushButton>(&w, "openChatArchive"));
    QLabel* title = named<QLabel>(&w, "exportFinished");
    ASSERT_TRUE(title);
    expectContrast(w, shot, title, w.doneStep(), 4.5);
    // The icon beside the title.
    for (QLabel* label : title->parentWidget()->findChildren<QLabel*>())
        if (label != title)
            expectContrast(w, shot, label, w.doneStep(), 3.0);
}

// The sheet's bar runs in the accent, not in the desktop's selection blue.
void measureUnlockSheet(ContentView& w, const QImage&) {
    UnlockProgressSheet* sheet = w.unlockSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto* bar = sheet->findChild<QProgressBar*>(QStringLiteral("unlockProgress"));
    ASSERT_TRUE(bar);
    const QImage shot = pixels::render(sheet);
    const QRect area = pixels::areaOf(bar, sheet);
    const QPalette palette = QApplication::palette();
    const QColor accent = AppAppearance::accentForeground(palette);
    // The style shades the bar from its colour to a lighter one, so it is told by the colour it lies near.
    const int pixelsOfBar = area.width() * area.height();
    EXPECT_GT(pixels::countCloser(shot, area, accent, palette.color(QPalette::Highlight), 60),
              pixelsOfBar / 2)
        << accent.name().toStdString();
    const QColor groove = pixels::dominant(pixels::render(sheet), pixels::areaOf(sheet, sheet));
    EXPECT_GE(pixels::contrast(accent, groove), 3.0);
}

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
         },
         measureBackupList},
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
             m.setErrorMessage(QStringLiteral("The backup password is not correct."));
             m.setRecoverySuggestion(
                 QStringLiteral("Enter the password you chose in Finder for this backup."));
         },
         measurePasswordCard},
        {"1-backup-unlocking",
         [](Harness& h) {
             auto& m = h.model();
             m.setLibrary(twoBackups(backupRoot()));
             const auto info = encryptedBackup(backupRoot() / "00008120-77BC");
             m.setBackupURL(info.url);
             m.setBackupInfo(info);
             m.setSelectedBackupID(info.url.string());
             m.setBackupPassword(QStringLiteral("secret"));
             m.setIsScanning(true);
             m.setIsUnlocking(true);
         },
         measureUnlockSheet},
        {"2-options", [](Harness& h) { toOptions(h, 412'000'000'000); }, measureOptions},
        {"2-options-not-enough",
         [](Harness& h) {
             toOptions(h, 3'100'000'000);
             h.model().setKindIncluded(corvale::MediaKind::stickers, false);
         }},
        {"3-exporting",
         [](Harness& h) {
             toOptions(h, 412'000'000'000);
             h.model().setProgress(corvale::ExportProgress{corvale::ExportProgress::Phase::copyingMedia,
                                                           "2024-03-09 18.22.41 IMG_4411.HEIC", 1'234,
                                                           4'840});
             h.model().setStep(WizardStep::exporting);
         }},
        {"4-done",
         [](Harness& h) {
             toOptions(h, 412'000'000'000);
             auto summary = sampleSummary(*h.model().destinationURL(), true);
             summary.unresolvedArchiveLinkCount = 3;
             h.model().setSummary(summary);
             h.model().setStep(WizardStep::done);
         },
         measureDone},
        {"alert",
         [](Harness& h) {
             toOptions(h, 412'000'000'000);
             h.model().setErrorMessage(QStringLiteral("The export was cancelled."));
         }},
    };
    return all;
}

void shootAll(const QPalette& palette, const QString& suffix) {
    usePalette(palette);
    for (const Scene& scene : scenes()) {
        Harness h;
        h.show();
        scene.setUp(h);
        settle();
        const QString file = saveScreenshot(h.window.get(), QString::fromLatin1(scene.name) + suffix);
        EXPECT_TRUE(QFileInfo(file).size() > 0) << file.toStdString();
        if (scene.measure) {
            SCOPED_TRACE(scene.name + suffix.toStdString());
            scene.measure(*h.window, pixels::render(h.window.get()));
        }
    }
    usePalette(lightPalette());
}

// Presses Tab until `target` has the focus; false when a whole round of the window never reached it.
bool tabTo(ContentView& w, QWidget* target) {
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : &w, Qt::Key_Tab);
        settle();
    }
    return QApplication::focusWidget() == target;
}

// A row with the keyboard focus is ringed in the accent: a ring at least 2 pixels wide, a gap outside the
// row's edge, at 3:1 against the window around it; without the focus the same place shows the window.
void expectFocusedRowRinged(const QPalette& palette, const QString& suffix) {
    usePalette(palette);
    Harness h;
    h.show();
    auto& m = h.model();
    m.setLibrary(twoBackups(backupRoot()));
    settle();
    ContentView& w = *h.window;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    BackupRow* row = w.backupStep()->rows().value(0);
    ASSERT_TRUE(row);
    const QRect around = pixels::areaOf(row, &w, FocusRing::gap + FocusRing::width + 2);
    const QImage before = pixels::render(&w);

    ASSERT_TRUE(tabTo(w, row));
    settle();
    saveScreenshot(&w, QStringLiteral("1-backup-focus") + suffix);
    const QImage after = pixels::render(&w);
    EXPECT_GT(pixels::differing(before, after, around), 0);
    EXPECT_EQ(FocusRing::ringedControl(), row);

    // Up from the middle of the row's top edge: the gap, then the ring, then the window again.
    const qreal scale = w.devicePixelRatioF();
    const QRect rowArea = pixels::areaOf(row, &w);
    const int x = rowArea.center().x();
    const QColor window = QColor::fromRgb(after.pixel(x, rowArea.top() - qRound(8 * scale)));
    int ringed = 0;
    for (int y = rowArea.top() - 1; y >= rowArea.top() - qRound((FocusRing::gap + FocusRing::width) * scale);
         --y)
        if (pixels::contrast(QColor::fromRgb(after.pixel(x, y)), window) >= 3.0)
            ++ringed;
    EXPECT_GE(ringed, qRound(FocusRing::width * scale)) << "ring pixels above the row";
    usePalette(lightPalette());
}

} // namespace

TEST(Screenshots, EveryStepInTheLightPalette) { shootAll(lightPalette(), QStringLiteral("-light")); }

// The suffix keeps these files beside the light ones; with equal names the second run would
// overwrite the first.
TEST(Screenshots, EveryStepInTheDarkPalette) { shootAll(darkPalette(), QStringLiteral("-dark")); }

TEST(Screenshots, AFocusedRowIsRingedInTheAccent) {
    expectFocusedRowRinged(lightPalette(), QStringLiteral("-light"));
    expectFocusedRowRinged(darkPalette(), QStringLiteral("-dark"));
}
