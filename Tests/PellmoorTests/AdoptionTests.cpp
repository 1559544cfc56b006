/*
 * Checks a wizard model against a faked core, picker and password store: how it adopts a backup
 * folder, and how it lists backups and reselects the remembered one. A test registers folders with
 * knowBackup, replaces the core's callbacks where it needs to, then calls the model and compares
 * its state with the preferences file on disk. Where the moment between start and end matters, a
 * callback stops at a Gate: waitEntered proves that the work has begun, the test looks at or
 * changes the model, and open lets the work finish. Because such work ends later, its results are
 * read only after a waitUntil or a completion callback.
 */
#include <gtest/gtest.h>

#include "Export/ExportPreferences.hpp"
#include "Fakes.hpp"
#include "Model/CorvaleError.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

namespace {

// Loads the file anew at each call, so the expectations compare what was written to disk and not
// what the model holds in memory.
corvale::ExportPreferences savedPreferences(const Harness& h) {
    return corvale::ExportPreferences::load(h.preferencesFile());
}

// Builds a listing row from the info that knowBackup registered, so the folder must be registered
// first and h.infos not yet cleared. The size is left unset, which lets the listing test tell a
// row that has not been measured from one that has.
corvale::DiscoveredBackup discovered(const Harness& h, const std::filesystem::path& folder) {
    corvale::DiscoveredBackup backup;
    backup.info = const_cast<Harness&>(h).infos.at(folder);
    return backup;
}

} // namespace

// Gives the model a complete earlier state, adopts a second backup and looks twice: while its
// inspection is held, and after it has ended. This separates what is cleared at once, what is
// replaced at the end and what stays.
TEST(AdoptionTests, ClearsTheOldBackupsStateAndKeepsTheRest) {
    Harness h;
    auto& model = h.make();
    const auto old = h.folder("old");
    const auto fresh = h.folder("fresh");
    h.knowBackup(old, false);
    h.knowBackup(fresh, false);
    h.adopt(old);
    model.setDestination(h.desktop());
    // The free space is read in the background. Without this wait, the value kept in available
    // below could change before it is compared at the end.
    ASSERT_TRUE(waitUntil([&] { return !model.isReadingFreeSpace(); }));
    // From here the state is moved to values that can be told from cleared ones; a field left
    // empty here would pass the later checks even if the adoption never touched it.
    model.setErrorMessage(QString("e"));
    model.setRecoverySuggestion(QString("r"));
    model.setScanResult(scanWith(10));
    model.setSummary(corvale::ExportSummary{});
    model.setProgress(corvale::ExportProgress{});
    model.setBackupPassword("typed");
    model.setRememberBackupPassword(true);
    model.setHasStoredPassword(true);
    model.setKindIncluded(corvale::MediaKind::videos, false);
    model.setExportTranscripts(false);
    model.setStep(WizardStep::options);
    const auto available = model.availableBytes();

    Gate gate;
    // The init-capture copies the current handler before the assignment replaces it. Reading
    // h.core->onInspect inside the lambda instead would make it call itself without end.
    h.core->onInspect = [&, inspect = h.core->onInspect](const std::filesystem::path& folder) {
        gate.pass();
        return inspect(folder);
    };
    // Called directly and not through h.adopt, because the test has to go on while the inspection
    // stands at the gate.
    model.setBackup(fresh, std::nullopt);
    ASSERT_TRUE(gate.waitEntered());
    // Cleared at once; the identity stays until the inspection has ended.
    EXPECT_FALSE(model.errorMessage() || model.recoverySuggestion() || model.scanResult() ||
                 model.summary() || model.progress());
    EXPECT_TRUE(model.backupPassword().isEmpty());
    EXPECT_FALSE(model.rememberBackupPassword() || model.hasStoredPassword());
    EXPECT_EQ(model.backupURL(), fresh);
    EXPECT_TRUE(model.isInspecting());
    // backupURL already names the new folder while the info and the marked row still describe the
    // old one; the two agree again only when the inspection ends.
    EXPECT_EQ(model.backupInfo()->url, old);
    EXPECT_EQ(model.selectedBackupID(), old.string());
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model.isInspecting(); }));

    EXPECT_EQ(model.backupInfo()->url, fresh);
    EXPECT_EQ(model.selectedBackupID(), fresh.string());
    EXPECT_EQ(savedPreferences(h).lastBackupPath, fresh.string());
    EXPECT_EQ(savedPreferences(h).lastBackupBookmark, FakeBookmarks::bookmarkOf(fresh));
    // Never touched by an adoption.
    EXPECT_EQ(model.step(), WizardStep::options);
    EXPECT_EQ(model.destinationURL(), std::filesystem::canonical(h.desktop()));
    EXPECT_EQ(model.availableBytes(), available);
    EXPECT_EQ(model.includedKinds().count(corvale::MediaKind::videos), 0u);
    EXPECT_FALSE(model.exportTranscripts());
    // No password lookup for an unencrypted backup.
    EXPECT_TRUE(h.passwords->log.empty());
}

// The password card's state follows from what the store returns: "pw" counts as stored, while an
// empty entry is treated like no entry at all. The account looked up is the identifier given to
// knowBackup.
TEST(AdoptionTests, EncryptedBackupLoadsItsStoredPassword) {
    struct Case {
        std::optional<QByteArray> stored;
        bool hasStored;
    };
    const Case cases[] = {{QByteArray("pw"), true}, {QByteArray(""), false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        Harness h;
        auto& model = h.make();
        const auto folder = h.folder("enc");
        h.knowBackup(folder, true, "UDID-1");
        if (c.stored)
            h.passwords->items["UDID-1"] = *c.stored;
        h.adopt(folder);
        // One lookup is expected in all three cases, including the one where the store has nothing
        // for this account.
        ASSERT_EQ(h.passwords->log.size(), 1u);
        EXPECT_EQ(h.passwords->log[0].account, "UDID-1");
        EXPECT_EQ(model.hasStoredPassword(), c.hasStored);
        EXPECT_EQ(model.rememberBackupPassword(), c.hasStored);
        // The backup is encrypted and no password was typed, so only a stored one can allow the
        // next step.
        EXPECT_EQ(model.canContinueFromBackup(), c.hasStored);
        if (c.hasStored) {
            EXPECT_EQ(model.currentPassword(), QString("pw"));
        }
    }
}

TEST(AdoptionTests, FailedInspection) {
    Harness h;
    auto& model = h.make();
    const auto listedFolder = h.folder("listed");
    h.knowBackup(listedFolder, true);
    // Must come before h.infos.clear(), since discovered reads the info from there.
    auto listed = discovered(h, listedFolder);
    h.infos.clear(); // every inspection now fails

    // A listed backup keeps its known info (so its password card still shows) and its row.
    h.run([&](auto done) { model.selectDiscovered(listed, done); });
    EXPECT_EQ(model.backupInfo(), listed.info);
    EXPECT_EQ(model.selectedBackupID(), listedFolder.string());
    EXPECT_EQ(
        model.errorMessage(),
        QString::fromStdString(corvale::CorvaleError::notABackup(listedFolder.string()).errorDescription()));
    EXPECT_FALSE(model.isInspecting());
    EXPECT_FALSE(std::filesystem::exists(h.preferencesFile())); // not remembered
    EXPECT_TRUE(h.passwords->log.empty());

    // A dropped folder has no known info: nothing shows as chosen, though the folder is adopted.
    const auto dropped = h.folder("dropped");
    // The listed backup's info is still held from the step above, so this also shows that a failed
    // adoption doesn't leave the previous backup's identity beside the new folder.
    h.adopt(dropped);
    EXPECT_FALSE(model.backupInfo());
    EXPECT_FALSE(model.selectedBackupID());
    EXPECT_EQ(model.backupURL(), dropped);
}

// Two failures in a row, of different exception types. The first is a CorvaleError, which brings
// its own description and perhaps a suggestion; the second is a plain std::runtime_error, of which
// only the what() text can be shown.
TEST(AdoptionTests, PresentReplacesAnEarlierSuggestion) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("f");
    model.setRecoverySuggestion(QString("old"));
    h.core->onInspect = [](const auto&) -> corvale::BackupInfo {
        throw corvale::CorvaleError::ioFailure("disk");
    };
    h.adopt(folder);
    EXPECT_EQ(model.errorMessage(),
              QString::fromStdString(corvale::CorvaleError::ioFailure("disk").errorDescription()));
    EXPECT_EQ(model.recoverySuggestion().has_value(),
              corvale::CorvaleError::ioFailure("disk").recoverySuggestion().has_value());
    // The check above compares only whether a suggestion exists, so this one rules out that the
    // existing text is the one set before the failure.
    EXPECT_NE(model.recoverySuggestion(), QString("old"));
    h.core->onInspect = [](const auto&) -> corvale::BackupInfo { throw std::runtime_error("plain failure"); };
    h.adopt(folder);
    EXPECT_EQ(model.errorMessage(), QString("plain failure"));
    EXPECT_FALSE(model.recoverySuggestion());
}

TEST(AdoptionTests, PathsAreCanonical) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("device");
    // Has to exist on disk, because the messy path below goes through "other/.." and a missing
    // directory there cannot be resolved.
    h.folder("other");
    h.knowBackup(folder, true);
    // Spells <dir>/device as <dir>/other/.././device/ with a trailing separator. The model, the
    // preferences and the password account must all end up with the short form, or one folder
    // would count as several.
    const std::filesystem::path messy = h.dir.path() / "other" / ".." / "." / "device" / "";
    h.adopt(messy);
    EXPECT_EQ(model.backupURL(), folder);
    EXPECT_EQ(model.backupInfo()->url, folder);
    EXPECT_EQ(savedPreferences(h).lastBackupPath, folder.string());
    ASSERT_EQ(h.passwords->log.size(), 1u);
    // No identifier was given to knowBackup here, so the account is the folder's path, and it has
    // to be the canonical one for a password to be found again however the folder was reached.
    EXPECT_EQ(h.passwords->log[0].account, QString::fromStdString(folder.string()));
}

// Two inspections overlap and the earlier one ends last. Its result must be dropped, yet its
// completion callback must still run.
TEST(AdoptionTests, TheFolderChosenLastWins) {
    Harness h;
    auto& model = h.make();
    const auto slow = h.folder("slow");
    const auto quick = h.folder("quick");
    h.knowBackup(slow, true, "SLOW");
    h.knowBackup(quick, false);
    // Gives the slow backup something to leak: if its late result were applied, hasStoredPassword
    // would turn true and the store's log would gain an entry.
    h.passwords->items["SLOW"] = "pw";
    Gate gate;
    h.core->onInspect = [&, inspect = h.core->onInspect](const std::filesystem::path& folder) {
        // Only the slow folder waits, so the quick one can be adopted from start to end while the
        // first inspection is held.
        if (folder == slow)
            gate.pass();
        return inspect(folder);
    };
    bool slowDone = false;
    model.setBackup(slow, std::nullopt, [&] { slowDone = true; });
    ASSERT_TRUE(gate.waitEntered());
    h.adopt(quick);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return slowDone; }));
    EXPECT_EQ(model.backupURL(), quick);
    EXPECT_EQ(model.backupInfo()->url, quick);
    EXPECT_EQ(model.selectedBackupID(), quick.string());
    EXPECT_FALSE(model.hasStoredPassword());
    EXPECT_FALSE(model.isInspecting());
    EXPECT_EQ(savedPreferences(h).lastBackupPath, quick.string());
    EXPECT_TRUE(h.passwords->log.empty()); // the stale result never read the store
}

// Adoption is tried in both ways, with a folder given directly and through the picker, while a
// scan is held at the gate, and then once more with the exporting flag set.
TEST(AdoptionTests, RefusedWhileAScanOrAnExportRuns) {
    Harness h;
    auto& model = h.make();
    const auto first = h.folder("first");
    const auto second = h.folder("second");
    h.knowBackup(first, false);
    h.knowBackup(second, false);
    h.adopt(first);
    Gate gate;
    h.core->onScan = [&](const auto&, const auto&, const auto&) {
        gate.pass();
        return scanWith(1);
    };
    model.continueToOptions();
    ASSERT_TRUE(gate.waitEntered());
    EXPECT_FALSE(model.canAdoptBackup());
    h.adopt(second);
    // An answer is queued so that the picker would deliver the second folder if it were opened;
    // the empty request list shows that the refusal comes before the user is asked.
    h.pickers->answers.push_back(second);
    h.run([&](auto done) { model.chooseBackup(done); });
    EXPECT_TRUE(h.pickers->requests.empty());
    EXPECT_EQ(model.backupURL(), first);
    gate.open();
    // Waits for the free space as well as for the step, so that no work of the scan is still
    // running when the second half begins.
    ASSERT_TRUE(
        waitUntil([&] { return model.step() == WizardStep::options && !model.isReadingFreeSpace(); }));

    // Sets the flag alone, without starting an export, so the refusal that follows can only come
    // from this state.
    model.setIsExporting(true);
    h.adopt(second);
    EXPECT_EQ(model.backupURL(), first);
}

TEST(AdoptionTests, ChooseBackupAsksWithThePickersTexts) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("picked");
    h.knowBackup(folder, false);
    h.run([&](auto done) { model.chooseBackup(done); }); // cancelled: nothing changes
    EXPECT_FALSE(model.backupURL());
    h.pickers->answers.push_back(folder);
    h.run([&](auto done) { model.chooseBackup(done); });
    EXPECT_EQ(model.backupURL(), folder);
    ASSERT_EQ(h.pickers->requests.size(), 2u);
    // Index 0 is the cancelled request; this is the one that was answered.
    const auto& request = h.pickers->requests[1];
    EXPECT_EQ(request.title, "Choose a backup folder");
    EXPECT_EQ(request.message, "Choose the device folder from a Finder backup, or a copy of that folder.");
    EXPECT_EQ(request.prompt, "Choose");
    EXPECT_EQ(request.startFolder, h.paths->root);
    EXPECT_FALSE(request.canCreateFolders);
}

// MARK: - Listing

TEST(LibraryTests, ListsThenSizesThenReselectsTheRememberedBackup) {
    // Follows one refresh through its order: rows first, then sizes, then the remembered
    // selection. Holding the size of a makes the state between the first two steps visible.
    Harness h;
    const auto a = h.folder("root/a");
    const auto b = h.folder("root/b");
    h.knowBackup(a, false);
    h.knowBackup(b, false);
    // Written before h.make(), so the remembered path is on disk by the time the model exists.
    corvale::ExportPreferences{b.string()}.save(h.preferencesFile());
    auto& model = h.make();
    h.core->onDiagnose = [&](const auto&) {
        return corvale::BackupLibrarySnapshot{corvale::BackupAccess::readable,
                                              {discovered(h, a), discovered(h, b)}};
    };
    Gate sizes;
    h.core->onFolderByteCount = [&](const std::filesystem::path& folder) {
        if (folder == a)
            sizes.pass();
        return std::int64_t(folder == a ? 100 : 200);
    };
    bool finished = false;
    model.refreshLibrary([&] { finished = true; });
    ASSERT_TRUE(sizes.waitEntered());
    ASSERT_TRUE(waitUntil([&] { return model.library().backups.size() == 2; }));
    EXPECT_TRUE(model.isRefreshingLibrary());
    EXPECT_FALSE(model.library().backups[0].byteCount); // shown before the sizes
    EXPECT_FALSE(model.selectedBackupID());
    sizes.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The sizes differ, 100 for a and 200 for b, so a size given to the wrong row would show.
    EXPECT_EQ(model.library().backups[0].byteCount, 100);
    EXPECT_EQ(model.library().backups[1].byteCount, 200);
    EXPECT_EQ(model.selectedBackupID(), b.string());
    EXPECT_EQ(model.backupInfo()->url, b);
    EXPECT_FALSE(model.isRefreshingLibrary());
}

TEST(LibraryTests, EmptyListingSkipsSizesAndSelection) {
    Harness h;
    auto& model = h.make();
    int measured = 0;
    // Counts its calls, so that 0 afterwards means no folder was measured.
    h.core->onFolderByteCount = [&](const auto&) { return std::int64_t(++measured); };
    h.run([&](auto done) { model.refreshLibrary(done); });
    EXPECT_EQ(measured, 0);
    EXPECT_FALSE(model.selectedBackupID());
    EXPECT_FALSE(model.isRefreshingLibrary());
    EXPECT_EQ(h.core->calls(h.core->diagnoseCalls), 1);
}

TEST(LibraryTests, RefusedWhileUnlocking) {
    Harness h;
    auto& model = h.make();
    model.setIsUnlocking(true);
    h.run([&](auto done) { model.refreshLibrary(done); });
    EXPECT_EQ(h.core->calls(h.core->diagnoseCalls), 0);
    EXPECT_FALSE(model.isRefreshingLibrary());
}

TEST(LibraryTests, OverlappingListingsEndWithTheNewest) {
    Harness h;
    const auto a = h.folder("root/a");
    const auto b = h.folder("root/b");
    h.knowBackup(a, false);
    h.knowBackup(b, false);
    auto& model = h.make();
    Gate older;
    int listings = 0;
    // The first call waits at the gate and reports a, later ones report b. The second refresh
    // starts only after waitEntered, so which call counts as the first is settled.
    h.core->onDiagnose = [&](const auto&) {
        if (++listings == 1) {
            older.pass();
            return corvale::BackupLibrarySnapshot{corvale::BackupAccess::readable, {discovered(h, a)}};
        }
        return corvale::BackupLibrarySnapshot{corvale::BackupAccess::readable, {discovered(h, b)}};
    };
    h.core->onFolderByteCount = [](const auto&) { return std::int64_t{7}; };
    bool firstDone = false, secondDone = false;
    model.refreshLibrary([&] { firstDone = true; });
    ASSERT_TRUE(older.waitEntered());
    model.refreshLibrary([&] { secondDone = true; });
    ASSERT_TRUE(waitUntil([&] { return secondDone; }));
    // The newer listing is done, but the flag covers all listings under way and falls only when
    // the last of them has ended.
    EXPECT_TRUE(model.isRefreshingLibrary()); // the older one still runs
    older.open();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(model.isRefreshingLibrary());
    // The listing with a arrived last and was still dropped: order of starting decides, not order
    // of ending.
    ASSERT_EQ(model.library().backups.size(), 1u);
    EXPECT_EQ(model.library().backups[0].info.url, b);
    EXPECT_EQ(model.library().backups[0].byteCount, 7);
}

// The start-up listing is held while it measures sizes, and meanwhile the user picks another
// folder. When it goes on, it finds a backup already chosen and must not reselect the remembered
// one.
TEST(LibraryTests, StartUpNeverAdoptsOverTheUsersChoice) {
    Harness h;
    const auto remembered = h.folder("root/remembered");
    const auto chosen = h.folder("chosen");
    h.knowBackup(remembered, false);
    h.knowBackup(chosen, false);
    corvale::ExportPreferences{remembered.string()}.save(h.preferencesFile());
    auto& model = h.make();
    h.core->onDiagnose = [&](const auto&) {
        return corvale::BackupLibrarySnapshot{corvale::BackupAccess::readable, {discovered(h, remembered)}};
    };
    Gate sizes;
    h.core->onFolderByteCount = [&](const auto&) {
        sizes.pass();
        return std::int64_t{1};
    };
    bool started = false;
    model.startUp([&] { started = true; });
    ASSERT_TRUE(sizes.waitEntered());
    h.adopt(chosen);
    // An adoption clears the typed password, so the text surviving below proves that none took
    // place after this point.
    model.setBackupPassword("typed");
    sizes.open();
    ASSERT_TRUE(waitUntil([&] { return started; }));
    EXPECT_EQ(model.backupURL(), chosen);
    EXPECT_EQ(model.backupPassword(), "typed");
    EXPECT_EQ(model.selectedBackupID(), chosen.string());
    // The one inspection is that of the chosen folder; the remembered one was not even looked
    // into.
    EXPECT_EQ(h.core->calls(h.core->inspectCalls), 1);
}

TEST(LibraryTests, ListedPathsAreCanonicalSoTheAdoptedRowIsMarked) {
    Harness h;
    const auto real = h.folder("real/device");
    std::filesystem::create_directory_symlink(h.dir.path() / "real", h.dir.path() / "linked");
    const auto viaLink = h.dir.path() / "linked" / "device";
    h.knowBackup(real, false);
    auto& model = h.make();
    h.core->onDiagnose = [&](const auto&) {
        // Built by hand and not with discovered, whose info would already hold the canonical path,
        // while this row has to arrive with the path through the symlink.
        corvale::DiscoveredBackup backup;
        backup.info.url = viaLink;
        return corvale::BackupLibrarySnapshot{corvale::BackupAccess::readable, {backup}};
    };
    h.run([&](auto done) { model.refreshLibrary(done); });
    ASSERT_EQ(model.library().backups.size(), 1u);
    EXPECT_EQ(model.library().backups[0].info.url, real);
    h.adopt(viaLink);
    // Both sides come from viaLink, one by listing and one by adoption. The row is marked only if
    // both resolve it to the same path.
    EXPECT_EQ(model.selectedBackupID(), model.library().backups[0].id());
}

// A folder whose name is not UTF-8 (an old disk's "caf\xE9") reaches the core with its own bytes, as the
// backup and as the destination, and the export is handed exactly those. The preferences file holds text
// only: it leaves such a path out and still keeps the other location.
TEST(AdoptionTests, NamesThatAreNotUtf8KeepTheirBytes) {
    Harness h;
    auto& model = h.make();
    // The byte E9 opens a three-byte sequence in UTF-8, and here nothing follows it, so the name
    // cannot be decoded as text.
    const auto backup = h.folder("caf\xE9");
    h.knowBackup(backup, false);
    h.adopt(backup);
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(model.backupURL(), backup);
    ASSERT_TRUE(model.backupInfo());
    EXPECT_EQ(model.selectedBackupID(), backup.string());

    const auto plain = h.folder("Exports");
    h.run([&](auto done) { model.setDestination(plain, done); });
    // This save happens while the backup with the undecodable name is adopted: the destination is
    // written and the backup path is simply absent, so one unsavable path does not cost the other.
    EXPECT_EQ(savedPreferences(h).lastDestinationPath, plain.string());
    EXPECT_FALSE(savedPreferences(h).lastBackupPath);

    const auto destination = h.folder("Exporta\xE7\xE3o");
    std::filesystem::path measured;
    h.core->onFreeSpace = [&](const std::filesystem::path& at) {
        measured = at;
        // The braces make the shifted value 64 bits wide; a plain int could not hold 2 to the
        // power of 40, which is 1,099,511,627,776 bytes.
        return std::int64_t{1} << 40;
    };
    h.run([&](auto done) { model.setDestination(destination, done); });
    EXPECT_EQ(model.destinationURL(), destination);
    EXPECT_EQ(measured, destination);

    h.core->onScan = [](const auto&, const auto&, const auto&) { return scanWith(10); };
    h.run([&](auto done) { model.continueToOptions(done); });
    std::filesystem::path exportedFrom, exportedTo;
    // Records the two paths as the core receives them, so a conversion to text and back on the way
    // to the export would show as changed bytes.
    h.core->onExport = [&](const auto& from, const auto& to, const auto&, const auto&, const auto&,
                           const auto&, const auto&) {
        exportedFrom = from;
        exportedTo = to;
        return corvale::ExportSummary{};
    };
    h.run([&](auto done) { model.startExport(done); });
    EXPECT_EQ(exportedFrom, backup);
    EXPECT_EQ(exportedTo, destination);
}

// The remembered path is text; a listed folder whose name is not UTF-8 only looks like it once repaired
// ("caf\xE9" shows as "caf\uFFFD", as an older version of this program once saved it), so it is not the
// remembered backup: the folder truly named so is.
TEST(LibraryTests, ANameThatIsNotUtf8IsNotTheRememberedOneThatLooksLikeIt) {
    Harness h;
    const auto latin1 = h.folder("root/caf\xE9");
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, so this name is valid text
    // and equals what the other one looks like once repaired.
    const auto named = h.folder("root/caf\xEF\xBF\xBD");
    h.knowBackup(latin1, false);
    h.knowBackup(named, false);
    corvale::ExportPreferences{named.string()}.save(h.preferencesFile());
    auto& model = h.make();
    // The folder that only looks right is listed first, so a search that compared repaired text
    // and took the first match would choose it and fail the test.
    h.core->onDiagnose = [&](const auto&) {
        return corvale::BackupLibrarySnapshot{corvale::BackupAccess::readable,
                                              {discovered(h, latin1), discovered(h, named)}};
    };
    h.run([&](auto done) { model.refreshLibrary(done); });
    EXPECT_EQ(model.selectedBackupID(), named.string());
    ASSERT_TRUE(model.backupInfo());
    EXPECT_EQ(model.backupInfo()->url, named);
}
