// The window by keyboard alone: every stop of Tab is a control, in the order of the screen, ringed in the
// accent; Space on a backup row chooses it and the focus stays on it while the list is updated in place.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "PixelMeasures.hpp"
#include "ViewTestSupport.hpp"
#include "Views/BackupRow.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/FocusRing.hpp"

using namespace viewtests;
using pellmoor::WizardStep;

namespace {

// ASSERT leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to end the
// test as well. Without an active window focusWidget() is null and the checks on focus have
// nothing to look at.
void activate(ContentView& w) {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Sends the key to whatever has the focus now, as a keyboard would, and to the window itself when
// nothing has it yet. Events are settled before returning, so callers can read the new focus
// straight away.
void press(Qt::Key key) {
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, key);
    settle();
}

// Names a widget for failure messages. Null is allowed because focusWidget() may return it.
QString describe(QWidget* w) {
    if (!w)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        text += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return text;
}

// The controls one round of Tab stops at, from the current focus on.
QList<QWidget*> tabRound() {
    QList<QWidget*> stops;
    // Tab comes before the first reading, so the control focused at the start is listed last: from
    // A in the cycle A, B, C the result is B, C, A. The next Tab reaches B again and ends the
    // loop, leaving the focus on the first stop of the list. The bound of 60 ends a round that
    // never repeats.
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || stops.contains(focus))
            break;
        stops << focus;
    }
    return stops;
}

// Device-independent coordinates; `w` must be a descendant of `window`.
QRect inWindow(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The ring stands a gap outside the control, at least its width wide, at 3:1 against what lies around it.
void expectRinged(ContentView& w, QWidget* control) {
    SCOPED_TRACE(describe(control).toStdString());
    // Checked first, so that the pixels below are measured around the control that the ring claims
    // to belong to.
    ASSERT_EQ(FocusRing::ringedControl(), control);
    QWidget* ring = FocusRing::shownRing();
    ASSERT_TRUE(ring);
    const int out = FocusRing::gap + FocusRing::width;
    EXPECT_EQ(inWindow(ring, &w), inWindow(control, &w).adjusted(-out, -out, out, out));

    const QImage shot = pixels::render(&w);
    const qreal scale = w.devicePixelRatioF();
    const QRect area = pixels::areaOf(control, &w);
    const int x = area.center().x();
    // The reference colour is taken 3 device-independent pixels beyond the ring's outer edge,
    // clear of the ring itself.
    const QColor around = QColor::fromRgb(shot.pixel(x, area.top() - qRound((out + 3) * scale)));
    int ringed = 0;
    // Walks up from the first pixel row past the gap to the ring's outer edge. With a gap of 2, a
    // width of 2, scale 1 and the control's top at 100, rows 99 and 98 are the gap and rows 97 and
    // 96 are read. That is as many rows as the ring is wide, so there each of them has to reach
    // 3:1.
    for (int y = area.top() - qRound(FocusRing::gap * scale) - 1; y >= area.top() - qRound(out * scale); --y)
        if (pixels::contrast(QColor::fromRgb(shot.pixel(x, y)), around) >= 3.0)
            ++ringed;
    EXPECT_GE(ringed, qRound(FocusRing::width * scale)) << "around " << around.name().toStdString();
}

// Later stops lie lower on the screen, or on the same line further right.
void expectScreenOrder(ContentView& w, QList<QWidget*> stops) {
    // Centres up to 2 pixels apart count as one line, since controls of different heights may be
    // centred a little differently: centres at 100 and 102 are compared by their left edges, 100
    // and 103 by height.
    const auto before = [&](QWidget* a, QWidget* b) {
        const QRect ra = inWindow(a, &w), rb = inWindow(b, &w);
        if (std::abs(ra.center().y() - rb.center().y()) <= 2)
            return ra.left() < rb.left();
        return ra.center().y() < rb.center().y();
    };
    // The round may have begun anywhere: it is read from its top left stop.
    const auto first = std::min_element(stops.begin(), stops.end(), before);
    // Rotating keeps the cyclic order that Tab took, B, C, A becoming A, B, C; sorting here would
    // hide a wrong order.
    std::rotate(stops.begin(), first, stops.end());
    // The sum is on the left so that an empty or single-stop list runs no comparison.
    for (qsizetype i = 0; i + 1 < stops.size(); ++i)
        EXPECT_TRUE(before(stops[i], stops[i + 1]))
            << describe(stops[i]).toStdString() << " then " << describe(stops[i + 1]).toStdString();
}

corvale::BackupLibrarySnapshot listing(std::vector<corvale::DiscoveredBackup> backups) {
    return {corvale::BackupAccess::readable, std::move(backups)};
}

} // namespace

// Each scene is checked in three ways: the order Tab took, the names found, and the ring on each
// stop in turn. The names are compared after a sort by position, so a wrong Tab order is reported
// by expectScreenOrder and a missing or extra control by the list of names.
TEST(KeyboardTests, EveryTabStopIsAControlRingedInTheOrderOfTheScreen) {
    struct Case {
        const char* scene;
        std::function<void(Harness&)> setUp;
        QStringList stops; // object names, in screen order from the top left
    };
    // The first scene's lambda captures this by reference, so it has to outlive `cases`.
    const std::filesystem::path root = "/b";
    const std::vector<Case> cases = {
        {"list with the password card",
         [&](Harness& h) {
             auto& m = h.model();
             m.setLibrary(listing({{plainBackup(root / "1"), 1'000}, {encryptedBackup(root / "2"), 2'000}}));
             // The choice is set directly on the model, not through a click, so the scene waits
             // for no inspection.
             m.setBackupInfo(encryptedBackup(root / "2"));
             m.setSelectedBackupID((root / "2").string());
             m.setBackupPassword(QStringLiteral("pw"));
         },
         {"BackupRow", "BackupRow", "backupPassword", "rememberPassword", "chooseOtherFolder", "continue"}},
        {"no backups",
         [](Harness& h) {
             h.model().setLibrary({corvale::BackupAccess::missing, {}});
         },
         {"refresh", "checkAgain", "chooseOtherFolder"}},
        {"refused listing",
         [](Harness& h) {
             // The same three controls as with a missing folder, but here checkAgain stands before
             // refresh.
             h.model().setLibrary({corvale::BackupAccess::denied, {}});
         },
         {"checkAgain", "refresh", "chooseOtherFolder"}},
        {"options",
         [](Harness& h) { h.scanTo(h.fakes.folder("plain"), sampleScan()); },
         {"kind-photos", "kind-videos", "kind-voiceNotes", "kind-stickers", "kind-documents",
          "exportTranscripts", "chooseDestination", "back", "startExport"}},
        {"exporting", [](Harness& h) { h.model().setStep(WizardStep::exporting); }, {"cancelExport"}},
        {"done",
         [](Harness& h) {
             h.model().setSummary(sampleSummary(h.root(), true));
             h.model().setStep(WizardStep::done);
         },
         {"exportAnother", "openChatArchive", "showInFinder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // A fresh harness for each scene keeps the focus and the model's state of one from
        // reaching the next.
        Harness h;
        h.show();
        c.setUp(h);
        settle();
        ContentView& w = *h.window;
        ASSERT_NO_FATAL_FAILURE(activate(w));
        const QList<QWidget*> stops = tabRound();
        ASSERT_FALSE(stops.isEmpty());
        for (QWidget* stop : stops) {
            // A Qt scroll area can take the focus from Tab by itself, which would be a stop with
            // nothing to operate.
            EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(stop)) << describe(stop).toStdString();
            EXPECT_TRUE(stop->isVisible() && stop->isEnabled()) << describe(stop).toStdString();
        }
        expectScreenOrder(w, stops);
        // A copy is sorted, because the ring loop below still needs the stops in Tab order.
        QList<QWidget*> ordered = stops;
        std::sort(ordered.begin(), ordered.end(), [&](QWidget* a, QWidget* b) {
            const QRect ra = inWindow(a, &w), rb = inWindow(b, &w);
            return std::abs(ra.center().y() - rb.center().y()) <= 2 ? ra.left() < rb.left()
                                                                    : ra.center().y() < rb.center().y();
        });
        QStringList names;
        for (QWidget* stop : ordered)
            names << stop->objectName();
        EXPECT_EQ(names, c.stops);
        // Each stop shows the ring while it has the focus.
        for (QWidget* stop : stops) {
            // The round above normally ends on its first stop, so that one needs no key and each
            // later one a single Tab. The inner loop gives up after one full round, and
            // expectRinged then reports the stop that was not reached.
            if (QApplication::focusWidget() != stop)
                for (int i = 0; i < stops.size() && QApplication::focusWidget() != stop; ++i)
                    press(Qt::Key_Tab);
            expectRinged(w, stop);
        }
    }
}

// Follows one window through click, key, click, key and a change of step. The order matters, since
// each check relies on the state that the event before it left.
TEST(KeyboardTests, TheRingShowsOnceAKeyIsPressedAndGoesWithAClick) {
    Harness h;
    const auto one = h.fakes.folder("one");
    const auto two = h.fakes.folder("two");
    h.fakes.knowBackup(one, false);
    h.fakes.knowBackup(two, false);
    h.show();
    h.model().setLibrary(listing({{h.fakes.infos[one], 1'000}, {h.fakes.infos[two], 2'000}}));
    settle();
    ContentView& w = *h.window;
    ASSERT_NO_FATAL_FAILURE(activate(w));
    BackupRow* first = w.backupStep()->rows().value(0);
    ASSERT_TRUE(first);

    // A click gives the row the focus, without a ring.
    QTest::mouseClick(first, Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(FocusRing::shownRing(), nullptr);
    // A key brings it.
    press(Qt::Key_Tab);
    EXPECT_EQ(FocusRing::ringedControl(), QApplication::focusWidget());
    // A click anywhere takes it away again, and a hidden control shows none.
    QTest::mouseClick(w.backupStep()->rows().value(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(FocusRing::shownRing(), nullptr);
    press(Qt::Key_Tab);
    ASSERT_TRUE(FocusRing::shownRing());
    // This leaves the step that holds the focused control. The focus may move on to a control of
    // the new step, so a ring is allowed afterwards, provided that its control is visible.
    h.model().setStep(WizardStep::exporting);
    settle();
    if (FocusRing::shownRing())
        EXPECT_TRUE(FocusRing::ringedControl()->isVisible());
}

TEST(KeyboardTests, SpaceChoosesARowAndTheFocusStaysOnIt) {
    Harness h;
    const auto plain = h.fakes.folder("plain");
    const auto locked = h.fakes.folder("locked");
    h.fakes.knowBackup(plain, false);
    h.fakes.knowBackup(locked, true);
    h.show();
    h.model().setLibrary(listing({{h.fakes.infos[plain], 1'000}, {h.fakes.infos[locked], 2'000}}));
    settle();
    ContentView& w = *h.window;
    BackupStepView* step = w.backupStep();
    ASSERT_NO_FATAL_FAILURE(activate(w));
    ASSERT_EQ(step->rows().size(), 2);
    // The pointer is kept to prove later that the list still holds this very widget, not a new one
    // with the same content.
    BackupRow* row = step->rows()[1];
    for (int i = 0; i < 20 && QApplication::focusWidget() != row; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);

    press(Qt::Key_Space);
    // Both halves are needed: "not inspecting" alone would also hold before an inspection had
    // begun.
    ASSERT_TRUE(waitFor([&] { return h.model().backupInfo() && !h.model().isInspecting(); }));
    settle();
    ASSERT_TRUE(step->passwordCard());
    // The same row, chosen, with the focus and its ring.
    ASSERT_EQ(step->rows().value(1), row);
    // `row` is read only after the comparison above has passed; in a rebuilt list the old pointer
    // could refer to a deleted widget.
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(QApplication::focusWidget(), row) << describe(QApplication::focusWidget()).toStdString();
    expectRinged(w, row);

    // The next stop is the password card below, and what is typed there lands in the password.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), step->passwordCard()->passwordField());
    // Typed into whatever has the focus, not into the field by name, so the text reaches the model
    // only if Tab really led there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    EXPECT_EQ(h.model().backupPassword(), QStringLiteral("pw"));
}

TEST(KeyboardTests, ANewListingUpdatesEachRowInPlace) {
    struct Case {
        const char* change;
        std::function<void(corvale::DiscoveredBackup&)> apply;
    };
    // Each change touches one value and leaves the backup's URL alone, so the row still stands for
    // the same backup.
    const std::vector<Case> cases = {
        {"iOS version", [](auto& b) { b.info.iosVersion = "18.2"; }},
        {"backup date", [](auto& b) { b.info.backupDate = corvale::Date{1'770'000'000}; }},
        {"no date", [](auto& b) { b.info.backupDate.reset(); }},
        {"size", [](auto& b) { b.byteCount = 70'100'000'000; }},
        {"device name", [](auto& b) { b.info.deviceName = "Ana’s new iPhone"; }},
        {"encryption", [](auto& b) { b.info.isEncrypted = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Harness h;
        h.show();
        corvale::DiscoveredBackup backup{plainBackup("/b/1"), 64'800'000'000};
        const corvale::DiscoveredBackup other{plainBackup("/b/2"), 1'000};
        h.model().setLibrary(listing({backup, other}));
        settle();
        ContentView& w = *h.window;
        ASSERT_NO_FATAL_FAILURE(activate(w));
        BackupRow* row = w.backupStep()->rows().value(0);
        ASSERT_TRUE(row);
        row->setFocus(Qt::TabFocusReason);

        // The model was given a copy, so this changes nothing on the screen until the listing is
        // set again below.
        c.apply(backup);
        h.model().setLibrary(listing({backup, other}));
        settle();
        // The same widget must still be there before its labels are read through the old pointer.
        ASSERT_EQ(w.backupStep()->rows().value(0), row);
        EXPECT_EQ(QApplication::focusWidget(), row);
        // The expected texts come from the row's own formatting functions, so this checks that the
        // labels were refreshed, not how they are worded.
        EXPECT_EQ(row->detailLabel()->text(), BackupRow::detailLine(backup));
        EXPECT_EQ(row->nameLabel()->text(), BackupRow::deviceName(backup.info));
        // The note has to appear in the encryption case and stay absent in the others.
        EXPECT_EQ(row->encryptedNote() != nullptr, backup.info.isEncrypted);
    }
}
