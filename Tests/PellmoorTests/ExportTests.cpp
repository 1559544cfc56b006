#include <gtest/gtest.h>

#include <thread>

#include <QSignalSpy>

#include "Controller/PlatformTexts.hpp"
#include "Fakes.hpp"
#include "Model/CorvaleError.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;
using Phase = corvale::ExportProgress::Phase;

TEST(ExportGateTests, GateAndHintTable) {
    // The defaults describe a state in which the export may start, so a row names only what it
    // changes. The last three fields are the expected results and have no default: a row that left
    // out open would silently expect false. Designated initialisers must follow the order of
    // declaration, so a new input belongs above open.
    struct Case {
        const char* name;
        bool destination = true;
        bool kinds = true;
        std::int64_t selected = 1000;
        std::optional<std::int64_t> available = 1 << 20;
        bool holdsExport = false;
        bool encrypted = false;
        bool password = true;
        bool exporting = false;
        bool scanning = false;
        bool open;
        std::optional<QString> hint;
        bool hintOpensPicker;
    };
    // The space rows pin the limit from both sides: 1000 selected bytes are refused with 1029 free
    // and accepted with 1030. Unknown space does not block, and neither does a folder that already
    // holds an export, even with 10 bytes free. That row also shows that the picker flag is
    // separate from the hint: it is true while the hint is empty.
    const Case cases[] = {
        {.name = "all set", .open = true, .hint = {}, .hintOpensPicker = false},
        {.name = "no destination",
         .destination = false,
         .open = false,
         .hint = "Choose where to save first",
         .hintOpensPicker = true},
        {.name = "no kinds",
         .kinds = false,
         .open = false,
         .hint = "Choose at least one type to export",
         .hintOpensPicker = false},
        {.name = "too little space",
         .available = 1029,
         .open = false,
         .hint = "Not enough free space — choose another folder",
         .hintOpensPicker = true},
        {.name = "exactly the margin", .available = 1030, .open = true, .hint = {}, .hintOpensPicker = false},
        {.name = "space unknown",
         .available = std::nullopt,
         .open = true,
         .hint = {},
         .hintOpensPicker = false},
        {.name = "nothing selected",
         .selected = 0,
         .available = 0,
         .open = true,
         .hint = {},
         .hintOpensPicker = false},
        {.name = "update of an export",
         .available = 10,
         .holdsExport = true,
         .open = true,
         .hint = {},
         .hintOpensPicker = true},
        {.name = "encrypted without password",
         .encrypted = true,
         .password = false,
         .open = false,
         .hint = {},
         .hintOpensPicker = false},
        {.name = "encrypted with password",
         .encrypted = true,
         .open = true,
         .hint = {},
         .hintOpensPicker = false},
        {.name = "exporting", .exporting = true, .open = false, .hint = {}, .hintOpensPicker = false},
        {.name = "scanning", .scanning = true, .open = false, .hint = {}, .hintOpensPicker = false},
    };
    for (const auto& c : cases) {
        Harness h;
        auto& model = h.make();
        const auto folder = h.folder("b");
        // The backup's encryption has to be known before the folder is adopted, and the password
        // is given only afterwards, to the backup then in use.
        h.knowBackup(folder, c.encrypted);
        h.adopt(folder);
        if (c.password)
            model.setBackupPassword("pw");
        model.setScanResult(scanWith(c.selected));
        if (c.destination) {
            const auto destination = h.folder("dest");
            // A subfolder named messages is enough for the destination to count as an earlier
            // export. It must exist before setDestination is called.
            if (c.holdsExport)
                std::filesystem::create_directories(destination / "messages");
            // Throwing stands for a volume whose free space can't be read; the model has to treat
            // that as unknown and not as zero.
            h.core->onFreeSpace = [&](const auto&) -> std::int64_t {
                if (!c.available)
                    throw std::runtime_error("unknown");
                return *c.available;
            };
            h.run([&](auto done) { model.setDestination(destination, done); });
        }
        if (!c.kinds)
            model.setIncludedKinds({});
        // Only the flags are set here; no export or scan runs, so nothing can change them back
        // before the checks.
        model.setIsExporting(c.exporting);
        model.setIsScanning(c.scanning);
        model.setStep(WizardStep::options);
        EXPECT_EQ(model.canExport(), c.open) << c.name;
        EXPECT_EQ(model.startExportHint(), c.hint) << c.name;
        EXPECT_EQ(model.startExportHintOpensFolderPicker(), c.hintOpensPicker) << c.name;
        // The same state gives no hint on another step, even in the rows that have one on the
        // options step.
        model.setStep(WizardStep::backup);
        EXPECT_FALSE(model.startExportHint()) << c.name;
    }
}

TEST(ExportGateTests, SelectedAmountsFollowTheKinds) {
    Harness h;
    auto& model = h.make();
    EXPECT_EQ(model.selectedCount(), 0);
    // The two amounts are 300 bytes of something other than videos and 700 bytes of videos.
    // Leaving out videos must therefore take the sum from 1000 to 300 and the count from 2 to 1.
    model.setScanResult(scanWith(300, 700));
    EXPECT_EQ(model.selectedBytes(), 1000);
    EXPECT_EQ(model.selectedCount(), 2);
    model.setKindIncluded(corvale::MediaKind::videos, false);
    EXPECT_EQ(model.selectedBytes(), 300);
    EXPECT_EQ(model.selectedCount(), 1);
}

namespace {

/// An export on the fake core that reports the given progress, waits at the gate, then returns or stops.
struct HeldExport {
    Gate gate;
    std::vector<corvale::ExportProgress> reports;
    corvale::ExportSummary summary;
    // When false, the core ignores a cancellation and returns its summary, as if the request had
    // come too late.
    bool pollCancellation = true;
    // The last three fields record what the core was given. They are written on the export's
    // thread, so read them only after the export has ended.
    std::optional<std::string> password;
    corvale::ExportOptions options;
    corvale::TranscriptStyle style;

    void install(FakeCore& core) {
        // The callback keeps a pointer to this object, which therefore has to stay alive and in
        // place until the export has left the callback.
        core.onExport = [this](const auto&, const auto&, const corvale::ExportOptions& usedOptions,
                               const corvale::TranscriptStyle& usedStyle,
                               const std::optional<std::string>& usedPassword, const auto& progress,
                               const std::function<bool()>& isCancelled) {
            options = usedOptions;
            style = usedStyle;
            password = usedPassword;
            // All reports go out before the gate, so a test that has seen the gate entered knows
            // that every one was sent.
            for (const auto& report : reports)
                progress(report);
            gate.pass();
            // Cancellation is polled only after the gate. A test that calls cancelExport before
            // opening it gets the same outcome on each run, whatever the thread timing.
            if (pollCancellation && isCancelled())
                throw corvale::CorvaleError::cancelled();
            return summary;
        };
    }
};

corvale::ExportProgress report(Phase phase, std::int64_t completed, std::int64_t total,
                               std::string name = "") {
    return corvale::ExportProgress{phase, std::move(name), completed, total};
}

} // namespace

TEST(ExportTests, RunsAndHandsOverProgressInOrder) {
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    model.setExportTranscripts(false);
    model.setKindIncluded(corvale::MediaKind::documents, false);
    HeldExport run;
    for (int i = 0; i <= 20; ++i)
        run.reports.push_back(report(Phase::copyingMedia, i, 20, "f" + std::to_string(i)));
    run.summary.copiedCount = 20;
    run.install(*h.core);
    std::vector<corvale::ExportProgress> seen;
    // Connected before the start because the first report, preparing 0 of 1, is set inside
    // startExport itself and would otherwise be missed.
    QObject::connect(&model, &ExportViewModel::progressChanged, [&] { seen.push_back(*model.progress()); });
    bool finished = false;
    model.startExport([&] { finished = true; });
    model.startExport(); // a second press starts nothing
    EXPECT_EQ(model.step(), WizardStep::exporting);
    EXPECT_TRUE(model.isExporting());
    EXPECT_EQ(model.exportStartedAt(), h.clock->wall);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], report(Phase::preparing, 0, 1));
    ASSERT_TRUE(run.gate.waitEntered());
    // 22 is the model's own preparing report plus the 21 from the core, 0 to 20. That is why
    // report i is found at seen[i + 1].
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 22; }));
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ(seen[i + 1].completed, i);
    run.gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(h.core->calls(h.core->exportCalls), 1);
    EXPECT_EQ(model.summary(), run.summary);
    EXPECT_EQ(model.step(), WizardStep::done);
    EXPECT_FALSE(model.isExporting());
    EXPECT_FALSE(run.options.exportTranscripts);
    EXPECT_EQ(run.options.includedKinds.count(corvale::MediaKind::documents), 0u);
    EXPECT_EQ(run.style.languageCode.empty(), false);
    EXPECT_FALSE(run.password);
    EXPECT_EQ(model.progress(), run.reports.back()); // the last report stays
}

TEST(ExportTests, CancelGivesTheMessageAndTheOptionsStep) {
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    HeldExport run;
    run.install(*h.core);
    bool finished = false;
    // A suggestion left from an earlier error must not remain beside the cancellation message.
    model.setRecoverySuggestion(QString("old"));
    model.startExport([&] { finished = true; });
    ASSERT_TRUE(run.gate.waitEntered());
    model.cancelExport();
    run.gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(model.errorMessage(), QString("The export was cancelled."));
    EXPECT_FALSE(model.recoverySuggestion());
    EXPECT_EQ(model.step(), WizardStep::options);
    EXPECT_FALSE(model.isExporting());
    EXPECT_FALSE(model.summary());
}

TEST(ExportTests, CancelAfterTheCoreReturnedKeepsTheSummary) {
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    HeldExport run;
    run.pollCancellation = false;
    run.summary.copiedCount = 3;
    run.install(*h.core);
    bool finished = false;
    model.startExport([&] { finished = true; });
    ASSERT_TRUE(run.gate.waitEntered());
    // The request is made while the core is still held, but the core never looks at it. A finished
    // export wins over a cancellation, so the files already copied are still reported.
    model.cancelExport();
    run.gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(model.step(), WizardStep::done);
    EXPECT_EQ(model.summary(), run.summary);
}

TEST(ExportTests, AFailureIsPresentedOnTheOptionsStep) {
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    // The return type has to be written out: a body that only throws would be deduced as void and
    // would not fit a callback that returns a summary.
    h.core->onExport = [](auto&&...) -> corvale::ExportSummary {
        throw corvale::CorvaleError::destinationNotWritable("/d");
    };
    h.run([&](auto done) { model.startExport(done); });
    EXPECT_EQ(model.errorMessage(),
              QString::fromStdString(corvale::CorvaleError::destinationNotWritable("/d").errorDescription()));
    EXPECT_EQ(model.step(), WizardStep::options);
}

TEST(ExportTests, ReportsQueuedForAViewModelThatIsGoneAreDropped) {
    Harness h;
    h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    HeldExport run;
    for (int i = 0; i < 50; ++i)
        run.reports.push_back(report(Phase::copyingMedia, i, 50));
    run.install(*h.core);
    bool finished = false;
    // The model is reached through the harness and not through a reference, since it is destroyed
    // below while the export is still held.
    h.model->startExport([&] { finished = true; });
    ASSERT_TRUE(run.gate.waitEntered()); // every report is posted; the events wait in the queue
    h.model.reset();
    run.gate.open();
    // Give the queued reports and the export's end time to arrive at nobody.
    int spins = 0;
    // The condition only counts how often it is asked, which lets the event loop turn about 50
    // times. The completion callback must stay uncalled as well, because its model is gone.
    waitUntil([&] { return ++spins > 50; });
    EXPECT_FALSE(finished);
}

TEST(ExportTests, RemainingTimeUsesTheMonotonicClock) {
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    HeldExport run;
    run.install(*h.core);
    model.startExport();
    ASSERT_TRUE(run.gate.waitEntered());
    const double start = h.clock->monotonic;
    struct Case {
        corvale::ExportProgress progress;
        double elapsed;
        std::optional<QString> text;
    };
    // Phases before copying give no estimate, nor does half a second of data or a count of zero,
    // which has no rate. 25 of 100 in 10 seconds leaves 75 at 2.5 a second, so 30 seconds. 10 of
    // 100 in 60 seconds leaves 90 at 6 seconds each, 540 seconds or 9 minutes; time counts from
    // the start of the export, not of the phase.
    const Case cases[] = {
        {report(Phase::preparing, 0, 1), 100, std::nullopt},
        {report(Phase::unlocking, 0, 1), 100, std::nullopt},
        {report(Phase::readingChats, 0, 1), 100, std::nullopt},
        {report(Phase::copyingMedia, 25, 100), 0.5, std::nullopt},
        {report(Phase::copyingMedia, 0, 100), 10, std::nullopt},
        {report(Phase::copyingMedia, 25, 100), 10, "About 30 seconds left"},
        {report(Phase::writingTranscripts, 10, 100), 60, "About 9 minutes left"},
    };
    for (const auto& c : cases) {
        model.setProgress(c.progress);
        h.clock->monotonic = start + c.elapsed;
        // The wall clock jumping (a time-zone or NTP change) does not matter.
        h.clock->wall.secondsSince1970 -= 3600;
        EXPECT_EQ(model.remainingDescription(), c.text);
    }
    // The export is brought to its end before the test returns, since the core's callback still
    // uses the local run.
    model.cancelExport();
    run.gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model.isExporting(); }));
}

TEST(DoneActionTests, FooterActions) {
    Harness h;
    auto& model = h.make();
    model.openArchive();
    model.revealDestination();
    EXPECT_TRUE(h.workspace->openedFiles.empty());
    EXPECT_TRUE(h.workspace->revealedFolders.empty());

    h.scanTo(h.folder("b"), scanWith(10));
    HeldExport run;
    run.summary.archiveIndexURL = h.dir.path() / "dest" / "index.html";
    run.install(*h.core);
    // Opened in advance, so the core does not stop at the gate. The model still stays on the
    // exporting step until waitUntil lets the result arrive.
    run.gate.open();
    bool finished = false;
    model.startExport([&] { finished = true; });
    model.goBackToBackup(); // not while exporting
    EXPECT_EQ(model.step(), WizardStep::exporting);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    model.openArchive();
    model.revealDestination();
    ASSERT_EQ(h.workspace->openedFiles.size(), 1u);
    EXPECT_EQ(h.workspace->openedFiles[0], *run.summary.archiveIndexURL);
    ASSERT_EQ(h.workspace->revealedFolders.size(), 1u);
    EXPECT_EQ(h.workspace->revealedFolders[0], *model.destinationURL());

    // Copies taken beforehand, to show that exportAnother clears the results and messages but
    // keeps the backup, its scan and the destination, so a second export needs no new scan.
    const auto destination = model.destinationURL();
    const auto scan = model.scanResult();
    model.setErrorMessage(QString("e"));
    model.exportAnother();
    EXPECT_EQ(model.step(), WizardStep::backup);
    EXPECT_FALSE(model.summary() || model.progress() || model.errorMessage() || model.recoverySuggestion());
    EXPECT_EQ(model.destinationURL(), destination);
    EXPECT_EQ(model.scanResult(), scan);
    EXPECT_TRUE(model.backupURL());

    model.setStep(WizardStep::options);
    model.goBackToBackup();
    EXPECT_EQ(model.step(), WizardStep::backup);
    EXPECT_EQ(model.scanResult(), scan);

    // Without an archive (transcripts off) there is nothing to open.
    model.setSummary(corvale::ExportSummary{});
    model.openArchive();
    // Still the one file opened earlier; the second call added nothing.
    EXPECT_EQ(h.workspace->openedFiles.size(), 1u);
}

// Outside macOS the settings links are never handed to the desktop (they once were, and an opener that does
// not know them starts a web browser).
TEST(DoneActionTests, FullDiskAccessSettingsGoThroughTheWorkspace) {
    Harness h;
    auto& model = h.make();
    model.openFullDiskAccessSettings();
    const std::size_t expected = builtForMacOS ? 2 : 0;
    int spins = 0;
    waitUntil([&] { return ++spins > 20; });
    EXPECT_EQ(h.workspace->links.size(), expected);
}

// When no program takes the Chat Archive or the folder, the error texts say so and name it; when one does,
// nothing is said.
TEST(DoneActionTests, NothingToOpenThemWithIsSaidAndNamed) {
    struct Case {
        const char* name;
        bool opens;
        bool archive;
        std::optional<QString> message;
        std::optional<QString> suggestion;
    };
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    const auto destination = *model.destinationURL();
    const auto index = destination / "index.html";
    const QString indexText = QString::fromStdString(index.string());
    const QString folderText = QString::fromStdString(destination.string());
    const Case cases[] = {
        {"archive, opened", true, true, std::nullopt, std::nullopt},
        {"folder, shown", true, false, std::nullopt, std::nullopt},
        {"archive, no program", false, true, "No program could open the Chat Archive “" + indexText + "”.",
         "Open that file in a web browser, or install a web browser and try again."},
        {"folder, no program", false, false, "No program could show the folder “" + folderText + "”.",
         "Open that folder in a file manager of your choice."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setErrorMessage(std::nullopt);
        model.setRecoverySuggestion(std::nullopt);
        corvale::ExportSummary summary;
        summary.archiveIndexURL = index;
        model.setSummary(summary);
        model.setStep(WizardStep::done);
        h.workspace->opensFiles = c.opens;
        const std::size_t asked = h.workspace->openedFiles.size() + h.workspace->revealedFolders.size();
        if (c.archive)
            model.openArchive();
        else
            model.revealDestination();
        EXPECT_EQ(h.workspace->openedFiles.size() + h.workspace->revealedFolders.size(), asked + 1);
        int spins = 0;
        waitUntil([&] { return model.errorMessage().has_value() || ++spins > 20; });
        EXPECT_EQ(model.errorMessage(), c.message);
        EXPECT_EQ(model.recoverySuggestion(), c.suggestion);
    }
}

TEST(ExportTests, AReportAfterTheEndChangesNothing) {
    Harness h;
    auto& model = h.make();
    h.scanTo(h.folder("b"), scanWith(10));
    std::function<void(const corvale::ExportProgress&)> kept;
    h.core->onExport = [&](const auto&, const auto&, const auto&, const auto&, const auto&,
                           const auto& progress, const auto&) {
        // A copy of the callback outlives the export call, so it can be used after the core has
        // returned.
        kept = progress;
        progress(report(Phase::finished, 1, 1));
        return corvale::ExportSummary{};
    };
    h.run([&](auto done) { model.startExport(done); });
    // The last report may arrive after the completion, so it is awaited first; otherwise the final
    // check could not tell it from the late one.
    ASSERT_TRUE(waitUntil([&] { return model.progress() == report(Phase::finished, 1, 1); }));
    // Sent from another thread, as the core's reports are. Joining makes sure that it was sent
    // before the event loop gets its turns.
    std::thread late([&] { kept(report(Phase::copyingMedia, 1, 2)); });
    late.join();
    int spins = 0;
    waitUntil([&] { return ++spins > 20; });
    EXPECT_EQ(model.step(), WizardStep::done);
    EXPECT_EQ(model.progress(), report(Phase::finished, 1, 1));
}
