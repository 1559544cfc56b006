/*
 * Drives the application's window from tests without a running event loop of their own. Harness
 * builds the window from its fakes and waits for start-up to end, after which a test changes the
 * model or starts an asynchronous action and waits for its callback. waitFor and settle pump Qt's
 * events, and the rest depends on them: a widget read or grabbed too early would show the state
 * before the change. The sample values agree with one another, so scenes made from them tell one
 * consistent story. The remaining helpers fix the colours, save pictures and read the texts a
 * widget shows.
 */
#include "ViewTestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include "Views/UnlockProgressSheet.hpp"

namespace viewtests {

Harness::Harness() = default;

// The window goes first, while the fakes it was built from still exist; settle then carries out
// the deletions it left queued.
Harness::~Harness() {
    window.reset();
    settle();
}

// Replaces an earlier window, so references to that one are no longer valid.
ContentView& Harness::make() {
    window = std::make_unique<ContentView>(fakes.services(), fakes.preferencesFile());
    return *window;
}

// Uses the window from make when there is one, so a test can prepare it before it is first shown.
ContentView& Harness::show() {
    if (!window)
        make();
    window->resize(720, 800);
    window->show();
    // The start-up (listing, remembered and default locations) ends before a test arranges its state.
    waitFor(
        [this] {
            // Requires a counted diagnose call because isRefreshingLibrary is also false before
            // the listing has started.
            return core().calls(core().diagnoseCalls) > 0 && !model().isRefreshingLibrary() &&
                   model().destinationURL().has_value();
        },
        3000);
    settle();
    return *window;
}

// Turns a callback into a blocking call. False means that the callback did not come in waitFor's
// default time; whether the action itself succeeded is for the test to check.
bool Harness::run(const std::function<void(pellmoor::ExportViewModel::Done)>& action) {
    bool finished = false;
    action([&finished] { finished = true; });
    return waitFor([&] { return finished; });
}

void Harness::adopt(const std::filesystem::path& folder) {
    run([&](auto done) { model().setBackup(folder, std::nullopt, done); });
}

// The folder must be known to the fakes before it is adopted, and the scan result set before
// continuing. The result is captured by value because the hook stays installed after this call
// returns.
void Harness::scanTo(const std::filesystem::path& folder, const corvale::ScanResult& result) {
    fakes.knowBackup(folder, false);
    adopt(folder);
    core().onScan = [result](const auto&, const auto&, const auto&) { return result; };
    run([&](auto done) { model().continueToOptions(done); });
}

// The condition is tested before the clock, so one that already holds returns true without
// handling an event.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives up the processor briefly, so worker threads can make progress instead of competing
        // with a busy loop.
        QTest::qWait(5);
    }
    return true;
}

// Repeats because handling one event may post another. It does not wait for time to pass: timers
// and background work need waitFor.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        // processEvents leaves deleteLater requests pending when no event loop is running, so they
        // are sent explicitly, for all receivers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Fixed colours keep the screenshots independent of the desktop's theme.
QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf2));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::AlternateBase, QColor(0xf0, 0xf0, 0xee));
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8e));
    p.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfa));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    // The desktop's own selection blue (GNOME's), which the window replaces with its accent.
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xf0));
    p.setColor(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe6, 0xe6, 0xe4));
    p.setColor(QPalette::Mid, QColor(0xc4, 0xc4, 0xc2));
    p.setColor(QPalette::Dark, QColor(0xa0, 0xa0, 0x9e));
    p.setColor(QPalette::Shadow, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Link, QColor(0x4f, 0x61, 0x9e));
    // setColor without a group sets all groups, so the disabled colours have to come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa8, 0xa8, 0xa8));
    return p;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x24, 0x25, 0x28));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x2e, 0x2f, 0x33));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x34, 0x38));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3b, 0x40));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3b, 0x40));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4b, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x41, 0x46));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2b, 0x2e));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    p.setColor(QPalette::Link, QColor(0x8e, 0x9f, 0xe0));
    // As in the light palette, these must follow the general colours.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6a, 0x6a, 0x6e));
    return p;
}

// The palette applies to the whole application and stays until the next call.
void usePalette(const QPalette& palette) {
    QApplication::setPalette(palette);
    settle();
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(LOREWICK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    settle();
    QPixmap shot = widget->grab();
    // A dialog of the window (the unlock sheet, the alert) is its own top-level; draw it where the desktop
    // would show it, over a dimmed window.
    QWidget* dialog = nullptr;
    // Looks for a visible top-level window whose parent is this widget; if there are several, the
    // last one found is drawn.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != widget && w->isVisible() && w->parentWidget() == widget)
            dialog = w;
    if (dialog) {
        const QPixmap top = dialog->grab();
        QPainter p(&shot);
        p.fillRect(QRect(QPoint(0, 0), widget->size()), QColor(0, 0, 0, 60));
        const QSize size = dialog->size();
        // Centred across, and centred on the upper quarter but at least 40 from the top. In a 720
        // by 800 window a 400 by 200 dialog lands at 160, 100; one 400 high would start at 0 and
        // is moved down to 40.
        const QPoint at((widget->width() - size.width()) / 2,
                        qMax(40, widget->height() / 4 - size.height() / 2));
        p.setRenderHint(QPainter::Antialiasing);
        // Eight faint rectangles, each smaller than the last, add up to a shadow that darkens
        // towards the dialog. The shift by 3 makes it reach 11 below but 5 above.
        for (int i = 8; i > 0; --i)
            p.fillRect(QRect(at, size).adjusted(-i, -i + 3, i, i + 3), QColor(0, 0, 0, 6));
        p.drawPixmap(at, top);
        p.setPen(QColor(0, 0, 0, 70));
        // drawRect's outline extends one pixel beyond the rectangle's size, so it is shrunk to
        // stay on the dialog's edge.
        p.drawRect(QRect(at, size).adjusted(0, 0, -1, -1));
    }
    const QString scale = QString::number(widget->devicePixelRatioF());
    const QString file = QStringLiteral("%1/%2@%3x.png").arg(dir, name, scale);
    shot.save(file);
    return file;
}

corvale::BackupInfo plainBackup(const std::filesystem::path& folder, const std::string& name) {
    corvale::BackupInfo info;
    info.url = folder;
    info.deviceName = name;
    info.productType = "iPhone15,2";
    info.iosVersion = "17.4.1";
    info.backupDate = corvale::Date{1'765'000'000};
    info.isEncrypted = false;
    info.uniqueIdentifier = "00008110-001A";
    return info;
}

// Starts from the plain backup, so just the differences are set here.
corvale::BackupInfo encryptedBackup(const std::filesystem::path& folder, const std::string& name) {
    corvale::BackupInfo info = plainBackup(folder, name);
    info.isEncrypted = true;
    info.iosVersion = "18.1";
    info.uniqueIdentifier = "00008120-77BC";
    return info;
}

corvale::ScanResult sampleScan() {
    corvale::ScanResult scan;
    scan.chatCount = 48;
    scan.statsByKind[corvale::MediaKind::photos] = {3'412, 2'480'000'000};
    scan.statsByKind[corvale::MediaKind::videos] = {287, 5'910'000'000};
    scan.statsByKind[corvale::MediaKind::voiceNotes] = {1'045, 312'400'000};
    scan.statsByKind[corvale::MediaKind::documents] = {96, 84'200'000};
    // The totals are summed from the kinds so that they cannot disagree: 3412 + 287 + 1045 + 96
    // gives 4840 files.
    for (const auto& [kind, stats] : scan.statsByKind) {
        scan.mediaFileCount += stats.count;
        scan.totalBytes += stats.byteCount;
    }
    scan.hasChatStorage = true;
    return scan;
}

corvale::ExportSummary sampleSummary(const std::filesystem::path& destination, bool archive) {
    corvale::ExportSummary summary;
    // 4710 copied and 130 skipped make up the 4840 files of sampleScan.
    summary.copiedCount = 4'710;
    summary.skippedExistingCount = 130;
    summary.transcriptCount = 48;
    summary.failedCount = 0;
    summary.totalBytesCopied = 8'700'000'000;
    summary.destination = destination;
    summary.chatFolderCount = 48;
    if (archive)
        summary.archiveIndexURL = destination / "index.html";
    return summary;
}

// isVisibleTo asks whether a widget would show if root were shown, so this also works on a root
// that is itself hidden. Labels come first and buttons after them, not in screen order; the
// contents of input fields are not included.
QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(root) && !button->text().isEmpty())
            texts << button->text();
    return texts;
}

// Matches a whole label or button text, not a part of one.
bool showsText(QWidget* root, const QString& text) { return visibleTexts(root).contains(text); }

} // namespace viewtests
