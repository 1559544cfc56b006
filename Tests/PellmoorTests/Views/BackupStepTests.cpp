// The backup step: the cards for a refused or empty listing, the rows and their marks, the row of an
// adopted folder outside the list, and the password card.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Controller/PlatformTexts.hpp"
#include "Model/CorvaleError.hpp"
#include "ViewTestSupport.hpp"
#include "Views/BackupRow.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/FullDiskAccessCard.hpp"
#include "Views/NoBackupHelpCard.hpp"

using namespace viewtests;
using pellmoor::testing::Gate;

namespace {

// Keeps the order in which the step returns its pieces, so comparing the list checks the order and
// the absence of extra pieces as well as their presence. A piece without an object name would
// appear as an empty string.
QStringList pieceNames(BackupStepView* step) {
    QStringList names;
    for (QWidget* w : step->visiblePieces())
        names << w->objectName();
    return names;
}

// Wraps backups as a readable listing, so the tests of the rows depend on the backups alone and
// not on a refused or missing folder.
corvale::BackupLibrarySnapshot listing(std::vector<corvale::DiscoveredBackup> backups) {
    return {corvale::BackupAccess::readable, std::move(backups)};
}

} // namespace

TEST(BackupStepTests, RefusedOrEmptyListingShowsTheCardsInTheirOrder) {
    Harness h;
    h.show();
    BackupStepView* step = h.window->backupStep();
    struct Case {
        corvale::BackupAccess access;
        QStringList pieces;
    };
    // Denied access puts the disk access card first in full, with the help card compact below it.
    // A missing folder and a readable but empty one both turn this round: help in full, access
    // compact.
    const std::vector<Case> cases = {
        {corvale::BackupAccess::denied, {"FullDiskAccessCard", "NoBackupHelpCardCompact"}},
        {corvale::BackupAccess::missing, {"NoBackupHelpCard", "FullDiskAccessCardCompact"}},
        {corvale::BackupAccess::readable, {"NoBackupHelpCard", "FullDiskAccessCardCompact"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(corvale::toString(c.access)));
        // The list of backups is empty in every case, so the access value alone decides which
        // cards appear and in which order.
        h.model().setLibrary({c.access, {}});
        settle();
        EXPECT_EQ(pieceNames(step), c.pieces);
    }

    // While a listing runs, its row stands above the cards, which stay.
    h.model().setIsRefreshingLibrary(true);
    settle();
    // The library of the last case, readable and empty, is still set, so the two cards under the
    // row are the ones that case expects.
    EXPECT_EQ(pieceNames(step), (QStringList{"listingRow", "NoBackupHelpCard", "FullDiskAccessCardCompact"}));
    EXPECT_TRUE(showsText(step, QStringLiteral("Looking for iPhone backups…")));
    h.model().setIsRefreshingLibrary(false);
}

TEST(BackupStepTests, CardsShowTheirStepsUnlessCompactAndTheirButtonsList) {
    Harness h;
    h.show();
    // The steps name the System Settings button only where the card shows it.
    const bool settings = FullDiskAccessCard::systemHasPrivacySettings();
    // Without the button its step falls away and the others move up by one: "2. Select Privacy &
    // Security" becomes "1. Select Privacy & Security". The numbers are part of the texts, so both
    // lists must be kept in step with the card.
    const QStringList steps =
        settings ? QStringList{QStringLiteral("1. Click Open System Settings."),
                               QStringLiteral("2. Select Privacy & Security, then Full Disk Access."),
                               QStringLiteral("3. Turn on Lorewick in the list (add it with + if needed)."),
                               QStringLiteral("4. Come back here and click Check again.")}
                 : QStringList{QStringLiteral("1. Select Privacy & Security, then Full Disk Access."),
                               QStringLiteral("2. Turn on Lorewick in the list (add it with + if needed)."),
                               QStringLiteral("3. Come back here and click Check again.")};
    const QString helpStep = QStringLiteral("If asked, tap Trust and enter the passcode.");
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        int opened = 0, checked = 0, refreshed = 0;
        // The cards stand alone here, with callbacks that count their calls. They are never shown,
        // which is why the button is asked with isVisibleTo below: it tells whether the button
        // would be visible if the card were, while isVisible would be false in any case.
        FullDiskAccessCard access([&] { ++opened; }, [&] { ++checked; }, compact);
        NoBackupHelpCard help([&] { ++refreshed; }, compact);
        EXPECT_TRUE(showsText(&access, QStringLiteral("macOS is hiding your backups")));
        for (const QString& step : steps)
            EXPECT_EQ(showsText(&access, step), !compact) << step.toStdString();
        // Looks through every visible text of the card, not just the steps, so no other sentence
        // may send the user to a button that is hidden.
        if (!settings)
            for (const QString& text : visibleTexts(&access))
                EXPECT_FALSE(text.contains(QStringLiteral("Open System Settings"))) << text.toStdString();
        EXPECT_TRUE(showsText(&help, QStringLiteral("No backup yet?")));
        EXPECT_EQ(showsText(&help, helpStep), !compact);
        access.checkAgainButton()->click();
        help.refreshButton()->click();
        // The counters are declared inside the loop, so exactly 1 means that one click ran its
        // callback once in this form of the card.
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(refreshed, 1);
        // This system has no privacy settings to open: the button is hidden rather than doing nothing.
        EXPECT_EQ(access.openSettingsButton()->isVisibleTo(&access),
                  FullDiskAccessCard::systemHasPrivacySettings());
    }

    // On the step, "Check again" and "Refresh" list the backups again.
    h.model().setLibrary({corvale::BackupAccess::denied, {}});
    settle();
    // Taken after the denied library is set and the view has settled, so the one extra call
    // awaited below is the one that the button causes.
    const int before = h.core().calls(h.core().diagnoseCalls);
    // The full and the compact card have different object names; this one finds the full card,
    // which the step shows when access is denied.
    auto* card = h.window->backupStep()->findChild<FullDiskAccessCard*>(QStringLiteral("FullDiskAccessCard"));
    ASSERT_TRUE(card);
    card->checkAgainButton()->click();
    ASSERT_TRUE(waitFor([&] { return h.core().calls(h.core().diagnoseCalls) == before + 1; }));
}

TEST(BackupStepTests, DetailLineAndDeviceName) {
    // The line joins the version, the date and the size, and leaves out each missing part along
    // with its separator. Sizes count in decimal units: 64'800'000'000 bytes read 64.8 GB and
    // 1'500'000 bytes read 1.5 MB.
    corvale::DiscoveredBackup all{plainBackup("/b/1"), 64'800'000'000};
    all.info.backupDate.reset();
    corvale::DiscoveredBackup sizeOnly{plainBackup("/b/2"), 1'500'000};
    sizeOnly.info.iosVersion.reset();
    sizeOnly.info.backupDate.reset();
    // With no version, no date and no size nothing is left to join, and the line falls back to
    // "Finder backup" rather than being empty.
    corvale::DiscoveredBackup none{plainBackup("/b/3"), std::nullopt};
    none.info.iosVersion.reset();
    none.info.backupDate.reset();
    EXPECT_EQ(BackupRow::detailLine(all), QStringLiteral("iOS 17.4.1 · 64.8 GB"));
    EXPECT_EQ(BackupRow::detailLine(sizeOnly), QStringLiteral("1.5 MB"));
    EXPECT_EQ(BackupRow::detailLine(none), QStringLiteral("Finder backup"));
    // A size of 0 is a known size, unlike nullopt above, and reads "Zero KB". With the version
    // gone, the split gives two parts, the date and the size. Only the year is looked for, so the
    // test does not depend on how the rest of the date is written.
    corvale::DiscoveredBackup dated{plainBackup("/b/4"), 0};
    dated.info.iosVersion.reset();
    const QStringList parts = BackupRow::detailLine(dated).split(QStringLiteral(" · "));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[0].contains(QStringLiteral("2025"))) << parts[0].toStdString();
    EXPECT_EQ(parts[1], QStringLiteral("Zero KB"));

    corvale::BackupInfo info = plainBackup("/b/5");
    EXPECT_EQ(BackupRow::deviceName(info), QStringLiteral("Ana’s iPhone"));
    // An empty name and a missing one differ: the empty string is passed on as it is, and only a
    // missing name becomes "iPhone".
    info.deviceName = "";
    EXPECT_EQ(BackupRow::deviceName(info), QString());
    info.deviceName.reset();
    EXPECT_EQ(BackupRow::deviceName(info), QStringLiteral("iPhone"));
}

TEST(BackupStepTests, RowsMarkTheSelectionAndATapSelectsAtOnce) {
    Harness h;
    const auto a = h.fakes.folder("a");
    const auto b = h.fakes.folder("b");
    h.fakes.knowBackup(a, false);
    h.fakes.knowBackup(b, false);
    h.show();
    h.model().setLibrary(listing({{h.fakes.infos[a], 1000}, {h.fakes.infos[b], 2000}}));
    settle();
    BackupStepView* step = h.window->backupStep();
    ASSERT_EQ(step->rows().size(), 2);
    EXPECT_TRUE(showsText(
        step, pellmoor::builtForMacOS
                  ? QStringLiteral("These Finder backups are on this Mac. Choose one to export.")
                  : QStringLiteral("These Finder backups are on this computer. Choose one to export.")));
    for (BackupRow* row : step->rows())
        EXPECT_FALSE(row->isSelected());

    // The gate holds the inspection inside the core until open() is called, which gives the test
    // time to look at the rows between the tap and the end of the inspection.
    Gate inspecting;
    h.core().onInspect = [&](const std::filesystem::path& folder) {
        inspecting.pass();
        return h.fakes.infos[folder];
    };
    QTest::mouseClick(step->rows()[1], Qt::LeftButton);
    settle();
    // Marked before its inspection has ended.
    ASSERT_TRUE(inspecting.waitEntered());
    // The selection is identified by the folder's path as a string, so it can be compared before
    // any inspected information has arrived.
    EXPECT_EQ(h.model().selectedBackupID(), b.string());
    // The rows are asked for again after the tap, and their number is asserted before they are
    // indexed, so a rebuilt or shorter list ends the test instead of being read out of range.
    ASSERT_EQ(step->rows().size(), 2);
    EXPECT_FALSE(step->rows()[0]->isSelected());
    EXPECT_TRUE(step->rows()[1]->isSelected());
    EXPECT_TRUE(step->rows()[1]->checkmark());
    // The gate has to open before the wait below, or the inspection could not end and the wait
    // would fail.
    inspecting.open();
    ASSERT_TRUE(waitFor([&] { return h.model().backupInfo() && !h.model().isInspecting(); }));
    settle();
    // A listed adopted folder adds no second row.
    EXPECT_EQ(step->rows().size(), 2);

    // While unlocking a tap changes nothing.
    h.model().setIsUnlocking(true);
    settle();
    // The tap goes to the row that is not selected, since a tap on the selected one would leave
    // the same ID even if it were accepted.
    QTest::mouseClick(step->rows()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(h.model().selectedBackupID(), b.string());
    h.model().setIsUnlocking(false);
}

TEST(BackupStepTests, AnAdoptedFolderOutsideTheListGetsAMarkedRowUnlessEncrypted) {
    Harness h;
    h.show();
    BackupStepView* step = h.window->backupStep();
    // Version and date are removed so that the row's detail line can show only a size, if it had
    // one.
    corvale::BackupInfo picked = plainBackup(h.root() / "picked");
    picked.iosVersion.reset();
    picked.backupDate.reset();
    h.model().setBackupInfo(picked);
    h.model().setBackupURL(picked.url);
    settle();
    ASSERT_EQ(step->rows().size(), 1);
    EXPECT_TRUE(step->rows()[0]->isSelected());
    // The fallback text shows that a row made from an adopted folder has no size, not a size of 0,
    // which would read "Zero KB".
    EXPECT_EQ(step->rows()[0]->detailLabel()->text(), QStringLiteral("Finder backup"));

    // Encrypted: the password card and never the extra row.
    corvale::BackupInfo locked = encryptedBackup(h.root() / "locked");
    h.model().setBackupInfo(locked);
    settle();
    EXPECT_TRUE(step->rows().isEmpty());
    ASSERT_TRUE(step->passwordCard());
    EXPECT_TRUE(step->passwordCard()->isVisible());

    // With a list holding other backups and no selection of the folder: no row for it.
    h.model().setBackupInfo(picked);
    h.model().setLibrary(listing({{plainBackup(h.root() / "listed"), 5}}));
    h.model().setSelectedBackupID((h.root() / "listed").string());
    settle();
    ASSERT_EQ(step->rows().size(), 1);
    // One row alone would not tell which backup it stands for, so its folder is compared. The
    // picked folder is still the model's backup information, but with the selection on another
    // backup it gets no row.
    EXPECT_EQ(step->rows()[0]->backup().info.url, h.root() / "listed");
}

TEST(BackupStepTests, PasswordCardHintErrorAndFocus) {
    Harness h;
    const auto locked = h.fakes.folder("locked");
    // The last argument is the key under which the next line stores the password, so the model can
    // find a stored password for this backup once it is adopted.
    h.fakes.knowBackup(locked, true, "udid-1");
    h.fakes.passwords->items[QStringLiteral("udid-1")] = "stored";
    h.show();
    h.adopt(locked);
    // The hint and the ticked box depend on the stored password having been found, so the card is
    // read only after that.
    ASSERT_TRUE(waitFor([&] { return h.model().hasStoredPassword(); }));
    settle();
    EncryptedBackupCard* card = h.window->backupStep()->passwordCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->rememberToggle()->isChecked());
    EXPECT_TRUE(card->storedHint()->isVisible());
    EXPECT_FALSE(card->errorLabel()->isVisible());
    EXPECT_FALSE(card->suggestionLabel()->isVisible());

    // One typed character, even a blank, hides the hint; the text goes to the view model.
    card->passwordField()->setFocus();
    QTest::keyClick(card->passwordField(), Qt::Key_Space);
    settle();
    // The blank arrives in the model untrimmed, because it may belong to a password.
    EXPECT_EQ(h.model().backupPassword(), QStringLiteral(" "));
    EXPECT_FALSE(card->storedHint()->isVisible());
    QTest::keyClick(card->passwordField(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(card->storedHint()->isVisible());

    // The toggle writes the view model.
    card->rememberToggle()->click();
    // The box was ticked by the stored password, so this single click turns remembering off.
    EXPECT_FALSE(h.model().rememberBackupPassword());

    // A message alone, then with its suggestion.
    h.model().setErrorMessage(QStringLiteral("The password is wrong."));
    settle();
    EXPECT_TRUE(card->errorLabel()->isVisible());
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("The password is wrong."));
    EXPECT_FALSE(card->suggestionLabel()->isVisible());
    h.model().setRecoverySuggestion(QStringLiteral("Use the Finder backup password."));
    settle();
    EXPECT_TRUE(card->suggestionLabel()->isVisible());
    // A suggestion is never shown without a message.
    h.model().setErrorMessage(std::nullopt);
    settle();
    // Only the message was cleared; the test leaves the suggestion alone, so the card itself has
    // to tie the one to the other.
    EXPECT_FALSE(card->suggestionLabel()->isVisible());

    // The focus request moves the focus into the field and is reset, so the next one works again.
    h.window->footerButtons().value(0)->setFocus();
    // The focus was just put on a footer button, so finding it in the field can only be the work
    // of the request. The window must be active as well, since hasFocus is false for widgets of an
    // inactive window.
    h.window->activateWindow();
    h.model().setFocusBackupPassword(true);
    settle();
    EXPECT_TRUE(waitFor([&] { return card->passwordField()->hasFocus(); }, 1000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
        << " " << card->passwordField()->isEnabled() << " " << h.window->isActiveWindow();
    EXPECT_FALSE(h.model().focusBackupPassword());
}

TEST(BackupStepTests, AWrongPasswordShowsOnTheCardAndRefocusesTheField) {
    Harness h;
    const auto locked = h.fakes.folder("locked");
    h.fakes.knowBackup(locked, true);
    // Every scan fails with the wrong password error whatever is typed, so the path from the scan
    // to the card is tested without a real backup.
    h.core().onScan = [](const auto&, const auto&, const auto&) -> corvale::ScanResult {
        throw corvale::CorvaleError::wrongBackupPassword();
    };
    h.show();
    h.adopt(locked);
    EncryptedBackupCard* card = h.window->backupStep()->passwordCard();
    ASSERT_TRUE(card);
    h.model().setBackupPassword(QStringLiteral("nope"));
    h.window->activateWindow();
    // Moves the focus away from the field first, so that its return can be seen.
    h.window->footerButtons().value(0)->setFocus();
    h.run([&](auto done) { h.model().continueToOptions(done); });
    settle();
    ASSERT_TRUE(h.model().errorMessage());
    EXPECT_TRUE(card->errorLabel()->isVisible());
    EXPECT_EQ(card->errorLabel()->text(), *h.model().errorMessage());
    // This error belongs on the card alone. The first half of the condition covers a window that
    // has not created an alert.
    EXPECT_FALSE(h.window->alert() && h.window->alert()->isVisible());
    EXPECT_TRUE(waitFor([&] { return card->passwordField()->hasFocus(); }, 1000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
        << " " << card->passwordField()->isEnabled() << " " << h.window->isActiveWindow();
    EXPECT_FALSE(h.model().focusBackupPassword());
}

// A secret store that refuses the password (no keyring, or its prompt cancelled): the box is unticked and one
// line under it says the password was not saved, until a later scan saves it.
TEST(BackupStepTests, ARefusedSaveUnticksTheBoxWithTheNote) {
    Harness h;
    const auto locked = h.fakes.folder("locked");
    h.fakes.knowBackup(locked, true, "UDID");
    h.core().onScan = [](const auto&, const auto&, const auto&) { return sampleScan(); };
    h.show();
    h.adopt(locked);
    EncryptedBackupCard* card = h.window->backupStep()->passwordCard();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->notSavedNote()->isVisible());
    const QString note = pellmoor::builtForMacOS
                             ? QStringLiteral("The password was not saved in Keychain.")
                             : QStringLiteral("The password was not saved in the system keyring.");
    // The note has its text even while hidden; later only its visibility changes.
    EXPECT_EQ(card->notSavedNote()->text(), note);

    // The order matters: the refusal comes first, so the second round starts with an unticked box
    // and a visible note and shows that a successful save clears both.
    for (const bool storeAccepts : {false, true}) {
        SCOPED_TRACE(storeAccepts);
        h.fakes.passwords->acceptsWrites = storeAccepts;
        h.model().setBackupPassword(QStringLiteral("secret"));
        // Ticks the box only if needed, as a click on a ticked one would turn remembering off.
        // After the refused round it is unticked and has to be set again.
        if (!card->rememberToggle()->isChecked())
            card->rememberToggle()->click();
        ASSERT_TRUE(h.model().rememberBackupPassword());
        ASSERT_TRUE(h.run([&](auto done) { h.model().continueToOptions(done); }));
        // Both flags must have reached their final state: after a refusal no stored password and
        // the note flag set, after a save the reverse.
        ASSERT_TRUE(waitFor([&] {
            return h.model().hasStoredPassword() == storeAccepts &&
                   h.model().passwordNotSaved() == !storeAccepts;
        }));
        h.model().goBackToBackup();
        settle();
        // The card is fetched again after the return to this step, so the checks do not rely on
        // the earlier pointer still being the card in use.
        card = h.window->backupStep()->passwordCard();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->rememberToggle()->isChecked(), storeAccepts);
        EXPECT_EQ(card->notSavedNote()->isVisible(), !storeAccepts);
        if (!storeAccepts)
            saveScreenshot(h.window.get(), QStringLiteral("1-backup-password-not-saved"));
    }
}

TEST(BackupStepTests, ARowIsOneSelectableButtonToAssistiveTechnology) {
    BackupRow chosen({plainBackup("/b/1"), 1'000}, true);
    BackupRow other({plainBackup("/b/2"), 1'000}, false);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&chosen);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(&other);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->role(), QAccessible::Button);
    // The labels inside the row are not offered as separate elements, so the row's own accessible
    // name has to carry their content, beginning with the device name.
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_TRUE(a->state().selected);
    EXPECT_FALSE(b->state().selected);
    EXPECT_TRUE(a->text(QAccessible::Name).startsWith(QStringLiteral("Ana’s iPhone")));
    int clicks = 0;
    QObject::connect(&other, &BackupRow::clicked, [&] { ++clicks; });
    ASSERT_TRUE(b->actionInterface());
    // A press through the accessibility interface must end in the same clicked signal as a mouse
    // click, and exactly once.
    b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}
