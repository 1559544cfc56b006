/*
 * Runs BackupLibrary against folder trees built in temporary directories and checks three results:
 * how a root is classed as readable, missing or denied, which backups are found and in what order,
 * and how many bytes a folder holds. Tests write their folders first, then call diagnose, access
 * or folderByteCount and compare whole snapshots, so a wrong access value and a wrong list both
 * show. Refusals come either from failingLister, which stands in for the real listing and works
 * for every user, or from real permission bits, in tests that skip themselves for root. The
 * remaining tests pin down the helpers for error codes, access texts and equality.
 */
#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Backup/BackupInspector.hpp"
#include "Backup/BackupLibrary.hpp"
#include "Support/FileSystem.hpp"
#include "Model/CorvaleError.hpp"
#include "BackupFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// Only the device name and the date vary; the model, the system version and the rest of
// PlainBackup stay fixed, so a difference in order between two folders comes from these two
// arguments or from the folder's name. Passing nullopt leaves that value unset in the info file.
void writeBackup(const fs::path& folder, std::optional<std::string> deviceName, std::optional<Date> date) {
    PlainBackup backup;
    backup.infoPlist = DeviceInfo{deviceName, {}, "iPhone14,5", "17.0", date, {}}.file();
    BackupFixture::writePlain(folder, backup);
}

// Keeps the snapshot's order, so one comparison of the result checks both which folders were found
// and how they were sorted.
std::vector<std::string> folderNames(const BackupLibrarySnapshot& snapshot) {
    std::vector<std::string> names;
    for (const DiscoveredBackup& backup : snapshot.backups)
        names.push_back(backup.info.url.filename().string());
    return names;
}

// Throws nothing itself: it builds the exception type that a directory iterator raises, with the
// errno in the generic category, so code under test sees the same kind of error as from a real
// refusal.
fs::filesystem_error refused(const fs::path& path, int code = EACCES) {
    return fs::filesystem_error("directory iterator cannot open directory", path,
                                std::error_code(code, std::generic_category()));
}

// The real listing, except for the folders that `failures` names, which fail with the given errno.
BackupLibrary::FolderLister failingLister(std::map<fs::path, int> failures,
                                          std::vector<fs::path>* listed = nullptr) {
    // The returned function owns its copy of the failures, because it outlives this call. The
    // listed vector is only borrowed and must live as long as the lister is used.
    return [failures = std::move(failures), listed](const fs::path& folder) {
        // Recorded before the failure check, so a folder that refuses to be listed still counts as
        // asked for.
        if (listed)
            listed->push_back(folder);
        // The lookup compares paths element by element, so a folder given with a trailing
        // separator would not match a key without one.
        if (auto it = failures.find(folder); it != failures.end())
            throw refused(folder, it->second);
        return FileSystem::listFolder(folder);
    };
}

// Dates sort first, newest to oldest, then names break ties. Three folders share 1700000000 and
// come out by name as Kai-folder, Lia and Maria; the two undated ones follow everything dated, Abe
// before Zed.
TEST(BackupLibrary, ListsBackupsNewestFirstUndatedLast) {
    TempDir dir;
    const fs::path root = dir / "Backup";
    writeBackup(root / "older", "Bea", Date{1600000000});
    writeBackup(root / "undated-b", "Zed", std::nullopt);
    writeBackup(root / "newer-b", "Maria", Date{1700000000});
    writeBackup(root / "undated-a", "Abe", std::nullopt);
    writeBackup(root / "newer-a", "Lia", Date{1700000000});
    // A negative date is still a date: this folder goes after all the other dated ones but ahead
    // of those without a date.
    writeBackup(root / "earliest", "Cy", Date{-1.0e9});
    // Without a device name the folder's name is the name that orders.
    writeBackup(root / "Kai-folder", std::nullopt, Date{1700000000});

    // Left out: hidden folders, folders without Manifest.plist, files, and folders that fail inspection.
    writeBackup(root / ".hidden", "Hidden", Date{1800000000});
    fs::create_directories(root / "Logs");
    writeFile(root / "Manifest.db", "");
    // With its database left out this folder fails inspection. That must drop one entry, not fail
    // the whole listing or change the root's access.
    PlainBackup noDatabase;
    noDatabase.manifestDB = false;
    BackupFixture::writePlain(root / "broken", noDatabase);

    // The hidden folder carries the newest date of all, so it would head the list if it were not
    // skipped.
    const BackupLibrarySnapshot snapshot = BackupLibrary::diagnose(root);
    EXPECT_EQ(snapshot.access, BackupAccess::readable);
    EXPECT_EQ(folderNames(snapshot), (std::vector<std::string>{"Kai-folder", "newer-a", "newer-b", "older",
                                                               "earliest", "undated-a", "undated-b"}));
    // Discovery does not measure sizes, so byteCount stays empty. Everything else in an entry must
    // equal a fresh inspection of its own folder, and its URL must be a direct child of the root.
    for (const DiscoveredBackup& backup : snapshot.backups) {
        EXPECT_EQ(backup.byteCount, std::nullopt);
        EXPECT_EQ(backup.info, BackupInspector::inspect(backup.info.url));
        EXPECT_EQ(backup.id(), backup.info.url.string());
        EXPECT_EQ(backup.info.url.parent_path(), root);
    }
}

// Sorting has to be stable: when neither date nor name separates two backups, the order of the
// listing decides. All four folders share one name, so only the presence of a date splits them.
TEST(BackupLibrary, EqualDatesAndNamesKeepTheListingOrder) {
    TempDir dir;
    const fs::path root = dir / "Backup";
    writeBackup(root / "first", "iPhone", Date{1700000000});
    writeBackup(root / "second", "iPhone", Date{1700000000});
    writeBackup(root / "third", "iPhone", std::nullopt);
    writeBackup(root / "fourth", "iPhone", std::nullopt);

    // Two different listing orders are tried, so a hidden tie-break such as the folder's name
    // could not satisfy both.
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"second", "fourth", "first", "third"},
          std::vector<std::string>{"third", "first", "fourth", "second"}}) {
        // Returns the entries in a chosen order, which the real file system does not promise. The
        // order is captured by reference, so the lister is built anew in each round.
        const BackupLibrary::FolderLister inOrder = [&](const fs::path& folder) {
            std::vector<fs::path> entries;
            for (const std::string& name : order)
                entries.push_back(folder / name);
            return entries;
        };
        // Splits the listing into dated and undated names without reordering either part, then
        // joins them. For second, fourth, first, third this gives second, first, fourth, third.
        std::vector<std::string> expectedDated, expectedUndated;
        for (const std::string& name : order)
            (name == "first" || name == "second" ? expectedDated : expectedUndated).push_back(name);
        expectedDated.insert(expectedDated.end(), expectedUndated.begin(), expectedUndated.end());
        EXPECT_EQ(folderNames(BackupLibrary::diagnose(root, inOrder)), expectedDated);
    }
}

// The root is tried as a backup itself only when no backup is found inside it.
TEST(BackupLibrary, ARootThatIsItselfABackup) {
    TempDir dir;
    const fs::path root = dir / "single";
    writeBackup(root, "Solo", Date{1700000000});
    BackupFixture::writeStoredFile(root, "0a1b2c", "x");
    const BackupLibrarySnapshot alone = BackupLibrary::diagnose(root);
    // Stops the test when the list has another size, since the next checks index its first
    // element.
    ASSERT_EQ(alone.backups.size(), 1u);
    EXPECT_EQ(alone.backups[0].info.url, root);
    EXPECT_EQ(alone.backups[0].info.deviceName, "Solo");

    // With a device folder inside, the root does not list itself.
    writeBackup(root / "inner", "Inner", std::nullopt);
    // The inner backup wins even though it has no date and the root does: the root is left out,
    // not sorted behind it.
    EXPECT_EQ(folderNames(BackupLibrary::diagnose(root)), (std::vector<std::string>{"inner"}));

    // A root backup that fails inspection leaves the list empty.
    TempDir other;
    PlainBackup noDatabase;
    noDatabase.manifestDB = false;
    BackupFixture::writePlain(other / "root", noDatabase);
    // The access stays readable here, because listing the folder worked and only the inspection
    // failed.
    EXPECT_EQ(BackupLibrary::diagnose(other / "root"), (BackupLibrarySnapshot{BackupAccess::readable, {}}));
}

// The entry keeps the link's own name, so the list shows link and not the target's name, device.
TEST(BackupLibrary, SymbolicLinksToBackupFoldersAreListed) {
    TempDir dir;
    writeBackup(dir / "elsewhere" / "device", "Linked", Date{1});
    fs::create_directories(dir / "Backup");
    fs::create_directory_symlink(dir / "elsewhere" / "device", dir / "Backup" / "link");
    EXPECT_EQ(folderNames(BackupLibrary::diagnose(dir / "Backup")), (std::vector<std::string>{"link"}));
}

// A plain file and a path whose parent does not exist are missing too, not denied. The last root
// differs from the first only by its trailing separator, which must not change the answer.
TEST(BackupLibrary, MissingRoots) {
    TempDir dir;
    writeFile(dir / "file", "x");
    for (const fs::path& root :
         {dir / "missing", dir / "file", dir / "no" / "parent", fs::path(dir / "missing/")}) {
        EXPECT_EQ(BackupLibrary::access(root), BackupAccess::missing) << root;
        EXPECT_EQ(BackupLibrary::diagnose(root), (BackupLibrarySnapshot{BackupAccess::missing, {}})) << root;
    }
    // An existing folder without backups is readable with an empty list, which callers can tell
    // apart from a missing one by the access value alone.
    fs::create_directories(dir / "empty");
    EXPECT_EQ(BackupLibrary::diagnose(dir / "empty"), (BackupLibrarySnapshot{BackupAccess::readable, {}}));
    // A default snapshot equals the result for a missing root, so an unfilled one does not claim
    // access.
    EXPECT_EQ(BackupLibrarySnapshot{}, (BackupLibrarySnapshot{BackupAccess::missing, {}}));
}

// Uses the lister argument to simulate refusals, so the outcome does not depend on the user who
// runs the tests.
TEST(BackupLibrary, RefusedListingsAreDenied) {
    TempDir dir;
    const fs::path root = dir / "Backup";
    writeBackup(root / "device", "D", Date{1});

    // The root exists but cannot be listed: denied, whatever the reason.
    for (int code : {EACCES, EPERM, EIO}) {
        EXPECT_EQ(BackupLibrary::diagnose(root, failingLister({{root, code}})),
                  (BackupLibrarySnapshot{BackupAccess::denied, {}}))
            << code;
    }

    // A missing root is denied only when its parent refuses to be listed.
    const fs::path missing = dir / "Library" / "MobileSync" / "Backup";
    // Creates the parent only. The Backup folder itself must stay absent, or the cases below would
    // test a refused root instead of a missing one.
    fs::create_directories(missing.parent_path());
    // Unlike the root's own listing, where EIO also means denied, the parent's listing counts as
    // denied only for the two permission errors.
    const struct {
        int parentError; // 0: the parent lists
        BackupAccess access;
    } cases[] = {{EACCES, BackupAccess::denied},
                 {EPERM, BackupAccess::denied},
                 {EIO, BackupAccess::missing},
                 {ENOTDIR, BackupAccess::missing},
                 {0, BackupAccess::missing}};
    for (const auto& c : cases) {
        std::map<fs::path, int> failures;
        // For 0 the map stays empty, so the parent is listed for real and the root is found to be
        // truly absent.
        if (c.parentError)
            failures[missing.parent_path()] = c.parentError;
        std::vector<fs::path> listed;
        EXPECT_EQ(BackupLibrary::access(missing, failingLister(failures, &listed)), c.access)
            << c.parentError;
        // Exactly one listing is expected, that of the parent: a missing root is recognised
        // without trying to list it.
        EXPECT_EQ(listed, std::vector<fs::path>{missing.parent_path()});
        EXPECT_EQ(BackupLibrary::diagnose(missing, failingLister(failures)),
                  (BackupLibrarySnapshot{c.access, {}}));
    }
    // A trailing separator does not change which folder is the parent.
    std::vector<fs::path> listed;
    // For a path ending in a separator, parent_path gives the folder itself without the separator.
    // Taking that as the parent would ask for the missing root, and the refusal set on its real
    // parent would go unnoticed.
    EXPECT_EQ(BackupLibrary::access(fs::path(missing.string() + "/"),
                                    failingLister({{missing.parent_path(), EACCES}}, &listed)),
              BackupAccess::denied);
    EXPECT_EQ(listed, std::vector<fs::path>{missing.parent_path()});
}

// Checks with real permission bits that the errors of the file system lead to the same answers as
// the simulated ones.
TEST(BackupLibrary, RefusedListingsOnTheRealFileSystem) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may list every folder: refused access is covered through the "
                        "listing seam in RefusedListingsAreDenied";
    TempDir dir;
    const fs::path root = dir / "Backup";
    writeBackup(root / "device", "D", Date{1});
    // The parent stays open, so the root can still be seen to exist while its contents cannot be
    // listed.
    fs::permissions(root, fs::perms::none);
    EXPECT_EQ(BackupLibrary::diagnose(root), (BackupLibrarySnapshot{BackupAccess::denied, {}}));
    // Gives the rights back so the tree can be removed again. EXPECT, unlike ASSERT, lets the test
    // go on after a failure, so this line is reached either way.
    fs::permissions(root, fs::perms::owner_all);

    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::none);
    // Without search permission on the locked folder, even asking whether Backup exists is
    // refused. The answer is denied, although no such folder was created.
    EXPECT_EQ(BackupLibrary::access(locked / "Backup"), BackupAccess::denied);
    fs::permissions(locked, fs::perms::owner_all);
}

// EACCES and EPERM count in both the generic and the system category; other errors and the empty
// code do not.
TEST(BackupLibrary, PermissionErrors) {
    const struct {
        std::error_code code;
        bool permission;
    } codes[] = {
        {std::error_code(EACCES, std::generic_category()), true},
        {std::error_code(EPERM, std::generic_category()), true},
        {std::error_code(EACCES, std::system_category()), true},
        {std::make_error_code(std::errc::operation_not_permitted), true},
        {std::error_code(ENOENT, std::generic_category()), false},
        {std::error_code(EIO, std::system_category()), false},
        {std::error_code(), false},
    };
    // Each code goes in bare, inside a system_error and inside a filesystem_error, and all three
    // must give the same answer.
    for (const auto& c : codes) {
        EXPECT_EQ(BackupLibrary::isPermissionError(c.code), c.permission) << c.code.message();
        EXPECT_EQ(BackupLibrary::isPermissionError(std::system_error(c.code, "x")), c.permission);
        EXPECT_EQ(BackupLibrary::isPermissionError(fs::filesystem_error("x", "/p", c.code)), c.permission);
    }
    // The decision rests on the error code and not on the wording, so exceptions that merely say
    // Permission denied do not count.
    EXPECT_FALSE(BackupLibrary::isPermissionError(std::runtime_error("Permission denied")));
    EXPECT_FALSE(BackupLibrary::isPermissionError(CorvaleError::ioFailure("Permission denied")));
}

// The sum covers regular files at any depth, but leaves out hidden files, whole hidden folders and
// symbolic links met on the way.
TEST(BackupLibrary, FolderByteCountSkipsHiddenEntries) {
    TempDir dir;
    const fs::path folder = dir / "device";
    // The sizes differ so that a wrong total hints at its cause: 42 instead of 35, for example,
    // would mean that the 7 bytes of .dotfile were counted.
    writeFile(folder / "Manifest.db", std::string(10, 'm'));
    writeFile(folder / "ab" / "ab01", std::string(20, 'a'));
    writeFile(folder / "cd" / "deeper" / "cd02", std::string(5, 'c'));
    writeFile(folder / ".DS_Store", std::string(100, 'h'));
    writeFile(folder / ".hidden" / "inside", std::string(1000, 'h'));
    writeFile(folder / "ab" / ".dotfile", std::string(7, 'h'));
    writeFile(dir / "outside" / "big", std::string(10000, 'o'));
    fs::create_directories(folder / "empty");
    fs::create_symlink(dir / "outside" / "big", folder / "file-link");
    fs::create_directory_symlink(dir / "outside", folder / "folder-link");

    // 10 for Manifest.db, 20 for ab01 and 5 for cd02 make 35.
    EXPECT_EQ(BackupLibrary::folderByteCount(folder), 35);
    EXPECT_EQ(BackupLibrary::folderByteCount(folder / "ab"), 20);
    EXPECT_EQ(BackupLibrary::folderByteCount(folder / "empty"), 0);
    // A missing folder, and a file given in place of a folder, yield 0 rather than an error.
    EXPECT_EQ(BackupLibrary::folderByteCount(dir / "missing"), 0);
    EXPECT_EQ(BackupLibrary::folderByteCount(folder / "Manifest.db"), 0);
    // A symbolic link given as the folder itself is followed, like any location.
    EXPECT_EQ(BackupLibrary::folderByteCount(folder / "folder-link"), 10000);
}

TEST(BackupLibrary, UnreadableSubFoldersAddNothing) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may read every folder";
    TempDir dir;
    writeFile(dir / "a" / "file", std::string(3, 'x'));
    writeFile(dir / "a" / "locked" / "file", std::string(50, 'x'));
    writeFile(dir / "a" / "z" / "file", std::string(4, 'x'));
    fs::permissions(dir / "a" / "locked", fs::perms::none);
    // 3 and 4 bytes make 7. The locked folder's 50 are left out, and its refusal must not end the
    // walk before the remaining folders are counted.
    EXPECT_EQ(BackupLibrary::folderByteCount(dir / "a"), 7);
    fs::permissions(dir / "a" / "locked", fs::perms::owner_all);
}

TEST(BackupLibrary, AccessRawTextsAreExact) {
    const std::pair<BackupAccess, const char*> table[] = {{BackupAccess::readable, "readable"},
                                                          {BackupAccess::missing, "missing"},
                                                          {BackupAccess::denied, "denied"}};
    for (const auto& [access, raw] : table) {
        EXPECT_EQ(toString(access), raw);
        EXPECT_EQ(backupAccessFromString(raw), access);
    }
    // Parsing neither trims spaces nor ignores case, and text it does not know gives no value
    // instead of a default.
    for (const char* text : {"Readable", " denied", "missing ", "DENIED", ""})
        EXPECT_EQ(backupAccessFromString(text), std::nullopt) << text;
}

// Equality takes in both the info and the size, and an unknown size differs from a known one.
TEST(BackupLibrary, DiscoveredBackupEquality) {
    const BackupInfo info{"/b/one", "One", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};
    EXPECT_EQ((DiscoveredBackup{info, std::nullopt}), (DiscoveredBackup{info, std::nullopt}));
    EXPECT_EQ((DiscoveredBackup{info, 5}), (DiscoveredBackup{info, 5}));
    EXPECT_NE((DiscoveredBackup{info, 5}), (DiscoveredBackup{info, std::nullopt}));
    EXPECT_NE((DiscoveredBackup{info, 5}), (DiscoveredBackup{info, 6}));
    BackupInfo other = info;
    other.isEncrypted = true;
    EXPECT_NE((DiscoveredBackup{info, 5}), (DiscoveredBackup{other, 5}));
    // The identity is the folder's path alone, so it stays the same when a size is filled in
    // later.
    EXPECT_EQ((DiscoveredBackup{info, 5}).id(), "/b/one");
}

} // namespace
