// The window: header and caption per step, the footer's buttons and keys, the error alert, the unlock
// sheet, dropped folders, the one start-up and quitting during a scan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include "Controller/PathText.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Model/CorvaleError.hpp"
#include "ViewTestSupport.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/LorewickApp.hpp"
#include "Views/UnlockProgressSheet.hpp"
#include "Views/WindowFolderPicker.hpp"

using namespace viewtests;
using pellmoor::WizardStep;
using pellmoor::testing::Gate;

namespace {

// Keeps the given order, so comparing the result with an expected list checks the count, the order
// and the wording of the buttons at once. An empty list gives an empty list.
QStringList texts(const QList<QPushButton*>& buttons) {
    QStringList out;
    for (QPushButton* b : buttons)
        out << b->text();
    return out;
}

corvale::ExportSummary finishedExport(const std::filesystem::path& destination, bool archive) {
    return sampleSummary(destination, archive);
}

// Scans a plain backup and stands on the options step with the Desktop as destination.
void toOptions(Harness& h) {
    // Showing comes first because it builds the window, and h.model() reaches the view model
    // through that window.
    h.show();
    h.scanTo(h.fakes.folder("plain"), sampleScan());
    // An ASSERT that fails returns from this helper alone; the calling test is marked as failed
    // but carries on after the call.
    ASSERT_EQ(h.model().step(), WizardStep::options);
    // Standing on the options step is not yet enough to export, so the helper also waits until the
    // model allows it. Callers can then start an export straight away.
    ASSERT_TRUE(waitFor([&] { return h.model().canExport(); }));
}

// Plays a drag and its drop on the widget by sending both events directly, without a mouse. The
// drop follows whether or not the enter was accepted, so a caller that expects a refusal can check
// afterwards that nothing changed. `entered`, when given, receives whether the widget accepted the
// enter; it may be null.
void sendDrop(QWidget* target, const QList<QUrl>& urls, bool* entered = nullptr) {
    // Both events hold only a pointer to this object. It can live on the stack because sendEvent
    // returns after the event was handled.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (entered)
        *entered = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    settle();
}

} // namespace

TEST(ContentViewTests, OpensAtItsDefaultSizeAndKeepsItsMinimum) {
    Harness h;
    LorewickApp app(h.fakes.services(), h.fakes.preferencesFile());
    app.show();
    settle();
    EXPECT_EQ(app.window().size(), QSize(720, 800));
    EXPECT_EQ(app.window().minimumSize(), QSize(640, 620));
    // Qt keeps a resize within the widget's minimum, so asking for 500×400 must end at 640×620:
    // both sides are too small and both are raised.
    app.window().resize(500, 400);
    EXPECT_EQ(app.window().size(), QSize(640, 620));
}

// Puts the model on each step directly, without a scan or an export, so this checks only what the
// window shows for a given state. No worker is needed to reach the later steps.
TEST(ContentViewTests, HeaderCaptionAndFooterFollowTheStep) {
    Harness h;
    h.show();
    ContentView& w = *h.window;
    EXPECT_TRUE(showsText(&w, QStringLiteral("Lorewick")));
    EXPECT_TRUE(
        showsText(&w, QStringLiteral("Export chats and media from a Finder iPhone backup for WhatsApp")));

    const QString showInFolder =
        pellmoor::builtForMacOS ? QStringLiteral("Show in Finder") : QStringLiteral("Show in Folder");
    struct Case {
        WizardStep step;
        bool archive;
        QString caption;
        QStringList buttons;
    };
    // The done step is listed twice because its buttons depend on the summary: with an archive
    // there are three, without one "Open Chat Archive" is left out. An empty caption means that
    // the caption label must be hidden, not merely blank.
    const std::vector<Case> cases = {
        {WizardStep::backup,
         false,
         QStringLiteral("Step 1 of 3 — Choose a backup"),
         {QStringLiteral("Choose other folder…"), QStringLiteral("Continue")}},
        {WizardStep::options,
         false,
         QStringLiteral("Step 2 of 3 — Choose what to export"),
         {QStringLiteral("Back"), QStringLiteral("Start Export")}},
        {WizardStep::exporting, false, QStringLiteral("Step 3 of 3 — Exporting"), {QStringLiteral("Cancel")}},
        {WizardStep::done,
         true,
         QString(),
         {QStringLiteral("Export another backup"), QStringLiteral("Open Chat Archive"), showInFolder}},
        {WizardStep::done, false, QString(), {QStringLiteral("Export another backup"), showInFolder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pellmoor::rawValue(c.step));
        // The summary is set before the step, so the done step has it from the moment it appears.
        // On the earlier steps it must make no difference to the caption or the buttons.
        h.model().setSummary(finishedExport(h.root(), c.archive));
        h.model().setStep(c.step);
        settle();
        EXPECT_EQ(w.captionLabel()->isVisible(), !c.caption.isEmpty());
        if (!c.caption.isEmpty())
            EXPECT_EQ(w.captionLabel()->text(), c.caption);
        EXPECT_EQ(texts(w.footerButtons()), c.buttons);
        // The destination bar belongs to the options step alone.
        EXPECT_EQ(reinterpret_cast<QWidget*>(w.destinationBar())->isVisible(), c.step == WizardStep::options);
    }
}

// Walks through the whole wizard by keyboard and tries the key in both states of a step where it
// can: first with the default button disabled or absent, then enabled. The fakes answer at once,
// so each step change comes from a key press.
TEST(ContentViewTests, ReturnPressesTheDefaultButtonOnlyWhenItIsEnabled) {
    Harness h;
    h.fakes.knowBackup(h.fakes.folder("plain"), false);
    h.core().onScan = [](const auto&, const auto&, const auto&) { return sampleScan(); };
    // Answers with a summary that has an archive for the destination the model passed in. That
    // archive is what gives the done step a default button further down.
    h.core().onExport = [&](const auto&, const auto& destination, const auto&, const auto&, const auto&,
                            const auto&, const auto&) { return finishedExport(destination, true); };
    h.show();
    ContentView& w = *h.window;

    // Backup step without a backup: Continue is disabled and Return does nothing.
    QTest::keyClick(&w, Qt::Key_Return);
    settle();
    EXPECT_EQ(h.model().step(), WizardStep::backup);
    EXPECT_EQ(h.core().calls(h.core().scanCalls), 0);

    h.adopt(h.fakes.folder("plain"));
    ASSERT_TRUE(w.defaultButton());
    QTest::keyClick(&w, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return h.model().step() == WizardStep::options; }));

    // Options: with every kind off, Start Export is disabled and Return does nothing.
    ASSERT_TRUE(waitFor([&] { return h.model().canExport(); }));
    // Kept so that the same choice can be put back: an empty set of kinds disables Start Export,
    // and restoring the saved one enables it again.
    const auto kinds = h.model().includedKinds();
    h.model().setIncludedKinds({});
    settle();
    QTest::keyClick(&w, Qt::Key_Return);
    settle();
    EXPECT_EQ(h.core().calls(h.core().exportCalls), 0);
    h.model().setIncludedKinds(kinds);
    settle();
    // Key_Enter is the key of the number pad, a different code from Key_Return, so this press also
    // covers the second key.
    QTest::keyClick(&w, Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return h.model().step() == WizardStep::done; }));

    // Done with an archive: Return opens it.
    QTest::keyClick(&w, Qt::Key_Return);
    settle();
    // Must be an ASSERT, since the next check reads element 0.
    ASSERT_EQ(h.fakes.workspace->openedFiles.size(), 1u);
    EXPECT_EQ(h.fakes.workspace->openedFiles[0].filename(), "index.html");

    // Done without an archive: there is no default button.
    auto summary = *h.model().summary();
    // Only the archive's index is removed and the rest of the finished summary stays, so the
    // missing default button can be put down to the archive alone.
    summary.archiveIndexURL.reset();
    h.model().setSummary(summary);
    settle();
    EXPECT_EQ(w.defaultButton(), nullptr);
    QTest::keyClick(&w, Qt::Key_Return);
    settle();
    // Still the one file opened by the earlier Return; a second entry would mean that the key had
    // opened something without a default button.
    EXPECT_EQ(h.fakes.workspace->openedFiles.size(), 1u);
}

// Runs once for each key with a new harness, so the cancelled export and the alert of the first
// round cannot affect the second.
TEST(ContentViewTests, EscapeAndCtrlPeriodCancelOnlyARunningExport) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        Harness h;
        Gate started;
        h.core().onExport = [&](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&,
                                const std::function<bool()>& isCancelled) -> corvale::ExportSummary {
            started.pass();
            // The fake export has no other way to end than being cancelled. If the key did not
            // reach the model, the step would stay on exporting and the wait below would run out.
            while (!isCancelled())
                QThread::msleep(2);
            throw corvale::CorvaleError::cancelled();
        };
        toOptions(h);
        ContentView& w = *h.window;

        // On the options step the keys do nothing.
        QTest::keySequence(&w, keys);
        settle();
        EXPECT_EQ(h.model().step(), WizardStep::options);

        h.model().startExport();
        // Opened before the wait, so the worker passes the gate without stopping and goes on to
        // poll for the cancellation. waitEntered then makes sure that the export is really running
        // when the key is pressed.
        started.open();
        ASSERT_TRUE(started.waitEntered());
        ASSERT_EQ(h.model().step(), WizardStep::exporting);
        QTest::keySequence(&w, keys);
        ASSERT_TRUE(waitFor([&] { return h.model().step() == WizardStep::options; }));
        // The cancelled export comes back as the alert's message.
        ASSERT_TRUE(waitFor([&] { return w.alert() && w.alert()->isVisible(); }));
        EXPECT_EQ(w.alert()->informativeText(), QStringLiteral("The export was cancelled."));
        w.alert()->reject();
        settle();
    }
}

TEST(ContentViewTests, AlertShowsWhereNoPasswordCardDoesAndItsOkClearsTheTexts) {
    Harness h;
    h.show();
    ContentView& w = *h.window;

    // The suggestion is joined to the message as a paragraph of its own, with a blank line
    // between. Without a suggestion no trailing line breaks are left behind.
    EXPECT_EQ(ContentView::alertMessage(QStringLiteral("Broken."), std::nullopt), QStringLiteral("Broken."));
    EXPECT_EQ(ContentView::alertMessage(QStringLiteral("Broken."), QStringLiteral("Try again.")),
              QStringLiteral("Broken.\n\nTry again."));

    // Backup step with a plain backup: the alert.
    h.fakes.knowBackup(h.fakes.folder("plain"), false);
    h.adopt(h.fakes.folder("plain"));
    h.model().setErrorMessage(QStringLiteral("Broken."));
    h.model().setRecoverySuggestion(QStringLiteral("Try again."));
    settle();
    ASSERT_TRUE(w.alert() && w.alert()->isVisible());
    EXPECT_EQ(w.alert()->windowTitle(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(w.alert()->informativeText(), QStringLiteral("Broken.\n\nTry again."));
    // value(0) gives a null pointer when the alert has no button, where operator[] would read past
    // the end; the ASSERT after it then stops the test.
    QAbstractButton* ok = w.alert()->buttons().value(0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    ok->click();
    settle();
    EXPECT_FALSE(h.model().errorMessage());
    EXPECT_FALSE(h.model().recoverySuggestion());
    EXPECT_FALSE(w.alert()->isVisible());

    // Backup step with an encrypted backup: the card shows the texts and no alert comes.
    h.fakes.knowBackup(h.fakes.folder("locked"), true);
    h.adopt(h.fakes.folder("locked"));
    h.model().setErrorMessage(QStringLiteral("Wrong password."));
    settle();
    EXPECT_FALSE(w.alert()->isVisible());
    ASSERT_TRUE(w.backupStep()->passwordCard());
    EXPECT_TRUE(w.backupStep()->passwordCard()->errorLabel()->isVisible());

    // Any other step: the alert, whatever the backup.
    h.model().setStep(WizardStep::done);
    // The message set for the password card is still in the model and only the step has changed.
    // That alone must move the same text from the card to the alert.
    settle();
    EXPECT_TRUE(w.alert()->isVisible());
    EXPECT_EQ(w.alert()->informativeText(), QStringLiteral("Wrong password."));
    // Escape dismisses it and clears the texts as OK does.
    QTest::keyClick(w.alert(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(h.model().errorMessage());
}

// Two gates divide the fake unlock into phases: `unlocking` holds it at its start, then it polls
// for the cancellation, and `stopping` holds it once more after it has seen it. The second hold
// keeps the short stopping state on screen long enough to be checked.
TEST(ContentViewTests, UnlockSheetCancelsOnceAndReadsStopping) {
    Harness h;
    Gate unlocking, stopping;
    h.fakes.knowBackup(h.fakes.folder("locked"), true);
    h.core().onScan = [&](const auto&, const auto&,
                          const std::function<bool()>& isCancelled) -> corvale::ScanResult {
        unlocking.pass();
        while (!isCancelled())
            QThread::msleep(2);
        // Holds on until the test has seen the sheet in its stopping state.
        stopping.pass();
        throw corvale::CorvaleError::cancelled();
    };
    h.show();
    ContentView& w = *h.window;
    h.adopt(h.fakes.folder("locked"));
    h.model().setBackupPassword(QStringLiteral("pw"));
    settle();
    // Return in the password field submits it.
    EncryptedBackupCard* card = w.backupStep()->passwordCard();
    ASSERT_TRUE(card);
    card->passwordField()->setFocus();
    QTest::keyClick(card->passwordField(), Qt::Key_Return);
    unlocking.open();
    ASSERT_TRUE(unlocking.waitEntered());
    settle();

    ASSERT_TRUE(h.model().isUnlocking());
    UnlockProgressSheet* sheet = w.unlockSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Cancel"));
    // While unlocking the choice of another folder and the password card are closed.
    EXPECT_FALSE(w.footerButtons().value(0)->isEnabled());
    EXPECT_FALSE(card->passwordField()->isEnabled());
    EXPECT_FALSE(card->rememberToggle()->isEnabled());
    // No spinner in the footer while the sheet shows.
    EXPECT_FALSE(w.scanIndicator()->isVisible());
    saveScreenshot(&w, QStringLiteral("unlock-sheet"));

    // Closing the sheet by hand is a Cancel, not a dismissal.
    sheet->close();
    // The worker gets to this gate only after isCancelled answered true, so the wait proves that
    // closing the sheet asked for the cancellation.
    ASSERT_TRUE(stopping.waitEntered());
    settle();
    EXPECT_TRUE(h.model().isCancellingUnlock());
    // Compares the pointers: the sheet that was closed must still be the one in use, not a new one
    // put in its place.
    ASSERT_EQ(w.unlockSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Stopping…"));
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // Pressing it again, or Escape, asks for nothing more.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(sheet->isVisible());
    // Only now can the worker throw its cancellation. Until then the model still counts as
    // unlocking, which is why the sheet has to stay.
    stopping.open();
    ASSERT_TRUE(waitFor([&] { return !h.model().isUnlocking(); }));
    settle();
    EXPECT_EQ(w.unlockSheet(), nullptr);
    EXPECT_EQ(h.model().step(), WizardStep::backup);
}

TEST(ContentViewTests, DropsAdoptTheFirstLocalFolderOnlyOnTheBackupStep) {
    Harness h;
    h.show();
    ContentView& w = *h.window;
    const auto first = h.fakes.folder("first");
    const auto second = h.fakes.folder("second");
    // Both folders are known backups, so adopting the wrong one would succeed too and show up in
    // the comparison below instead of as an error.
    h.fakes.knowBackup(first, false);
    h.fakes.knowBackup(second, false);

    // A link that is not a file changes nothing.
    sendDrop(&w, {QUrl(QStringLiteral("https://example.org/backup"))});
    EXPECT_FALSE(h.model().backupURL());

    // Several items: only the first is adopted.
    const int before = h.core().calls(h.core().inspectCalls);
    sendDrop(&w, {QUrl::fromLocalFile(QString::fromStdString(first.string())),
                  QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    ASSERT_TRUE(waitFor([&] { return h.model().backupInfo().has_value(); }));
    EXPECT_EQ(*h.model().backupURL(), first);
    // Exactly one more inspection: the second folder was not even looked at, which the adopted
    // path alone would not show.
    EXPECT_EQ(h.core().calls(h.core().inspectCalls), before + 1);
    EXPECT_FALSE(h.model().dropTargeted());

    // On the options step a drop is refused (it would throw the scan away).
    h.core().onScan = [](const auto&, const auto&, const auto&) { return sampleScan(); };
    h.run([&](auto done) { h.model().continueToOptions(done); });
    ASSERT_EQ(h.model().step(), WizardStep::options);
    // Starts as true, so the check below can pass only if sendDrop wrote the refusal into it.
    bool entered = true;
    sendDrop(&w, {QUrl::fromLocalFile(QString::fromStdString(second.string()))}, &entered);
    EXPECT_FALSE(entered);
    EXPECT_EQ(*h.model().backupURL(), first);
    EXPECT_TRUE(h.model().scanResult());
}

TEST(ContentViewTests, DropsAreRefusedWhileUnlockingAndNeverTypeIntoThePassword) {
    Harness h;
    Gate unlocking;
    h.fakes.knowBackup(h.fakes.folder("locked"), true);
    h.fakes.knowBackup(h.fakes.folder("other"), false);
    h.core().onScan = [&](const auto&, const auto&,
                          const std::function<bool()>& isCancelled) -> corvale::ScanResult {
        unlocking.pass();
        while (!isCancelled())
            QThread::msleep(2);
        throw corvale::CorvaleError::cancelled();
    };
    h.show();
    ContentView& w = *h.window;
    h.adopt(h.fakes.folder("locked"));
    EncryptedBackupCard* card = w.backupStep()->passwordCard();
    ASSERT_TRUE(card);
    // A line edit takes dropped text by default, so a folder dropped on the field could end up as
    // its address inside the password. With drops turned off the field leaves them alone.
    EXPECT_FALSE(card->passwordField()->acceptDrops());

    // The drag highlight shows while a folder hovers over the window.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(h.fakes.folder("other").string()))});
    // Sent without a drop, unlike in sendDrop, so the window stays in its hovering state until the
    // leave event below ends it.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    settle();
    EXPECT_TRUE(h.model().dropTargeted());
    EXPECT_TRUE(w.dropOverlay()->isVisible());
    saveScreenshot(&w, QStringLiteral("drop-target"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&w, &leave);
    settle();
    EXPECT_FALSE(w.dropOverlay()->isVisible());

    h.model().setBackupPassword(QStringLiteral("pw"));
    h.model().continueToOptions();
    unlocking.open();
    ASSERT_TRUE(unlocking.waitEntered());
    settle();
    ASSERT_TRUE(h.model().isUnlocking());
    bool entered = true;
    sendDrop(&w, {QUrl::fromLocalFile(QString::fromStdString(h.fakes.folder("other").string()))}, &entered);
    EXPECT_FALSE(entered);
    EXPECT_EQ(*h.model().backupURL(), h.fakes.folder("locked"));
    EXPECT_EQ(card->passwordField()->text(), QStringLiteral("pw"));
    // The fake scan runs until it is cancelled and uses the local gate by reference, so the test
    // cancels it and waits for its end before it returns.
    h.model().cancelUnlock();
    ASSERT_TRUE(waitFor([&] { return !h.model().isScanning(); }));
}

TEST(ContentViewTests, StartUpRunsOnceNotAgainWhenTheWindowComesBack) {
    Harness h;
    h.show();
    ASSERT_TRUE(waitFor([&] { return h.core().calls(h.core().diagnoseCalls) == 1; }));
    // Serves as a mark: text typed by the user must survive the window being minimised, hidden and
    // shown again.
    h.model().setBackupPassword(QStringLiteral("typed"));
    h.window->showMinimized();
    settle();
    h.window->hide();
    settle();
    h.window->showNormal();
    settle();
    // Something that must not happen gives no condition to wait for. The pause leaves a second
    // start-up time to appear before the calls are counted.
    QTest::qWait(50);
    settle();
    EXPECT_EQ(h.core().calls(h.core().diagnoseCalls), 1);
    EXPECT_EQ(h.model().backupPassword(), QStringLiteral("typed"));
}

TEST(ContentViewTests, QuittingDuringAScanCancelsItAndWaitsForTheWorker) {
    Harness h;
    Gate scanning;
    // Both flags are written on the worker's thread and read on the test's, hence atomic.
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> workerReturned{false};
    h.fakes.knowBackup(h.fakes.folder("plain"), false);
    h.core().onScan = [&](const auto&, const auto&,
                          const std::function<bool()>& isCancelled) -> corvale::ScanResult {
        scanning.pass();
        while (!isCancelled())
            QThread::msleep(2);
        sawCancel = true;
        // The pause separates the two flags. If the program's end did not wait for the worker, the
        // test would read workerReturned within these 30 ms and find it still false, although
        // sawCancel was already true.
        QThread::msleep(30);
        workerReturned = true;
        throw corvale::CorvaleError::cancelled();
    };
    {
        // Held by a pointer so that reset() can end the application object at a chosen moment,
        // with the flags checked right after it.
        auto app = std::make_unique<LorewickApp>(h.fakes.services(), h.fakes.preferencesFile());
        app->show();
        settle();
        bool adopted = false;
        // The model is reached through the application's own window. The harness has built none
        // here, so h.model() would follow a null pointer.
        app->window().model().setBackup(h.fakes.folder("plain"), std::nullopt, [&] { adopted = true; });
        ASSERT_TRUE(waitFor([&] { return adopted; }));
        app->window().model().continueToOptions();
        scanning.open();
        ASSERT_TRUE(scanning.waitEntered());
        app->window().close();
        app.reset();
        // The program's end waited for the worker, which saw the cancellation.
        EXPECT_TRUE(sawCancel);
        EXPECT_TRUE(workerReturned);
    }
}

TEST(ContentViewTests, AScanOfAPlainBackupShowsInTheFooterNotInASheet) {
    Harness h;
    Gate scanning;
    h.fakes.knowBackup(h.fakes.folder("plain"), false);
    // The scan stays at the gate, so the checks of the footer below see it in progress however
    // fast the machine is; opening the gate lets it finish normally.
    h.core().onScan = [&](const auto&, const auto&, const auto&) {
        scanning.pass();
        return sampleScan();
    };
    h.show();
    ContentView& w = *h.window;
    h.adopt(h.fakes.folder("plain"));
    EXPECT_FALSE(w.scanIndicator()->isVisible());
    h.model().continueToOptions();
    ASSERT_TRUE(scanning.waitEntered());
    settle();
    EXPECT_TRUE(w.scanIndicator()->isVisible());
    EXPECT_TRUE(showsText(&w, QStringLiteral("Reading this backup…")));
    EXPECT_EQ(w.unlockSheet(), nullptr);
    EXPECT_FALSE(w.footerButtons().value(1)->isEnabled());
    // Choosing another folder stays possible; the view model decides what it does meanwhile.
    EXPECT_TRUE(w.footerButtons().value(0)->isEnabled());
    scanning.open();
    ASSERT_TRUE(waitFor([&] { return h.model().step() == WizardStep::options; }));
}

TEST(ContentViewTests, TheStartExportHintOpensThePickerWhenItSaysSo) {
    Harness h;
    toOptions(h);
    ContentView& w = *h.window;
    // toOptions leaves a model that can export. Taking the destination away is what brings up the
    // hint that offers the picker.
    h.model().setDestinationURL(std::nullopt);
    settle();
    ASSERT_TRUE(h.model().startExportHint());
    ASSERT_TRUE(h.model().startExportHintOpensFolderPicker());
    // The hint's class tells its two forms apart: a button when it opens the picker, a label when
    // it only explains. The cast gives null for the wrong class.
    auto* hint = qobject_cast<QPushButton*>(w.footerHint());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), *h.model().startExportHint());
    EXPECT_EQ(hint->toolTip(),
              pellmoor::builtForMacOS
                  ? QStringLiteral("Choose a folder on this Mac, such as Documents or Desktop.")
                  : QStringLiteral("Choose a folder on this computer, such as Documents or Desktop."));
    // The answer is queued before the click, so it is ready however soon the picker asks for it.
    h.fakes.pickers->answers.push_back(h.fakes.folder("target"));
    hint->click();
    ASSERT_TRUE(waitFor([&] { return h.model().destinationURL() == h.fakes.folder("target"); }));
    ASSERT_TRUE(waitFor([&] { return h.model().canExport(); }));
    settle();
    EXPECT_EQ(w.footerHint(), nullptr);

    // A hint that is no picker is plain text.
    h.model().setIncludedKinds({});
    settle();
    ASSERT_TRUE(h.model().startExportHint());
    ASSERT_FALSE(h.model().startExportHintOpensFolderPicker());
    auto* text = qobject_cast<QLabel*>(w.footerHint());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), *h.model().startExportHint());
    // Still the single request made by the click; showing the plain hint must not open the picker
    // again.
    EXPECT_EQ(h.fakes.pickers->requests.size(), 1u);
}

// When no program takes the Chat Archive or the folder, the window's alert says so and names it.
TEST(ContentViewTests, NothingToOpenWithShowsAnAlertThatNamesIt) {
    Harness h;
    h.show();
    ContentView& w = *h.window;
    const auto destination = h.fakes.folder("Exports");
    h.model().setDestinationURL(destination);
    h.model().setSummary(finishedExport(destination, true));
    h.model().setStep(WizardStep::done);
    h.fakes.workspace->opensFiles = false;
    settle();
    const QList<QPushButton*> buttons = w.footerButtons();
    ASSERT_EQ(buttons.size(), 3);
    struct Case {
        QPushButton* button;
        QString named;
    };
    // Button 1 opens the archive and button 2 the folder. The check includes the quotation marks,
    // so the two cannot be confused: “…/Exports” with its closing mark does not occur in a message
    // that names “…/Exports/index.html”.
    const Case cases[] = {
        {buttons[1], QString::fromStdString((destination / "index.html").string())},
        {buttons[2], QString::fromStdString(destination.string())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        c.button->click();
        ASSERT_TRUE(waitFor([&] { return w.alert() && w.alert()->isVisible(); }));
        EXPECT_TRUE(
            w.alert()->informativeText().contains(QStringLiteral("“") + c.named + QStringLiteral("”")))
            << w.alert()->informativeText().toStdString();
        if (c.button == buttons[1])
            saveScreenshot(&w, QStringLiteral("4-done-no-browser"));
        // Dismissed in each round, so a visible alert in the next round comes from that round's
        // click.
        w.alert()->reject();
        settle();
        EXPECT_FALSE(h.model().errorMessage());
    }
    // A program that takes them leaves no alert.
    h.fakes.workspace->opensFiles = true;
    buttons[1]->click();
    buttons[2]->click();
    // The condition turns true on its 21st evaluation, so the event loop gets several rounds in
    // which an alert could still appear before the check that there is none.
    int spins = 0;
    waitFor([&] { return ++spins > 20; });
    EXPECT_FALSE(w.alert() && w.alert()->isVisible());
}

// A folder whose name is not UTF-8, dropped from a file manager (whose list carries the name's bytes) or
// handed back by the folder dialog as repaired text, is adopted with its own bytes.
TEST(ContentViewTests, DroppedAndPickedNamesThatAreNotUtf8KeepTheirBytes) {
    Harness h;
    h.show();
    ContentView& w = *h.window;
    // In UTF-8 the byte E9 opens a sequence of three bytes; at the end of a name it is incomplete,
    // so the name cannot be decoded.
    const auto dropped = h.fakes.folder("caf\xE9");
    h.fakes.knowBackup(dropped, false);
    QMimeData data;
    // The list is written as raw bytes instead of through setUrls, because a QString cannot carry
    // the broken name. Percent-encoding turns the last byte into %E9 and leaves the slashes as
    // they are.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + QByteArray(dropped.c_str()).toPercentEncoding("/") + "\r\n");
    const QPoint at = w.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    ASSERT_TRUE(waitFor([&] { return !h.model().isInspecting() && h.model().backupInfo().has_value(); }));
    EXPECT_EQ(h.model().backupURL(), dropped);
    EXPECT_FALSE(h.model().errorMessage());

    // The window's own folder dialog; a dialog of the desktop hands its choice back the same way.
    const auto picked = h.fakes.folder("Backup \xFF");
    WindowFolderPicker picker(&w);
    // The outer optional tells whether the picker has answered at all, the inner one whether the
    // answer is a folder. An answer without a folder would end the wait below and then fail the
    // comparison.
    std::optional<std::optional<std::filesystem::path>> answer;
    picker.chooseFolder({QStringLiteral("Choose"), QString(), QStringLiteral("Choose"), h.root(), false},
                        [&](std::optional<std::filesystem::path> folder) { answer = folder; });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (dialog = w.findChild<QFileDialog*>(QStringLiteral("folderPicker"))); }));
    // Only the display text of the name goes into the dialog, so the byte FF is not in what comes
    // back; the picker has to find the real folder from that text.
    dialog->selectFile(pellmoor::PathText::display(picked));
    // As a dialog of the desktop answers: without the widget dialog's own check, which cannot see the name.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, picked);
}
