/*
 * Writes small Manifest.db files into temporary folders, loads them with ManifestStore::load and
 * checks which rows come back, how they are sorted into databases, media, thumbnails and profile
 * pictures, and what the load leaves on disk. The tests of row selection go through loadRows,
 * which writes rows in a chosen table layout and loads them as a backup's own database. Failures
 * are caught as CorvaleError and compared whole, or by stage and path where SQLite's wording
 * varies. Further tests load a separate writable copy, whose log is folded in, and backup folders
 * that must stay untouched.
 */
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "Backup/ManifestStore.hpp"
#include "KeyedArchiveFixture.hpp"
#include "ManifestFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "SQLiteFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;
namespace Archive = corvale::testing::KeyedArchiveFixture;
using ManifestFixture::businessDomain;
using ManifestFixture::whatsAppDomain;

namespace {

// Returns the error that f throws, so that a test can compare it as a value. An exception of
// another type passes through and is reported by gtest as a failure of the test.
template <typename F> CorvaleError caught(F&& f) {
    try {
        f();
    } catch (const CorvaleError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and carries on; gtest's fatal assertions cannot be used in a
    // function that returns a value. The error returned next only gives the caller something to
    // compare.
    ADD_FAILURE() << "no CorvaleError was thrown";
    return CorvaleError::cancelled();
}

ManifestStore loadRows(const std::vector<ManifestRow>& rows, const ManifestLayout& layout = {}) {
    TempDir dir;
    ManifestFixture::write(dir / "Manifest.db", rows, layout);
    // Without a database path, load takes Manifest.db from the folder itself; false means that it
    // is not a writable copy. The store is returned by value and must not depend on the folder,
    // since `dir` ends with this function.
    return ManifestStore::load(dir.path(), std::nullopt, false);
}

// Keeps order and duplicates, so comparing the result also checks the order in which rows were
// returned.
std::vector<std::string> paths(const std::vector<ManifestFile>& files) {
    std::vector<std::string> result;
    for (const ManifestFile& file : files)
        result.push_back(file.relativePath);
    return result;
}

// Names and sizes with a cheap digest, so a failure prints something readable.
std::map<std::string, std::string> folderContents(const fs::path& folder) {
    // A directory iterator has no fixed order, while the map sorts by name, so two snapshots
    // compare equal whenever the contents do. std::hash is only sure to repeat within one run of
    // the program, which is enough for a before and after within one test.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string bytes = readFile(entry.path());
        contents[entry.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return contents;
}

// The entry that load should give for a regular file (flags 1) whose row carries no file blob:
// neither key nor size.
ManifestFile plain(std::string_view domain, std::string_view path) {
    return ManifestFile{ManifestFixture::fileIDFor(domain, path),
                        std::string(domain),
                        std::string(path),
                        1,
                        std::nullopt,
                        std::nullopt};
}

} // namespace

TEST(ManifestStore, MissingOrUnopenableDatabase) {
    TempDir dir;
    EXPECT_EQ(caught([&] { ManifestStore::load(dir.path(), std::nullopt, false); }),
              CorvaleError::missingManifestDB());
    EXPECT_EQ(caught([&] { ManifestStore::load(dir.path(), dir / "elsewhere" / "Manifest.db", true); }),
              CorvaleError::missingManifestDB());
    // SQLite can create a database when asked to open a path that does not exist; an empty folder
    // shows that neither failed load left one behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A folder in the database's place exists but cannot be opened as one; the stage names the mode.
    const fs::path folder = dir / "Manifest.db";
    fs::create_directory(folder);
    // SQLite's detail differs between the modes (and platforms); stage and path must not.
    for (bool writableCopy : {false, true}) {
        // The folder is passed as an explicit database path in both modes, so only the last
        // argument differs between the two rounds.
        const CorvaleError e = caught([&] { ManifestStore::load(dir.path(), folder, writableCopy); });
        EXPECT_EQ(e.errorCase(), CorvaleError::Case::databaseOpenFailed);
        EXPECT_EQ(e.stage(), writableCopy ? "open decrypted Manifest.db" : "open Manifest.db");
        EXPECT_EQ(e.path(), folder.string());
        EXPECT_FALSE(e.detail().empty());
    }
}

TEST(ManifestStore, TableAndColumnShape) {
    // The table is written without rows, so the failure can only come from its shape.
    const auto failure = [](const ManifestLayout& layout) {
        TempDir dir;
        ManifestFixture::write(dir / "Manifest.db", {}, layout);
        return caught([&] { ManifestStore::load(dir.path(), std::nullopt, false); });
    };
    ManifestLayout lowerTable;
    // SQLite itself ignores case in table names, but the load does not: a table called "files"
    // counts as missing, while column names are matched in any case.
    lowerTable.table = "files";
    EXPECT_EQ(failure(lowerTable), CorvaleError::invalidDatabase("Manifest.db has no Files table."));

    ManifestLayout noFlags;
    noFlags.flags.reset();
    EXPECT_EQ(failure(noFlags), CorvaleError::invalidDatabase("Manifest.db is missing column FLAGS."));
    ManifestLayout noDomainNoFlags = noFlags;
    // With two columns gone the error names just one of them: DOMAIN is reported before FLAGS
    // here, and FILEID before the relative path below. The message gives the name in upper case
    // whatever the layout's spelling.
    noDomainNoFlags.domain.reset();
    EXPECT_EQ(failure(noDomainNoFlags),
              CorvaleError::invalidDatabase("Manifest.db is missing column DOMAIN."));
    ManifestLayout noIDs = ManifestLayout::upperCase();
    noIDs.fileID.reset();
    noIDs.relativePath.reset();
    EXPECT_EQ(failure(noIDs), CorvaleError::invalidDatabase("Manifest.db is missing column FILEID."));

    TempDir dir;
    executeSQL(dir / "Manifest.db", "CREATE TABLE Other (x);");
    EXPECT_EQ(caught([&] { ManifestStore::load(dir.path(), std::nullopt, false); }),
              CorvaleError::invalidDatabase("Manifest.db has no Files table."));
    fs::remove(dir / "Manifest.db");
    // SQLite reads a file's header only when it first needs the contents, so opening 4096 bytes of
    // text succeeds. The fault shows up later, as an invalid database with SQLite's own message
    // and not as a failed open.
    writeFile(dir / "Manifest.db", std::string(4096, 'x'));
    EXPECT_EQ(caught([&] { ManifestStore::load(dir.path(), std::nullopt, false); }),
              CorvaleError::invalidDatabase("file is not a database"));
}

TEST(ManifestStore, ColumnsAreFoundWhateverTheirCase) {
    const Bytes key = Archive::persistentKey(3, 0x21);
    const std::vector<ManifestRow> rows = {
        ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite",
                             Archive::xml({.size = 4096, .encryptionKey = key})),
        ManifestFixture::row(whatsAppDomain, "Message/Media/a/b/photo.jpg",
                             Archive::binary({.size = 99, .encryptionKey = key})),
    };
    // The default layout is the yardstick. The checks on keys and sizes come first, because
    // comparing stores with each other would also succeed if they all lacked them.
    const ManifestStore expected = loadRows(rows);
    ASSERT_EQ(expected.files.size(), 2u);
    EXPECT_EQ(expected.files[0].encryptionKey, key);
    EXPECT_EQ(expected.files[0].plaintextSize, 4096);
    EXPECT_EQ(expected.files[1].plaintextSize, 99);

    ManifestLayout mixed;
    mixed.fileID = "FileId";
    mixed.domain = "Domain";
    mixed.relativePath = "RELATIVEPATH";
    mixed.flags = "Flags";
    mixed.file = "File";
    EXPECT_EQ(loadRows(rows, ManifestLayout::upperCase()), expected);
    EXPECT_EQ(loadRows(rows, mixed), expected);

    // Without the file column the same rows are read, without keys or sizes.
    const ManifestStore bare = loadRows(rows, ManifestLayout::withoutFileColumn());
    // The file column is the one that may be absent: the load goes on and both entries equal
    // plain(), whereas a missing FLAGS, DOMAIN or FILEID column is an error.
    EXPECT_EQ(bare.files, (std::vector<ManifestFile>{plain(whatsAppDomain, "ChatStorage.sqlite"),
                                                     plain(whatsAppDomain, "Message/Media/a/b/photo.jpg")}));
}

TEST(ManifestStore, SelectsWhatsAppsRegularFilesOfBothGroups) {
    const auto flagged = [](std::string_view domain, std::string_view path, SQLiteValue flags) {
        ManifestRow row = ManifestFixture::row(domain, path);
        row.flags = std::move(flags);
        return row;
    };
    // Rows fall out for one of three reasons: flags other than 1 (2, 4, 0 and NULL), a domain that
    // is neither of the two groups, or a path that is no known database, media or profile file.
    // The near misses, such as ".shared.other" and "ChatStorage.sqlite.bak", fail if a pattern is
    // left open at its end.
    const std::vector<ManifestRow> rows = {
        ManifestFixture::row(whatsAppDomain, "Message/Media/1/a.jpg"),
        ManifestFixture::row(businessDomain, "ChatStorage.sqlite"),
        ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite"),
        ManifestFixture::row(businessDomain, "Message/Media/2/b.mp4"),
        flagged(whatsAppDomain, "Message/Media/1/folder", std::int64_t{2}),
        flagged(whatsAppDomain, "Message/Media/1/link.jpg", std::int64_t{4}),
        flagged(whatsAppDomain, "Message/Media/1/zero.jpg", std::int64_t{0}),
        flagged(whatsAppDomain, "Message/Media/1/null.jpg", SQLiteValue()),
        ManifestFixture::row("AppDomain-net.whatsapp.WhatsApp", "Message/Media/1/c.jpg"),
        ManifestFixture::row("AppDomainGroup-group.net.whatsapp.WhatsApp.shared.other", "ChatStorage.sqlite"),
        ManifestFixture::row("AppDomainGroup-group.com.example.shared", "Media/Profile/x.jpg"),
        ManifestFixture::row(whatsAppDomain, "Library/Preferences/x.plist"),
        ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite.bak"),
        ManifestFixture::row(whatsAppDomain, "chatstorage.sqlite"),
        // LIKE ignores ASCII case, so these are returned; the exact folder tests then list them nowhere.
        ManifestFixture::row("AppDomainGroup-group.net.WHATSAPP.whatsapp.SHARED", "message/media/3/d.jpg"),
        ManifestFixture::row(businessDomain, "MEDIA/profile/e.jpg"),
        ManifestFixture::row(businessDomain, "Media/Profile/f.jpg"),
        ManifestFixture::row(whatsAppDomain, "ContactsV2.sqlite-wal"),
    };
    const ManifestStore store = loadRows(rows);
    // Eight of the eighteen rows remain, in the order in which they were written.
    EXPECT_EQ(paths(store.files), (std::vector<std::string>{"Message/Media/1/a.jpg", "ChatStorage.sqlite",
                                                            "ChatStorage.sqlite", "Message/Media/2/b.mp4",
                                                            "message/media/3/d.jpg", "MEDIA/profile/e.jpg",
                                                            "Media/Profile/f.jpg", "ContactsV2.sqlite-wal"}));
    ASSERT_TRUE(store.chatStorage);
    // Both groups have a ChatStorage.sqlite. The business row comes first and becomes the chat
    // database; the other one stays in `files` at index 2 and is used nowhere else.
    EXPECT_EQ(store.chatStorage->domain, businessDomain);
    EXPECT_EQ(store.files[2].domain, whatsAppDomain);
    EXPECT_EQ(store.domain, std::string(businessDomain));
    // Media is collected from both groups, not just from the chosen domain.
    // "message/media/3/d.jpg" is missing because the folder test is exact.
    EXPECT_EQ(paths(store.media),
              (std::vector<std::string>{"Message/Media/1/a.jpg", "Message/Media/2/b.mp4"}));
    EXPECT_EQ(paths(store.profilePictures), (std::vector<std::string>{"Media/Profile/f.jpg"}));
    EXPECT_EQ(store.contactsWAL, plain(whatsAppDomain, "ContactsV2.sqlite-wal"));
    EXPECT_FALSE(store.chatStorageWAL || store.chatStorageSHM || store.contacts || store.contactsSHM);
    for (const ManifestFile& file : store.files)
        EXPECT_EQ(file.flags, 1);
}

TEST(ManifestStore, SortsDatabasesMediaThumbnailsAndPictures) {
    const std::string_view d = whatsAppDomain;
    // The databases stand in mixed order among the other files, with "-shm" and "-wal" ahead of
    // ChatStorage.sqlite, so sorting must go by name and not by position.
    const std::vector<ManifestRow> rows = {
        ManifestFixture::row(d, "Message/Media/x/photo.jpg"),
        ManifestFixture::row(d, "ContactsV2.sqlite"),
        ManifestFixture::row(d, "Message/Media/x/photo.thumb"),
        ManifestFixture::row(d, "Message/Media/x/PHOTO.THUMB"),
        ManifestFixture::row(d, "Message/Media/x/link.favicon"),
        ManifestFixture::row(d, "Message/Media/x/v.mmsthumb"),
        ManifestFixture::row(d, "Message/Media/x/thumb"),
        ManifestFixture::row(d, "Media/Profile/123-456.thumb"),
        ManifestFixture::row(d, "Media/Profile/123-456.jpg"),
        ManifestFixture::row(d, "ChatStorage.sqlite-shm"),
        ManifestFixture::row(d, "ContactsV2.sqlite-shm"),
        ManifestFixture::row(d, "ChatStorage.sqlite-wal"),
        ManifestFixture::row(d, "ChatStorage.sqlite"),
        ManifestFixture::row(d, "ContactsV2.sqlite-wal"),
    };
    const ManifestStore store = loadRows(rows);
    // Sorting takes nothing away: skipped thumbnails are still listed in `files`.
    EXPECT_EQ(store.files.size(), rows.size());
    EXPECT_EQ(store.chatStorage, plain(d, "ChatStorage.sqlite"));
    EXPECT_EQ(store.chatStorageWAL, plain(d, "ChatStorage.sqlite-wal"));
    EXPECT_EQ(store.chatStorageSHM, plain(d, "ChatStorage.sqlite-shm"));
    EXPECT_EQ(store.contacts, plain(d, "ContactsV2.sqlite"));
    EXPECT_EQ(store.contactsWAL, plain(d, "ContactsV2.sqlite-wal"));
    EXPECT_EQ(store.contactsSHM, plain(d, "ContactsV2.sqlite-shm"));
    // Only the extension makes a thumbnail. A file simply called "thumb" has none and is ordinary
    // media.
    EXPECT_EQ(paths(store.media),
              (std::vector<std::string>{"Message/Media/x/photo.jpg", "Message/Media/x/thumb"}));
    // The extension is compared without regard to case, so PHOTO.THUMB is skipped together with
    // photo.thumb.
    EXPECT_EQ(paths(store.skippedThumbnails),
              (std::vector<std::string>{"Message/Media/x/photo.thumb", "Message/Media/x/PHOTO.THUMB",
                                        "Message/Media/x/link.favicon", "Message/Media/x/v.mmsthumb"}));
    // The thumbnail rule applies to the media folder alone; a ".thumb" among the profile pictures
    // is kept as a picture.
    EXPECT_EQ(paths(store.profilePictures),
              (std::vector<std::string>{"Media/Profile/123-456.thumb", "Media/Profile/123-456.jpg"}));
}

TEST(ManifestStore, DomainFollowsChatDatabaseThenMediaThenPictures) {
    const std::string_view a = whatsAppDomain, b = businessDomain;
    struct Case {
        const char* name;
        std::vector<ManifestRow> rows;
        std::optional<std::string> domain;
    };
    // Each case gives the two groups different kinds of file, so the domain shows which kind
    // decided. In "then media" group a has a picture and group b a media file, so b is chosen.
    // Skipped thumbnails and contact databases do not count, which is why the last case has no
    // domain at all.
    const Case cases[] = {
        {"chat database first",
         {ManifestFixture::row(a, "Media/Profile/p.jpg"), ManifestFixture::row(a, "Message/Media/m.jpg"),
          ManifestFixture::row(b, "ChatStorage.sqlite")},
         std::string(b)},
        {"then media",
         {ManifestFixture::row(a, "Media/Profile/p.jpg"), ManifestFixture::row(b, "ContactsV2.sqlite"),
          ManifestFixture::row(b, "Message/Media/m.jpg")},
         std::string(b)},
        {"then pictures",
         {ManifestFixture::row(b, "Message/Media/m.thumb"), ManifestFixture::row(a, "Media/Profile/p.jpg")},
         std::string(a)},
        {"thumbnails and contacts only",
         {ManifestFixture::row(b, "Message/Media/m.thumb"), ManifestFixture::row(a, "ContactsV2.sqlite")},
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadRows(c.rows).domain, c.domain) << c.name;

    const ManifestStore empty = loadRows(
        {ManifestFixture::row("HomeDomain", "Library/x"), ManifestFixture::row("CameraRollDomain", "y")});
    // A backup without a matching row is no error; the load returns a store equal to a default
    // one.
    EXPECT_EQ(empty, ManifestStore{});
}

TEST(ManifestStore, RowsWithoutReadableTextsAreSkipped) {
    const std::string domainText(whatsAppDomain);
    const Bytes domainBytes(domainText.begin(), domainText.end());
    // The values stand in the order file ID, domain, path, flags, file. NULL and blobs are not
    // accepted as text, whichever of the three text columns holds them.
    const std::vector<ManifestRow> rows = {
        {std::int64_t{42}, domainText, std::string("Message/Media/int.jpg"), std::int64_t{1}, {}},
        {2.5, domainText, std::string("Message/Media/real.jpg"), 1.0, {}},
        {SQLiteValue(), domainText, std::string("Message/Media/null-id.jpg"), std::int64_t{1}, {}},
        {std::string("nullpath"), domainText, SQLiteValue(), std::int64_t{1}, {}},
        {std::string("blobdomain"), domainBytes, std::string("Message/Media/blob.jpg"), std::int64_t{1}, {}},
        {Bytes{'i', 'd'}, domainText, std::string("Message/Media/blob-id.jpg"), std::int64_t{1}, {}},
        {std::string("textflags"), domainText, std::string("Message/Media/t.jpg"), std::string("1"), {}},
    };
    ManifestLayout untyped;
    // A declared column type would let SQLite convert values on insert, for example 42 to the text
    // "42" in a text column. Without types each value keeps the kind written here and the load
    // itself has to cope with it.
    untyped.declareTypes = false;
    const ManifestStore store = loadRows(rows, untyped);
    // Numbers are readable as text, so the IDs 42 and 2.5 become "42" and "2.5", and flags of 1.0
    // equal 1. The text "1" in an untyped column does not equal the number 1, so that row is
    // dropped.
    EXPECT_EQ(store.files, (std::vector<ManifestFile>{
                               {"42", domainText, "Message/Media/int.jpg", 1, std::nullopt, std::nullopt},
                               {"2.5", domainText, "Message/Media/real.jpg", 1, std::nullopt, std::nullopt},
                           }));
}

TEST(ManifestStore, EveryShapeOfFileBlob) {
    const Bytes key = Archive::persistentKey(3, 0x61);
    const std::string notAPlist = "not a property list";
    // Nineteen bytes of plain text with a key behind them: no property list can be read, so the
    // key must come from the scan at offset 19, and there is no size.
    Bytes scanned(notAPlist.begin(), notAPlist.end());
    scanned.insert(scanned.end(), key.begin(), key.end());
    const Bytes shortKey = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
    // The key is one byte below the minimum of eight. In XML the scan cannot make up for it, so
    // only the size of 10 survives.
    PlistArray objects = Archive::objects({.size = 10, .encryptionKey = shortKey}, Archive::reference);
    struct Case {
        const char* name;
        SQLiteValue file;
        std::optional<Bytes> key;
        std::optional<std::int64_t> size;
    };
    const Case cases[] = {
        {"no blob", SQLiteValue(), std::nullopt, std::nullopt},
        {"zero-length blob", Bytes{}, std::nullopt, std::nullopt},
        {"text instead of a blob", std::string("bplist00"), std::nullopt, std::nullopt},
        {"integer instead of a blob", std::int64_t{3}, std::nullopt, std::nullopt},
        {"not a property list", scanned, key, std::nullopt},
        {"XML keyed archive", Archive::xml({.size = 1234, .encryptionKey = key}), key, 1234},
        {"binary keyed archive", Archive::binary({.size = 1234, .encryptionKey = key}), key, 1234},
        {"NS.data of 7 bytes",
         Archive::encode(Archive::archive(objects, Archive::reference(1)), PlistFormat::xml), std::nullopt,
         10},
        {"43 bytes", Bytes(key.begin(), key.end() - 1), std::nullopt, std::nullopt},
        {"44 bytes", key, key, std::nullopt},
    };
    std::vector<ManifestRow> rows;
    // The case's name becomes the file name in the media folder, which keeps the rows distinct and
    // places every one of them in `media`.
    for (const Case& c : cases)
        rows.push_back(ManifestFixture::row(whatsAppDomain, std::string("Message/Media/") + c.name, c.file));
    ManifestLayout untyped;
    untyped.declareTypes = false;
    const ManifestStore store = loadRows(rows, untyped);
    // The loop below indexes `media` by case number, so it may only run if no row was lost or
    // added. A blob that yields nothing must still leave its row in place.
    ASSERT_EQ(store.media.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.media[i].encryptionKey, cases[i].key) << cases[i].name;
        EXPECT_EQ(store.media[i].plaintextSize, cases[i].size) << cases[i].name;
    }
}

TEST(ManifestStore, DecryptedCopyHasItsWriteAheadLogFoldedIn) {
    TempDir dir;
    const fs::path database = dir / "copy" / "Manifest.db";
    ManifestLayout layout;
    layout.rowsInWriteAheadLog = true;
    ManifestFixture::write(database, {ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite")}, layout);
    // Makes sure that the log really holds something; otherwise the test would pass without any
    // folding in.
    ASSERT_GT(fs::file_size(database.string() + "-wal"), 0u);

    // The explicit path wins over the backup folder, and "backup" is never created here, so the
    // rows can only come from the copy.
    const ManifestStore store = ManifestStore::load(dir / "backup", database, true);
    EXPECT_EQ(store.chatStorage, plain(whatsAppDomain, "ChatStorage.sqlite"));
    // This comes before the connection below is opened, because closing a SQLite connection can
    // itself fold in a log and delete it.
    EXPECT_FALSE(fs::exists(database.string() + "-wal"));
    SQLiteConnection check(database);
    // The mode "delete" shows that the copy has left write-ahead logging, and the count of 1 that
    // the row was moved into the main file before the log went away.
    EXPECT_EQ(check.scalar("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(check.scalar("SELECT count(*) FROM Files"), "1");
}

TEST(ManifestStore, BackupsOwnDatabaseIsLeftAsItIs) {
    TempDir dir;
    ManifestLayout layout;
    layout.rowsInWriteAheadLog = true;
    ManifestFixture::write(dir / "Manifest.db", {ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite")},
                           layout);
    // The "-shm" index is SQLite's shared memory, which every reader of a logged database updates; the
    // database and its log must stay as they are.
    auto before = folderContents(dir.path());
    // Without a log beside the database the comparison would say nothing about the case this test
    // is for.
    ASSERT_TRUE(before.contains("Manifest.db-wal"));
    const ManifestStore store = ManifestStore::load(dir.path(), std::nullopt, false);
    EXPECT_EQ(store.chatStorage, plain(whatsAppDomain, "ChatStorage.sqlite"));
    auto after = folderContents(dir.path());
    before.erase("Manifest.db-shm");
    after.erase("Manifest.db-shm");
    EXPECT_EQ(after, before);
}

// plain() takes its expected IDs from fileIDFor, so a mistake there could go unnoticed elsewhere.
// This fixed value ties the fixture to identifiers found outside the tests.
TEST(ManifestFixture, FileIdentifiersAreThoseOfRealBackups) {
    // The identifier every backup gives the Messages database.
    EXPECT_EQ(ManifestFixture::fileIDFor("HomeDomain", "Library/SMS/sms.db"),
              "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
}

namespace {

// Every entry below a folder (the folder itself included) with its size and modification time.
std::map<std::string, std::string> treeWithTimes(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    const auto add = [&](const fs::path& path) {
        // lstat describes a symbolic link itself, not its target. Access times are left out of the
        // text, so merely reading a file does not count as a change.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return;
        tree[fs::relative(path, folder).string()] = std::to_string(info.st_size) + " bytes, modified " +
                                                    std::to_string(info.st_mtim.tv_sec) + "." +
                                                    std::to_string(info.st_mtim.tv_nsec);
    };
    // A folder's modification time changes when an entry is created or removed in it. Recording
    // the folder too therefore reveals a file that was created and deleted again between two
    // snapshots.
    add(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        add(entry.path());
    return tree;
}

} // namespace

// Opening a database in write-ahead-log mode where it lies makes SQLite create "-wal" and "-shm" beside it
// (or fail in a folder it cannot write); the backup must come out of a load exactly as it went in.
TEST(ManifestStore, BackupFolderIsNeverWritten) {
    TempDir dir;
    // Sends temporary files to a folder of the test's own, so that anything a load leaves there
    // can be found at the end of each round.
    TemporaryDirectoryRedirect redirect(dir / "tmp");
    const struct {
        const char* name;
        bool wal;       // the header says write-ahead-log mode
        bool rowsInLog; // a "-wal" (and "-shm") lies beside it, holding the rows
        bool keepIndex; // the "-shm" stays beside the "-wal"
    } cases[] = {
        {"rollback journal", false, false, false},
        {"WAL mode, log folded in", true, false, false},
        {"WAL mode with its log and index", true, true, true},
        {"WAL mode with its log alone", true, true, false},
    };
    for (const auto& c : cases) {
        for (const bool readOnlyFolder : {false, true}) {
            // Four cases, each with a writable and a read-only folder, give eight backups with
            // names of their own, so no round sees the files of another.
            const fs::path backup = dir / (std::string(c.name) + (readOnlyFolder ? " read-only" : ""));
            const fs::path database = backup / "Manifest.db";
            ManifestLayout layout;
            layout.rowsInWriteAheadLog = c.rowsInLog;
            ManifestFixture::write(database, {ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite")},
                                   layout);
            if (c.wal && !c.rowsInLog) {
                // The unnamed connection closes at the end of the statement. SQLite then folds in
                // and deletes the log, while the header goes on saying write-ahead-log mode: a
                // database in that mode with no "-wal" beside it.
                SQLiteConnection(database).execute("PRAGMA journal_mode = WAL;");
            }
            if (!c.keepIndex)
                fs::remove(database.string() + "-shm");
            // Bytes 18 and 19 of a SQLite header are the write and read versions of the file
            // format: 1 for a rollback journal, 2 for write-ahead logging. The two assertions
            // confirm that the setup produced the state the case names.
            const std::string header = readFile(database).substr(18, 2);
            ASSERT_EQ(header, c.wal ? std::string("\2\2") : std::string("\1\1")) << c.name;
            ASSERT_EQ(fs::exists(database.string() + "-wal"), c.rowsInLog) << c.name;
            // Read and execute allow the files to be found and opened, but no entry to be created
            // or removed in the folder.
            if (readOnlyFolder)
                fs::permissions(backup, fs::perms::owner_read | fs::perms::owner_exec);
            // Taken after the last change of the setup, so any difference found later stems from
            // the load.
            const auto before = treeWithTimes(backup);

            const ManifestStore store = ManifestStore::load(backup, std::nullopt, false);
            EXPECT_EQ(store.chatStorage, plain(whatsAppDomain, "ChatStorage.sqlite"))
                << c.name << (readOnlyFolder ? ", read-only" : "");
            // Here the "-shm" file is compared as well, along with modification times and the
            // folder itself, which is stricter than comparing contents.
            EXPECT_EQ(treeWithTimes(backup), before) << c.name << (readOnlyFolder ? ", read-only" : "");
            // Whatever the load put into the temporary folder must be gone again once it has
            // returned.
            EXPECT_TRUE(redirect.leftovers().empty()) << c.name;
            // Write permission comes back so that the folder's entries can be deleted during
            // cleanup.
            fs::permissions(backup, fs::perms::owner_all);
        }
    }
}
