/*
 * Checks which backup and destination the view model settles on when it restores remembered
 * locations, and how it handles free-space readings that arrive late or hang. Tests of restoring
 * write the preferences file before `make()`, then drive the asynchronous call through
 * `Harness::run`. Results are read from the model, from the saved preferences and from the fakes'
 * call counts. Where a state in the middle of a reading matters, a `Gate` holds the worker and the
 * test calls the model directly, since `run` would wait for a `done` that can't come yet.
 */
#include <gtest/gtest.h>

#include <QThreadPool>

#include "Export/ExportPreferences.hpp"
#include "Fakes.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

namespace {

// Loads the file afresh on each call, so expectations see what was written to disk and not what
// the model holds in memory.
corvale::ExportPreferences saved(const Harness& h) {
    return corvale::ExportPreferences::load(h.preferencesFile());
}

} // namespace

// MARK: - Restoring the remembered backup

TEST(RestoreTests, BookmarkOfAFolderThatIsGoneAdoptsNothingEvenWithAPath) {
    Harness h;
    const auto existing = h.folder("existing");
    h.knowBackup(existing, false);
    const std::filesystem::path gone = h.dir.path() / "gone";
    // The bookmark resolves, but to a folder that was never created, while the remembered path
    // names one that exists and could be inspected. Falling back to the path would therefore show
    // up as an adopted backup.
    h.bookmarks->resolvable[{1}] = gone;
    corvale::ExportPreferences preferences{existing.string()};
    preferences.lastBackupBookmark = std::vector<std::uint8_t>{1};
    preferences.save(h.preferencesFile());
    auto& model = h.make();
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    EXPECT_FALSE(model.backupURL());
    EXPECT_EQ(h.core->calls(h.core->inspectCalls), 0);
    // Access to the resolved folder was started before anything looked at it, and is kept.
    ASSERT_FALSE(h.bookmarks->started.empty());
    EXPECT_EQ(h.bookmarks->started[0], gone);
    EXPECT_TRUE(h.bookmarks->stopped.empty());
    // The destination is settled all the same.
    EXPECT_EQ(model.destinationURL(), std::filesystem::canonical(h.desktop()));
}

TEST(RestoreTests, BranchesOfTheRememberedBackup) {
    struct Case {
        const char* name;
        bool bookmark;         // a bookmark is remembered
        bool bookmarkResolves; // ... and resolves to the folder
        bool pathExists;       // the remembered path names an existing folder
        bool adopted;
    };
    // The path counts only when no bookmark resolves: the second row falls back to it, and the
    // last has neither a bookmark nor a folder.
    const Case cases[] = {
        {"bookmark resolves", true, true, true, true},
        {"bookmark does not resolve, path exists", true, false, true, true},
        {"only a path that exists", false, false, true, true},
        {"only a path that is gone", false, false, false, false},
    };
    for (const auto& c : cases) {
        Harness h;
        const auto folder = h.dir.path() / "device";
        if (c.pathExists)
            std::filesystem::create_directories(folder);
        // Known even where the folder is missing, so the last case can't pass merely because
        // inspection threw.
        h.knowBackup(folder, false);
        corvale::ExportPreferences preferences{folder.string()};
        if (c.bookmark) {
            preferences.lastBackupBookmark = std::vector<std::uint8_t>{9};
            if (c.bookmarkResolves)
                h.bookmarks->resolvable[{9}] = folder;
        }
        preferences.save(h.preferencesFile());
        auto& model = h.make();
        h.run([&](auto done) { model.restoreRememberedLocations(done); });
        EXPECT_EQ(model.backupURL().has_value(), c.adopted) << c.name;
        if (c.adopted) {
            EXPECT_EQ(model.backupInfo()->url, folder) << c.name;
        }
        EXPECT_TRUE(model.destinationURL()) << c.name;
    }
}

TEST(RestoreTests, NothingIsRestoredOverAnAdoptedBackup) {
    Harness h;
    const auto remembered = h.folder("remembered");
    const auto chosen = h.folder("chosen");
    h.knowBackup(remembered, false);
    h.knowBackup(chosen, false);
    corvale::ExportPreferences{remembered.string()}.save(h.preferencesFile());
    auto& model = h.make();
    h.adopt(chosen);
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    EXPECT_EQ(model.backupURL(), chosen);
    // The one inspection belongs to `adopt(chosen)`; restoring must not even look at the
    // remembered folder.
    EXPECT_EQ(h.core->calls(h.core->inspectCalls), 1);
}

// MARK: - Destination

TEST(DestinationTests, NothingRememberedGivesTheDesktopRemembered) {
    Harness h;
    auto& model = h.make();
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    const auto desktop = std::filesystem::canonical(h.desktop());
    EXPECT_EQ(model.destinationURL(), desktop);
    EXPECT_EQ(saved(h).lastDestinationPath, desktop.string());
    // The fallback is stored as both path and bookmark, as a chosen folder would be.
    EXPECT_EQ(saved(h).lastDestinationBookmark, FakeBookmarks::bookmarkOf(desktop));
    EXPECT_EQ(model.availableBytes(), std::int64_t{1} << 40);
    EXPECT_EQ(h.core->calls(h.core->freeSpaceCalls), 1);
}

TEST(DestinationTests, RememberedFolderIsUsed) {
    Harness h;
    const auto remembered = h.folder("exports");
    corvale::ExportPreferences preferences;
    preferences.lastDestinationPath = remembered.string();
    preferences.save(h.preferencesFile());
    auto& model = h.make();
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    EXPECT_EQ(model.destinationURL(), remembered);
}

TEST(DestinationTests, FallbackForAMissingRememberedFolderIsNotRemembered) {
    Harness h;
    // Neither this folder nor its parent is created, like a drive that is not connected.
    const std::string unplugged = (h.dir.path() / "unplugged" / "exports").string();
    corvale::ExportPreferences preferences;
    preferences.lastDestinationPath = unplugged;
    preferences.save(h.preferencesFile());
    auto& model = h.make();
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    EXPECT_EQ(model.destinationURL(), std::filesystem::canonical(h.desktop()));
    // The Desktop serves for now, but the file keeps the old path, so the folder can be used again
    // once it is back.
    EXPECT_EQ(saved(h).lastDestinationPath, unplugged);
}

TEST(DestinationTests, AnExistingDestinationStaysWithoutReadingOrWriting) {
    Harness h;
    auto& model = h.make();
    const auto chosen = h.folder("chosen");
    h.run([&](auto done) { model.setDestination(chosen, done); });
    const auto before = saved(h);
    // With the file gone, any write during the restore would create it again, which the check
    // below would notice. `before` has to be loaded ahead of this.
    std::filesystem::remove(h.preferencesFile());
    const int readings = h.core->calls(h.core->freeSpaceCalls);
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    EXPECT_EQ(model.destinationURL(), chosen);
    EXPECT_EQ(h.core->calls(h.core->freeSpaceCalls), readings);
    EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
    EXPECT_EQ(before.lastDestinationPath, chosen.string());
}

TEST(DestinationTests, NoDefaultLeavesAVanishedDestinationInPlace) {
    Harness h;
    auto& model = h.make();
    const auto chosen = h.folder("chosen");
    h.run([&](auto done) { model.setDestination(chosen, done); });
    std::filesystem::remove(chosen);
    // Removes the Desktop along with the home folder, so there is no default to fall back to once
    // the chosen folder has vanished.
    std::filesystem::remove_all(h.home());
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    EXPECT_EQ(model.destinationURL(), chosen);
    EXPECT_FALSE(model.isReadingFreeSpace());
}

TEST(DestinationTests, ChoosingClearsTheSummaryAndReadsTheFreeSpace) {
    Harness h;
    auto& model = h.make();
    const auto chosen = h.folder("chosen");
    // Set beforehand so that clearing it can be observed.
    model.setSummary(corvale::ExportSummary{});
    h.core->onFreeSpace = [](const auto&) { return std::int64_t{4242}; };
    h.pickers->answers.push_back(chosen);
    h.run([&](auto done) { model.chooseDestination(done); });
    EXPECT_EQ(model.destinationURL(), chosen);
    EXPECT_FALSE(model.summary());
    EXPECT_EQ(model.availableBytes(), 4242);
    const auto& request = h.pickers->requests.at(0);
    EXPECT_EQ(request.title, "Choose where to save");
    // No destination is set yet, so the picker starts at the Desktop; the second request further
    // down starts at the folder chosen here.
    EXPECT_EQ(request.startFolder, h.home() / "Desktop");
    EXPECT_TRUE(request.canCreateFolders);

    // Unreadable free space leaves the reading empty.
    h.core->onFreeSpace = [](const auto&) -> std::int64_t { throw std::runtime_error("statvfs"); };
    const auto other = h.folder("other");
    h.pickers->answers.push_back(other);
    h.run([&](auto done) { model.chooseDestination(done); });
    EXPECT_FALSE(model.availableBytes());
    EXPECT_EQ(h.pickers->requests.at(1).startFolder, chosen);
}

TEST(DestinationTests, WithoutABookmarkOnlyThePathIsSaved) {
    Harness h;
    auto& model = h.make();
    h.run([&](auto done) { model.setDestination(h.folder("first"), done); });
    EXPECT_TRUE(saved(h).lastDestinationBookmark);
    h.bookmarks->makesBookmarks = false;
    const auto second = h.folder("second");
    h.run([&](auto done) { model.setDestination(second, done); });
    EXPECT_EQ(saved(h).lastDestinationPath, second.string());
    // The bookmark of `first` has to go as well; kept, it would point to a different folder than
    // the saved path.
    EXPECT_FALSE(saved(h).lastDestinationBookmark);
}

TEST(DestinationTests, LateFreeSpaceReadingsAreDropped) {
    Harness h;
    auto& model = h.make();
    const auto slow = h.folder("slow");
    const auto quick = h.folder("quick");
    Gate gate;
    // Only the reading of `slow` blocks, so the later one for `quick` can overtake it. The values
    // 1 and 2 tell which reading reached the model.
    h.core->onFreeSpace = [&](const std::filesystem::path& folder) {
        if (folder == slow) {
            gate.pass();
            return std::int64_t{1};
        }
        return std::int64_t{2};
    };
    bool slowDone = false;
    model.setDestination(slow, [&] { slowDone = true; });
    ASSERT_TRUE(gate.waitEntered());
    EXPECT_TRUE(model.isReadingFreeSpace());
    h.run([&](auto done) { model.setDestination(quick, done); });
    EXPECT_EQ(model.availableBytes(), 2);
    EXPECT_FALSE(model.isReadingFreeSpace());
    gate.open();
    // The overtaken call still reports completion, though its reading of 1 must not replace the 2.
    ASSERT_TRUE(waitUntil([&] { return slowDone; }));
    EXPECT_EQ(model.destinationURL(), quick);
    EXPECT_EQ(model.availableBytes(), 2);
}

// A dead network drive holds each free-space reading in its system call for as long as the mount hangs.
// However many hang, adopting and scanning a backup still finish, and the footer says what Start Export
// waits for.
TEST(DestinationTests, HungReadingsNeverStarveTheOtherWork) {
    Harness h;
    auto& model = h.make();
    Gate hung;
    h.core->onFreeSpace = [&](const auto&) {
        hung.pass();
        return std::int64_t{1} << 40;
    };
    // One more than the shared pool has threads: with 8 threads, 9 readings must all arrive. If
    // they occupied that pool, the ninth could not start and `waitEntered` would time out.
    const int count = QThreadPool::globalInstance()->maxThreadCount() + 1;
    for (int i = 0; i < count; ++i)
        model.setDestination(h.folder("dead-" + std::to_string(i)));
    ASSERT_TRUE(hung.waitEntered(count));

    const auto backup = h.folder("b");
    h.knowBackup(backup, false);
    // The return value matters here: false would mean the inspection found no thread to run on
    // while the readings hang.
    EXPECT_TRUE(h.run([&](auto done) { model.setBackup(backup, std::nullopt, done); }));
    ASSERT_TRUE(model.backupInfo());
    h.core->onScan = [](const auto&, const auto&, const auto&) { return scanWith(10); };
    model.continueToOptions();
    EXPECT_TRUE(waitUntil([&] { return model.step() == WizardStep::options; }));
    // The options step is reached with the reading still pending, so the export stays blocked for
    // that reason alone, and the hint names it without offering the folder picker.
    EXPECT_TRUE(model.isReadingFreeSpace());
    EXPECT_FALSE(model.canExport());
    EXPECT_EQ(model.startExportHint(), QString("Checking the free space of the destination…"));
    EXPECT_FALSE(model.startExportHintOpensFolderPicker());

    // One permit beyond the workers that arrived, so a further reading would not block either.
    hung.open(count + 1);
    EXPECT_TRUE(waitUntil([&] { return !model.isReadingFreeSpace(); }));
    EXPECT_TRUE(model.canExport());
    EXPECT_FALSE(model.startExportHint());
}

TEST(DestinationTests, SettlingOverAPendingReadingStillEndsWithOne) {
    Harness h;
    auto& model = h.make();
    const auto chosen = h.folder("chosen");
    Gate gate;
    std::atomic<int> readings = 0;
    // Only the first reading waits at the gate; any later one passes straight through. The counter
    // is atomic because the handler runs on workers.
    h.core->onFreeSpace = [&](const auto&) {
        if (++readings == 1)
            gate.pass();
        return std::int64_t{77};
    };
    bool chosenDone = false;
    model.setDestination(chosen, [&] { chosenDone = true; });
    ASSERT_TRUE(gate.waitEntered());
    // Restores while the first reading is still held, with the chosen folder already in place as
    // the destination.
    h.run([&](auto done) { model.restoreRememberedLocations(done); });
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return chosenDone; }));
    EXPECT_EQ(model.destinationURL(), chosen);
    // Whichever reading is kept, the model must end with a value and no reading pending; dropping
    // the first without another to replace it would leave this empty.
    EXPECT_EQ(model.availableBytes(), 77);
    EXPECT_FALSE(model.isReadingFreeSpace());
}
