// The program as a user meets it: the real window over the real core in the demonstration home, driven
// with synthetic clicks and keys. Every step leaves a screenshot in e2e-artifacts/ of this build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "DemonstrationHome.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderManifest.hpp"
#include "Fakes.hpp"
#include "Views/BackupRow.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/ContentView.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/FocusRing.hpp"
#include "Views/LorewickApp.hpp"
#include "Views/ToggleSwitch.hpp"
#include "Views/UnlockProgressSheet.hpp"

namespace fs = std::filesystem;
using e2e::demonstrationHome;
using pellmoor::WizardStep;

namespace {

// Generous bounds for work of the real core on a busy machine (a sanitizer build, say); the tests never
// measure how long anything takes.
constexpr int settleTimeout = 60'000;
constexpr int exportTimeout = 300'000;

bool waitFor(const std::function<bool()>& condition, int milliseconds = settleTimeout) {
    return QTest::qWaitFor(condition, milliseconds);
}

fs::path canonicalFolder(const fs::path& folder) { return fs::canonical(folder); }

/// The program as main.cpp builds it: the real view model over the real core, paths, clock and
/// bookmarks. Three seams answer as the test says instead: the folder picker gives the folders the test
/// queues (a file dialog cannot be driven alike on every desktop), the password store keeps passwords in
/// memory (the real one would write into the keyring of whoever runs the tests), and the workspace records
/// what it was asked to open (the real one would start the desktop's browser).
struct Program {
    std::shared_ptr<pellmoor::testing::FakeFolderPicker> pickers =
        std::make_shared<pellmoor::testing::FakeFolderPicker>();
    std::shared_ptr<pellmoor::testing::FakeWorkspace> workspace =
        std::make_shared<pellmoor::testing::FakeWorkspace>();
    std::unique_ptr<LorewickApp> app;

    Program() {
        auto services = pellmoor::ExportViewModel::systemServices(pickers);
        services.passwords = std::make_shared<pellmoor::testing::FakePasswordStore>();
        services.workspace = workspace;
        app = std::make_unique<LorewickApp>(std::move(services), std::nullopt,
                                            QLocale(QLocale::English, QLocale::UnitedStates));
        app->show();
    }
    ~Program() {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ContentView& window() { return app->window(); }
    pellmoor::ExportViewModel& model() { return window().model(); }
    template <typename Widget> Widget* find(const char* name) {
        return window().findChild<Widget*>(QString::fromLatin1(name));
    }
    /// The start-up's listing, remembered backup and destination have settled.
    bool startedUp() {
        return QTest::qWaitForWindowExposed(&window(), settleTimeout) && waitFor([&] {
                   return !model().isRefreshingLibrary() && !model().isInspecting() &&
                          !model().isReadingFreeSpace() && model().destinationURL().has_value();
               });
    }
};

/// Saves what the user sees as e2e-artifacts/<name>.png: the window and, over its middle, a sheet or alert
/// of it. Processes no events, so the picture shows the state that the test saw.
void screenshot(ContentView& window, const QString& name) {
    const QString folder = QStringLiteral(LOREWICK_E2E_ARTIFACTS);
    QDir().mkpath(folder);
    QPixmap shot = window.grab();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible() || top->parentWidget() != &window)
            continue;
        QPainter p(&shot);
        p.fillRect(QRect(QPoint(0, 0), window.size()), QColor(0, 0, 0, 60));
        const QPoint at((window.width() - top->width()) / 2,
                        qMax(40, window.height() / 4 - top->height() / 2));
        p.drawPixmap(at, top->grab());
        p.setPen(QColor(0, 0, 0, 70));
        p.drawRect(QRect(at, top->size()).adjusted(0, 0, -1, -1));
    }
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

/// Lets the window take in what the test waited for (layouts and repaints of a new step) before a screenshot
/// shows it.
void letTheWindowSettle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

/// Clicks the middle of a widget as the mouse would; fails unless the widget is shown and enabled.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is not shown";
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString() << " is disabled";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// MARK: - The user's steps

/// The backup list of the demonstration home: clicks the encrypted sample's row.
void chooseEncryptedSample(Program& program, const QString& shots) {
    BackupStepView* step = program.window().backupStep();
    ASSERT_TRUE(waitFor([&] { return step->rows().size() == 2; })) << "the home lists both samples";
    BackupRow* encrypted = nullptr;
    for (BackupRow* row : step->rows())
        if (row->encryptedNote())
            encrypted = row;
    ASSERT_NE(encrypted, nullptr);
    EXPECT_EQ(encrypted->nameLabel()->text(), QStringLiteral("Sample iPhone"));
    screenshot(program.window(), shots + QStringLiteral("-backups"));
    ASSERT_NO_FATAL_FAILURE(click(encrypted));
    ASSERT_TRUE(waitFor([&] {
        const auto& info = program.model().backupInfo();
        return info && info->isEncrypted && !program.model().isInspecting() && step->passwordCard();
    }));
    EXPECT_EQ(program.model().backupURL(), canonicalFolder(demonstrationHome().encryptedBackup()));
}

/// Types the password into the card, presses Continue and waits through the unlock sheet for the options.
void unlockWithPassword(Program& program, const QString& shots) {
    auto* field = program.find<QLineEdit>("backupPassword");
    ASSERT_NO_FATAL_FAILURE(click(field));
    QTest::keyClicks(field, QString::fromStdString(e2e::samplePassword));
    EXPECT_EQ(program.model().backupPassword(), QString::fromStdString(e2e::samplePassword));
    screenshot(program.window(), shots + QStringLiteral("-password"));

    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("continue")));
    UnlockProgressSheet* sheet = program.window().unlockSheet();
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the unlock sheet comes up at once";
    screenshot(program.window(), shots + QStringLiteral("-unlocking"));
    ASSERT_TRUE(waitFor([&] { return program.model().step() == WizardStep::options; }))
        << program.model().errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(program.window().unlockSheet());
    ASSERT_TRUE(program.model().scanResult());
    EXPECT_EQ(program.model().scanResult()->chatCount, e2e::sampleChats);
}

/// The destination bar's "Choose folder…" answered with `folder` (created, as a folder dialog only offers
/// existing ones); waits until Start Export is enabled.
void chooseDestination(Program& program, const fs::path& folder) {
    fs::create_directories(folder);
    program.pickers->answers.push_back(folder);
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("chooseDestination")));
    ASSERT_TRUE(waitFor([&] {
        return program.model().destinationURL() == canonicalFolder(folder) &&
               !program.model().isReadingFreeSpace() && program.model().canExport();
    }));
}

/// Presses Start Export and waits for the done view.
void exportAndWait(Program& program, const QString& shots) {
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("startExport")));
    ASSERT_EQ(program.model().step(), WizardStep::exporting);
    screenshot(program.window(), shots + QStringLiteral("-exporting"));
    ASSERT_TRUE(waitFor([&] { return !program.model().isExporting(); }, exportTimeout));
    ASSERT_EQ(program.model().step(), WizardStep::done)
        << program.model().errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(program.model().summary());
    letTheWindowSettle();
    // The picture shows the done step as laid out: a header without the space of the step caption.
    auto* header = program.find<QWidget>("header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), header->heightForWidth(header->width()));
    screenshot(program.window(), shots + QStringLiteral("-done"));
}

// MARK: - What is on disk

/// Every regular file below the folder, relative to it, sorted.
std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder));
    std::sort(files.begin(), files.end());
    return files;
}

/// Names below the folder that only a file still being written carries.
std::vector<std::string> temporaryNamesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".corvale-tmp-") != std::string::npos)
            names.push_back(entry.path().string());
    return names;
}

bool isMedia(const fs::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".jpg" || extension == ".mp4" || extension == ".opus" || extension == ".pdf";
}

/// The media files in the chat folders of an export (not the profile pictures or the viewer's files).
std::vector<fs::path> chatMediaUnder(const fs::path& destination) {
    std::vector<fs::path> media;
    const fs::path content = destination / corvale::ExportLayout::contentRootName;
    if (!fs::is_directory(content))
        return media;
    for (const fs::path& file : filesUnder(content)) {
        const std::string top = file.begin()->string();
        if (top == corvale::ExportLayout::viewerFolderName || top == corvale::ExportLayout::avatarsFolderName)
            continue;
        if (isMedia(file))
            media.push_back(content / file);
    }
    return media;
}

/// Whether a media file has arrived in a chat folder; looks while the export writes, so it never throws.
bool someMediaArrived(const fs::path& destination) {
    std::error_code error;
    fs::recursive_directory_iterator entry(destination / corvale::ExportLayout::contentRootName, error), end;
    for (; !error && entry != end; entry.increment(error))
        if (isMedia(entry->path()) && entry->path().parent_path().filename() != "avatars")
            return true;
    return false;
}

/// The files that the core's temporary folders left in $TMPDIR.
std::vector<std::string> temporaryFoldersLeft() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(demonstrationHome().temporary()))
        if (entry.path().filename().string().starts_with("Corvale-"))
            left.push_back(entry.path().filename().string());
    return left;
}

/// For the browser part of the test run: the archive that "Open Chat Archive" opened, and the chats that
/// its list must show (one per chat folder, under the folder's name).
void recordOpenedArchive(const fs::path& index, const std::set<std::string>& chats) {
    QJsonArray names;
    for (const std::string& chat : chats)
        names.append(QString::fromStdString(chat));
    QJsonObject record{{QStringLiteral("index"), QString::fromStdString(index.string())},
                       {QStringLiteral("chats"), names}};
    QFile file(QString::fromStdString(demonstrationHome().archiveRecord().string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(record).toJson());
}

} // namespace

TEST(EndToEnd, ExportsTheEncryptedSampleWithTranscriptsAndTheChatArchive) {
    Program program;
    ASSERT_TRUE(program.startedUp());
    ASSERT_NO_FATAL_FAILURE(chooseEncryptedSample(program, QStringLiteral("export-1")));
    ASSERT_NO_FATAL_FAILURE(unlockWithPassword(program, QStringLiteral("export-2")));

    // Everything but the documents, with transcripts, into a folder of the user's choice.
    auto* documents = program.find<ToggleSwitch>("kind-documents");
    ASSERT_NE(documents, nullptr);
    EXPECT_TRUE(documents->isChecked());
    ASSERT_NO_FATAL_FAILURE(click(documents));
    EXPECT_FALSE(program.model().includedKinds().count(corvale::MediaKind::documents));
    EXPECT_TRUE(program.find<ToggleSwitch>("exportTranscripts")->isChecked());
    const fs::path destination = demonstrationHome().exports() / "encrypted";
    ASSERT_NO_FATAL_FAILURE(chooseDestination(program, destination));
    screenshot(program.window(), QStringLiteral("export-3-options"));
    const std::int64_t selected = program.model().selectedCount();
    ASSERT_GT(selected, 0);

    ASSERT_NO_FATAL_FAILURE(exportAndWait(program, QStringLiteral("export-4")));
    const corvale::ExportSummary summary = *program.model().summary();
    EXPECT_EQ(summary.copiedCount, selected);
    EXPECT_EQ(summary.skippedExistingCount, 0);
    EXPECT_EQ(summary.failedCount, 0);
    EXPECT_EQ(summary.transcriptCount, e2e::sampleChats);
    EXPECT_EQ(program.find<QLabel>("summaryLine")->text(),
              QStringLiteral("%1 copied · 0 already present · %2 transcripts · 0 failed")
                  .arg(selected)
                  .arg(e2e::sampleChats));

    // The tree: one folder per chat with its transcripts, the chats' media without the documents, the
    // folder manifest and the Chat Archive's start page; nothing half-written.
    EXPECT_TRUE(fs::is_regular_file(destination / corvale::ExportLayout::indexFileName));
    const fs::path content = destination / corvale::ExportLayout::contentRootName;
    const auto folders = corvale::FolderManifest::loadFile(content / corvale::ExportLayout::manifestFileName);
    ASSERT_TRUE(folders) << "no folder manifest";
    // A chat known by its phone number and by its linked identity has two entries for one folder.
    std::set<std::string> chatFolders;
    for (const auto& [jid, folder] : *folders)
        chatFolders.insert(folder);
    EXPECT_EQ(chatFolders.size(), static_cast<std::size_t>(e2e::sampleChats));
    EXPECT_EQ(summary.chatFolderCount, e2e::sampleChats);
    for (const std::string& folder : chatFolders) {
        SCOPED_TRACE(folder);
        EXPECT_GT(fs::file_size(content / folder / "_transcript.html"), 0u);
        EXPECT_GT(fs::file_size(content / folder / "_transcript.txt"), 0u);
    }
    const auto media = chatMediaUnder(destination);
    EXPECT_EQ(static_cast<std::int64_t>(media.size()), summary.copiedCount);
    for (const fs::path& file : media) {
        EXPECT_NE(file.extension(), ".pdf") << file;
        EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(e2e::sampleFileSize)) << file;
    }
    EXPECT_EQ(temporaryNamesUnder(destination), std::vector<std::string>{});
    EXPECT_EQ(temporaryFoldersLeft(), std::vector<std::string>{});

    // "Open Chat Archive" opens the start page; the browser part of the run reads it from there.
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("openChatArchive")));
    ASSERT_EQ(program.workspace->openedFiles.size(), 1u);
    EXPECT_EQ(program.workspace->openedFiles[0], destination / corvale::ExportLayout::indexFileName);
    ASSERT_NO_FATAL_FAILURE(recordOpenedArchive(program.workspace->openedFiles[0], chatFolders));
}

TEST(EndToEnd, ExportingTheSameBackupAgainCopiesNothingTwice) {
    const fs::path destination = demonstrationHome().exports() / "again";
    std::int64_t firstCopied = 0;
    std::vector<fs::path> firstFiles;
    {
        Program program;
        ASSERT_TRUE(program.startedUp());
        ASSERT_NO_FATAL_FAILURE(chooseEncryptedSample(program, QStringLiteral("again-1")));
        ASSERT_NO_FATAL_FAILURE(unlockWithPassword(program, QStringLiteral("again-2")));
        ASSERT_NO_FATAL_FAILURE(chooseDestination(program, destination));
        ASSERT_NO_FATAL_FAILURE(exportAndWait(program, QStringLiteral("again-3")));
        firstCopied = program.model().summary()->copiedCount;
        ASSERT_GT(firstCopied, 0);
        firstFiles = filesUnder(destination);
    }

    // The program starts again and comes back with the backup and the destination it remembers.
    Program program;
    ASSERT_TRUE(program.startedUp());
    EXPECT_EQ(program.model().backupURL(), canonicalFolder(demonstrationHome().encryptedBackup()));
    EXPECT_EQ(program.model().destinationURL(), canonicalFolder(destination));
    screenshot(program.window(), QStringLiteral("again-4-restarted"));
    ASSERT_NO_FATAL_FAILURE(unlockWithPassword(program, QStringLiteral("again-5")));
    ASSERT_TRUE(waitFor([&] { return program.model().canExport(); }));
    EXPECT_EQ(program.model().destinationURL(), canonicalFolder(destination));
    ASSERT_NO_FATAL_FAILURE(exportAndWait(program, QStringLiteral("again-6")));

    const corvale::ExportSummary summary = *program.model().summary();
    EXPECT_EQ(summary.copiedCount, 0);
    EXPECT_EQ(summary.skippedExistingCount, firstCopied);
    EXPECT_EQ(summary.failedCount, 0);
    // Whether unchanged transcripts count as written again is not this test's concern.
    const QString line = program.find<QLabel>("summaryLine")->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("0 copied · %1 already present · ").arg(firstCopied)))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" · 0 failed"))) << line.toStdString();
    // Not one file more than the first time: every medium is where it was, none twice.
    EXPECT_EQ(filesUnder(destination), firstFiles);
    EXPECT_EQ(temporaryFoldersLeft(), std::vector<std::string>{});
}

TEST(EndToEnd, CancellingAnExportMidwayLeavesNoPartialFile) {
    Program program;
    ASSERT_TRUE(program.startedUp());
    // The larger backup lies outside the standard location: "Choose other folder…" picks it.
    program.pickers->answers.push_back(demonstrationHome().largeBackup());
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("chooseOtherFolder")));
    ASSERT_TRUE(waitFor([&] {
        return program.model().backupURL() == canonicalFolder(demonstrationHome().largeBackup()) &&
               program.model().backupInfo() && !program.model().isInspecting();
    }));
    screenshot(program.window(), QStringLiteral("cancel-1-backup"));
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("continue")));
    ASSERT_TRUE(waitFor([&] { return program.model().step() == WizardStep::options; }));
    const fs::path destination = demonstrationHome().exports() / "cancelled";
    ASSERT_NO_FATAL_FAILURE(chooseDestination(program, destination));

    // Cancel as soon as the first medium has arrived: the disk says so before the next progress report,
    // and it is looked at far more often than waitFor() looks, since the copies go fast.
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("startExport")));
    QElapsedTimer waited;
    waited.start();
    while (program.model().isExporting() && !someMediaArrived(destination) &&
           waited.elapsed() < exportTimeout) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_TRUE(program.model().isExporting()) << "the export ended before it could be cancelled";
    ASSERT_NO_FATAL_FAILURE(click(program.find<QPushButton>("cancelExport")));
    // The progress view as it was when Cancel was pressed (no event has reached the window since).
    screenshot(program.window(), QStringLiteral("cancel-2-copying"));
    ASSERT_TRUE(waitFor([&] { return !program.model().isExporting(); }, exportTimeout));

    // Back on the options with the alert; no summary, so no done view.
    EXPECT_EQ(program.model().step(), WizardStep::options);
    EXPECT_FALSE(program.model().summary());
    QMessageBox* alert = program.window().alert();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The export was cancelled."));
    screenshot(program.window(), QStringLiteral("cancel-3-cancelled"));
    ASSERT_NO_FATAL_FAILURE(click(alert->findChild<QPushButton*>(QStringLiteral("ok"))));
    EXPECT_TRUE(waitFor([&] { return !alert->isVisible(); }));

    // Part of the media arrived, each file whole; nothing is left under a temporary name.
    const auto media = chatMediaUnder(destination);
    EXPECT_GT(media.size(), 0u);
    EXPECT_LT(media.size(), static_cast<std::size_t>(e2e::largeBackupFiles));
    for (const fs::path& file : media)
        EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(e2e::sampleFileSize)) << file;
    EXPECT_EQ(temporaryNamesUnder(destination), std::vector<std::string>{});
    EXPECT_EQ(temporaryFoldersLeft(), std::vector<std::string>{});
}

namespace {

/// A key as the keyboard gives it: to the window that has the focus, through the platform's input.
void press(Qt::Key key) {
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_NE(window, nullptr) << "no window has the focus";
    QTest::keyClick(window, key);
    letTheWindowSettle();
}

/// Presses Tab until `target` has the focus, at most one round of the window; the ring surrounds it then.
void tabTo(QWidget* target) {
    ASSERT_NE(target, nullptr);
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
        ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), target) << target->objectName().toStdString();
    EXPECT_EQ(FocusRing::ringedControl(), target);
}

void typeText(const QString& text) {
    for (QChar c : text) {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, c.toLatin1());
    }
    letTheWindowSettle();
}

} // namespace

// The whole journey with Tab, Space, Return and Escape (and the password typed): a folder that is no backup,
// the encrypted sample chosen in the list, unlocked, one kind switched off, a destination, the export and
// the Chat Archive opened from the done step.
TEST(EndToEnd, TheKeyboardAloneLeadsFromTheBackupListToTheDoneStep) {
    Program program;
    ASSERT_TRUE(program.startedUp());
    ContentView& window = program.window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, settleTimeout));

    // "Choose other folder…" with Space; the folder is not a backup, and Escape puts the alert away.
    const fs::path notABackup = demonstrationHome().exports() / "not-a-backup";
    fs::create_directories(notABackup);
    program.pickers->answers.push_back(notABackup);
    ASSERT_NO_FATAL_FAILURE(tabTo(program.find<QPushButton>("chooseOtherFolder")));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Space));
    ASSERT_TRUE(waitFor([&] { return window.alert() && window.alert()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.alert(), settleTimeout));
    screenshot(window, QStringLiteral("keys-1-not-a-backup"));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
    ASSERT_TRUE(waitFor([&] { return !window.alert()->isVisible(); }));
    EXPECT_FALSE(program.model().errorMessage());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, settleTimeout));

    // The encrypted sample's row: Tab to it, Space chooses it, and the focus stays on it.
    BackupStepView* step = window.backupStep();
    BackupRow* encrypted = nullptr;
    for (BackupRow* row : step->rows())
        if (row->encryptedNote())
            encrypted = row;
    ASSERT_NO_FATAL_FAILURE(tabTo(encrypted));
    letTheWindowSettle();
    screenshot(window, QStringLiteral("keys-2-row"));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Space));
    ASSERT_TRUE(waitFor([&] {
        const auto& info = program.model().backupInfo();
        return info && info->isEncrypted && !program.model().isInspecting() && step->passwordCard();
    }));
    letTheWindowSettle();
    EXPECT_EQ(QApplication::focusWidget(), encrypted);
    EXPECT_TRUE(encrypted->isSelected());

    // Tab goes on down the list, then into the password card below it; Return unlocks.
    QLineEdit* password = step->passwordCard()->passwordField();
    for (int i = 0; i < 4 && QApplication::focusWidget() != password; ++i) {
        ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
        QWidget* stop = QApplication::focusWidget();
        ASSERT_TRUE(stop == password || qobject_cast<BackupRow*>(stop))
            << (stop ? stop->objectName().toStdString() : "nothing");
    }
    ASSERT_EQ(QApplication::focusWidget(), password);
    ASSERT_NO_FATAL_FAILURE(typeText(QString::fromStdString(e2e::samplePassword)));
    EXPECT_EQ(program.model().backupPassword(), QString::fromStdString(e2e::samplePassword));
    screenshot(window, QStringLiteral("keys-3-password"));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
    ASSERT_TRUE(waitFor([&] { return program.model().step() == WizardStep::options; }))
        << program.model().errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, settleTimeout));

    // Space switches the documents off; Space on "Choose folder…" picks the destination.
    ASSERT_NO_FATAL_FAILURE(tabTo(program.find<ToggleSwitch>("kind-documents")));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Space));
    EXPECT_FALSE(program.model().includedKinds().count(corvale::MediaKind::documents));
    const fs::path destination = demonstrationHome().exports() / "keyboard";
    fs::create_directories(destination);
    program.pickers->answers.push_back(destination);
    ASSERT_NO_FATAL_FAILURE(tabTo(program.find<QPushButton>("chooseDestination")));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Space));
    ASSERT_TRUE(waitFor([&] {
        return program.model().destinationURL() == canonicalFolder(destination) &&
               !program.model().isReadingFreeSpace() && program.model().canExport();
    }));
    letTheWindowSettle();
    screenshot(window, QStringLiteral("keys-4-options"));

    // Return starts the export; on the done step Return opens the Chat Archive.
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
    ASSERT_TRUE(waitFor([&] { return !program.model().isExporting(); }, exportTimeout));
    ASSERT_EQ(program.model().step(), WizardStep::done)
        << program.model().errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(program.model().summary());
    EXPECT_GT(program.model().summary()->copiedCount, 0);
    letTheWindowSettle();
    screenshot(window, QStringLiteral("keys-5-done"));
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
    ASSERT_EQ(program.workspace->openedFiles.size(), 1u);
    EXPECT_EQ(program.workspace->openedFiles[0],
              canonicalFolder(destination) / corvale::ExportLayout::indexFileName);
}
