/*
 * Opens plain and encrypted backup folders built by fixtures and checks what comes back: the
 * opened object, the progress and unlock reports, the errors, the copied files and the temporary
 * folders that remain. An encrypted case starts from encryptedBackup(), changes the field under
 * test, writes the folder with BackupFixture and only then opens it with a password. Recorder
 * supplies the three callbacks and keeps what they were given, so a test can tell how far an open
 * got before it ended. Tests based on OpenedBackupTest redirect the temporary directory first, and
 * an opened encrypted backup must be cleaned up before leftovers() can be empty.
 */
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Backup/BackupUnlocker.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Backup/TemporaryBackupDatabase.hpp"
#include "BackupFixture.hpp"
#include "KeyBagFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "SQLiteFixture.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"
#include "WALDatabase.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// Every encrypted fixture is locked with this text. The wrong-password cases are near misses of
// it, a trailing space or a capital C, so changing it means changing them too.
const std::string kPassword = "correct horse";

// A small SQLite file with a Files table of one row, in WAL or rollback-journal mode.
std::string manifestDatabaseBytes(const TempDir& dir, bool wal = false) {
    const fs::path path = dir / "plain-manifest" / "Manifest.db";
    fs::create_directories(path.parent_path());
    // One test may call this several times with the same TempDir. Without the removal the second
    // CREATE TABLE would run into the table of the first call.
    fs::remove(path);
    {
        // The connection lives in a block of its own so that it is gone before the file is read as
        // raw bytes.
        SQLiteConnection db(path);
        db.execute(
            "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER,"
            " file BLOB);"
            "INSERT INTO Files VALUES ('ab12', 'AppDomainGroup-group.net.whatsapp.WhatsApp.shared',"
            " 'ChatStorage.sqlite', 1, NULL);");
        // The row is inserted before the switch, so it sits in the main file and not only in a
        // log. In WAL mode bytes 18 and 19 of the SQLite header hold 2 instead of 1, which is what
        // the conversion test relies on.
        if (wal)
            db.execute("PRAGMA journal_mode = WAL;");
    }
    return readFile(path);
}

// Only the key bag and the manifest are set here; the other fields keep the fixture's defaults.
// Tests then add stored files or spoil the ManifestKey before writing the folder.
EncryptedBackup encryptedBackup(const TempDir& dir, bool wal = false) {
    EncryptedBackup backup;
    backup.keyBag = KeyBagFixture::standardLayout(kPassword, 3, 2);
    backup.manifestDB = manifestDatabaseBytes(dir, wal);
    return backup;
}

// Runs the body and hands back the CorvaleError it threw. Any other std::exception, or no
// exception at all, is recorded as a test failure and gives nullopt. ADD_FAILURE does not stop the
// test, so callers that dereference the result assert on it first.
template <typename F> std::optional<CorvaleError> corvaleError(F&& body) {
    try {
        body();
    } catch (const CorvaleError& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a CorvaleError: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// Points the temporary directory at a folder of the test's own, so that every folder an open leaves
// behind shows up.
class OpenedBackupTest : public ::testing::Test {
protected:
    fs::path tmp() const { return redirect_.folder(); }
    std::vector<std::string> leftovers() const { return redirect_.leftovers(); }

    // The order of these two members matters: redirect_ is initialised from dir_, so dir_ must be
    // declared first. Destruction runs the other way round, so the redirect ends while the folder
    // still exists.
    TempDir dir_;
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
};

// The callbacks capture this, so a Recorder must stay at its address for as long as one of them
// can still be called.
struct Recorder {
    std::vector<ExportProgress> progress;
    std::vector<BackupUnlockReport> reports;
    int checks = 0;
    int cancelAt = 0; // the check (1-based) that answers true; 0 never

    ProgressCallback progressCallback() {
        return [this](const ExportProgress& p) { progress.push_back(p); };
    }
    UnlockReportCallback reportCallback() {
        return [this](const BackupUnlockReport& r) { reports.push_back(r); };
    }
    CancellationCheck check() {
        // Counts first and compares afterwards, so the first call is number 1 and a cancelAt of 0
        // never matches. It answers true once only: code that asked again after a cancellation
        // would push checks past cancelAt, and the cancellation test would notice.
        return [this] { return ++checks == cancelAt; };
    }
};

} // namespace

// A stored file lies in a subfolder named after the first two characters of its id, followed by
// the whole id: "ab12cd" gives ab/ab12cd. A shorter id is its own subfolder name.
TEST(OpenedBackupStoredFile, LocationRules) {
    const fs::path backup = "/backups/device";
    struct Case {
        std::string fileID;
        std::optional<std::string> expected;
    };
    // The accented id begins with five bytes that form two characters (e plus a combining accent
    // is three bytes, the single é two), and all five name the subfolder. "..x" is refused because
    // its first two characters would step out of the backup, while ".a" and "a." are ordinary
    // names. The id with a NUL is built with an explicit length, since a plain literal would end
    // at the NUL and test the valid id "ab".
    const std::vector<Case> cases = {
        {"ab12cd", "/backups/device/ab/ab12cd"},
        {"ab", "/backups/device/ab/ab"},
        {"a", "/backups/device/a/a"},
        {"ABcd", "/backups/device/AB/ABcd"},
        {".a", "/backups/device/.a/.a"},
        {"a.", "/backups/device/a./a."},
        // Two user-perceived characters, not two bytes.
        {"e\u0301\u00e9x", "/backups/device/e\u0301\u00e9/e\u0301\u00e9x"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"..x", std::nullopt},
        {"ab/cd", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"ab/", std::nullopt},
        {std::string("ab\0cd", 5), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<fs::path> url = OpenedBackup::storedFileURL(backup, c.fileID);
        if (c.expected) {
            ASSERT_TRUE(url) << c.fileID;
            EXPECT_EQ(url->string(), *c.expected) << c.fileID;
        } else {
            // The message may dereference url because GoogleTest evaluates it only when the
            // expectation fails, which is exactly when url holds a value.
            EXPECT_FALSE(url) << c.fileID << " -> " << url->string();
        }
    }
}

TEST(OpenedBackupStoredFile, JournalNamesAndHeaderTest) {
    // Builds a zero-filled header of the given size. The 15 letters are cut short if they do not
    // fit, and byte 18 is set only if the header reaches that far, so sizes just below a limit can
    // be tried.
    auto header = [](std::size_t size, std::uint8_t byte18) {
        Bytes bytes(size, 0);
        const std::string magic = "SQLite format 3";
        std::copy(magic.begin(), magic.begin() + static_cast<std::ptrdiff_t>(std::min(size, magic.size())),
                  bytes.begin());
        if (size > 18)
            bytes[18] = byte18;
        return bytes;
    };
    // The journal mode is read from offset 18, so 18 bytes are one too few and 19 are just enough.
    // A value other than 1 or 2 is shown as an unsigned number, hence 255 and not -1.
    EXPECT_EQ(BackupUnlocker::sqliteJournalName(header(18, 0)), "unknown");
    EXPECT_EQ(BackupUnlocker::sqliteJournalName(header(19, 1)), "delete");
    EXPECT_EQ(BackupUnlocker::sqliteJournalName(header(100, 2)), "wal");
    EXPECT_EQ(BackupUnlocker::sqliteJournalName(header(19, 0)), "other(0)");
    EXPECT_EQ(BackupUnlocker::sqliteJournalName(header(19, 255)), "other(255)");

    // The 15 visible characters are enough; the NUL that follows them in a real SQLite file is not
    // asked for. The comparison is case-sensitive.
    EXPECT_TRUE(BackupUnlocker::hasSQLiteHeader(header(15, 0)));
    EXPECT_FALSE(BackupUnlocker::hasSQLiteHeader(header(14, 0)));
    Bytes lower = header(16, 0);
    lower[0] = 's';
    EXPECT_FALSE(BackupUnlocker::hasSQLiteHeader(lower));
}

TEST_F(OpenedBackupTest, UnencryptedBackupIsUsedInPlace) {
    const fs::path folder = dir_ / "backup";
    PlainBackup plain;
    plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
    BackupFixture::writePlain(folder, plain);

    Recorder recorder;
    // The very first check would cancel. The open still succeeds, because a backup that is not
    // encrypted never reaches a check, and the count of 0 below confirms it.
    recorder.cancelAt = 1;
    auto opened = OpenedBackup::open(folder, "ignored", recorder.progressCallback(), recorder.check(),
                                     recorder.reportCallback());
    EXPECT_EQ(opened->url(), folder);
    EXPECT_FALSE(opened->info().isEncrypted);
    EXPECT_FALSE(opened->unlocker());
    EXPECT_FALSE(opened->usesTemporaryManifest());
    EXPECT_FALSE(opened->tempDirectory());
    EXPECT_FALSE(opened->unlockReport());
    EXPECT_EQ(opened->manifestDatabaseURL(), folder / "Manifest.db");
    EXPECT_EQ(recorder.checks, 0);
    EXPECT_TRUE(recorder.progress.empty());
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_TRUE(leftovers().empty());
    // Cleaning up twice must do no harm. With no temporary copy, the manifest in use is the
    // backup's own file, so it must still be there afterwards.
    opened->cleanup();
    opened->cleanup();
    EXPECT_TRUE(fs::exists(folder / "Manifest.db"));
}

TEST_F(OpenedBackupTest, RightPasswordDecryptsAndConvertsManifest) {
    const fs::path folder = dir_ / "backup";
    const EncryptedBackup backup = encryptedBackup(dir_, /*wal=*/true);
    BackupFixture::writeEncrypted(folder, backup);
    // Taken before the open, so that the end of the test can show that the encrypted file still
    // has the same bytes.
    const std::string encryptedBefore = readFile(folder / "Manifest.db");

    Recorder recorder;
    auto opened = OpenedBackup::open(folder, kPassword, recorder.progressCallback(), recorder.check(),
                                     recorder.reportCallback());
    ASSERT_TRUE(opened->unlocker());
    EXPECT_TRUE(opened->info().isEncrypted);
    EXPECT_EQ(opened->unlocker()->keyBag.unwrappedClassKeyCount(), backup.keyBag.classKeys.size());
    // The Manifest.db key has served once the copy is converted: it is wiped then, not kept for the whole
    // scan or export (the class keys stay, for the media files).
    EXPECT_FALSE(opened->unlocker()->manifestKey);

    // One progress report, before the derivation.
    ASSERT_EQ(recorder.progress.size(), 1u);
    EXPECT_EQ(recorder.progress[0],
              (ExportProgress{ExportProgress::Phase::unlocking, "Unlocking backup\u2026", 0, 1}));
    // The same seven checks that CancellationAtEachCheck steps through. Adding or removing a check
    // in the open changes both tests.
    EXPECT_EQ(recorder.checks, 7);

    // The decrypted copy lives alone in a private folder and has been folded out of WAL mode.
    ASSERT_TRUE(opened->tempDirectory());
    const fs::path temp = *opened->tempDirectory();
    EXPECT_TRUE(opened->usesTemporaryManifest());
    EXPECT_EQ(temp.parent_path(), tmp());
    const std::string name = temp.filename().string();
    // The clean-up call further down is given this same prefix, so the folder does match what it
    // looks for and has to survive for another reason than its name.
    EXPECT_TRUE(name.starts_with("Corvale-manifest-")) << name;
    EXPECT_EQ(name.size(), std::string("Corvale-manifest-").size() + 36);
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(opened->manifestDatabaseURL(), temp / "Manifest.db");
    const std::string copy = readFile(temp / "Manifest.db");
    ASSERT_GT(copy.size(), 19u);
    EXPECT_EQ(copy.substr(0, 15), "SQLite format 3");
    // Byte 18 is 1 for a rollback journal and 2 for WAL. The fixture's manifest was made with 2,
    // so a 1 here proves the conversion took place.
    EXPECT_EQ(copy[18], 1) << "still in WAL mode";
    // The whole file index, decrypted: for this user alone, and kept from the clean-up of another scan or
    // export that starts meanwhile for as long as this one has the backup open.
    ASSERT_EQ(::stat((temp / "Manifest.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FileSystem::removeAbandonedTemporaryFolders({"Corvale-", "Corvale-manifest-"});
    EXPECT_TRUE(fs::exists(temp / "Manifest.db"));
    EXPECT_EQ(SQLiteConnection(temp / "Manifest.db").scalar("SELECT relativePath FROM Files"),
              "ChatStorage.sqlite");

    BackupUnlockReport expected;
    expected.keyBagParsed = true;
    expected.classKeyCount = static_cast<std::int64_t>(backup.keyBag.classKeys.size());
    expected.classKeysUnwrapped = expected.classKeyCount;
    // encryptedBackup() sets no class for the ManifestKey, so this is the fixture's default.
    expected.manifestKeyClass = 3;
    // The two sizes come from different places: the encrypted one from the file on disk, the
    // decrypted one from the bytes the fixture started with.
    expected.manifestCipherByteCount = static_cast<std::int64_t>(encryptedBefore.size());
    expected.manifestDecryptedByteCount = static_cast<std::int64_t>(backup.manifestDB->size());
    expected.sqliteHeaderOK = true;
    // The report keeps the mode the manifest had when it was decrypted, so it says "wal" although
    // the converted copy now carries a 1 in byte 18.
    expected.sqliteJournal = "wal";
    expected.openedAsWritableCopy = true;
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], expected);
    EXPECT_EQ(opened->unlockReport(), expected);
    // Diagnostic lines are meant to be shown or passed on, so none of them may contain the
    // password.
    for (const std::string& line : expected.diagnosticLines())
        EXPECT_EQ(line.find(kPassword), std::string::npos);

    // The backup itself is never written to.
    EXPECT_EQ(readFile(folder / "Manifest.db"), encryptedBefore);
    EXPECT_FALSE(fs::exists(folder / "Manifest.db-wal"));

    // Every open unlocks again into a folder of its own.
    auto second = OpenedBackup::open(folder, kPassword);
    ASSERT_TRUE(second->tempDirectory());
    EXPECT_NE(*second->tempDirectory(), temp);
    second->cleanup();

    opened->cleanup();
    // Empty only because both opens were cleaned up: each has a folder of its own, and cleaning
    // one leaves the other in place.
    EXPECT_TRUE(leftovers().empty());
    opened->cleanup();
}

TEST_F(OpenedBackupTest, PasswordsThatDoNotUnlock) {
    const fs::path folder = dir_ / "backup";
    BackupFixture::writeEncrypted(folder, encryptedBackup(dir_));

    struct Case {
        std::optional<std::string> password;
        CorvaleError expected;
        // Whether the attempt gets as far as the progress report that precedes the key derivation.
        // A missing or empty password is turned down before it, a wrong one only after it.
        bool derives;
    };
    const std::vector<Case> cases = {
        {std::nullopt, CorvaleError::needsBackupPassword(), false},
        {"", CorvaleError::needsBackupPassword(), false},
        // Not trimmed: a space is a password like any other.
        {" ", CorvaleError::wrongBackupPassword(), true},
        {"correct horse ", CorvaleError::wrongBackupPassword(), true},
        {"Correct horse", CorvaleError::wrongBackupPassword(), true},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        const std::optional<CorvaleError> error = corvaleError([&] {
            OpenedBackup::open(folder, c.password, recorder.progressCallback(), recorder.check(),
                               recorder.reportCallback());
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.expected) << c.password.value_or("<none>");
        EXPECT_EQ(recorder.progress.size(), c.derives ? 1u : 0u);
        EXPECT_TRUE(recorder.reports.empty());
        // The single space would be found in almost any sentence, so only the longer passwords are
        // searched for in the error text.
        if (c.password && c.password->size() > 3) {
            EXPECT_EQ(error->errorDescription().find(*c.password), std::string::npos);
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(OpenedBackupTest, TemporaryFolderThatCannotBeMade) {
    const fs::path folder = dir_ / "backup";
    BackupFixture::writeEncrypted(folder, encryptedBackup(dir_));
    writeFile(dir_ / "not-a-folder", "x");
    // The temporary directory is now a regular file, so no folder can be created below it.
    setenv("TMPDIR", (dir_ / "not-a-folder").c_str(), 1);
    Recorder recorder;
    // This failure arrives as a std::system_error and not as a CorvaleError, which is why
    // corvaleError() is not used here. It comes before the unlock report is sent, although the
    // password is right.
    EXPECT_THROW(OpenedBackup::open(folder, kPassword, {}, {}, recorder.reportCallback()), std::system_error);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(OpenedBackupTest, ManifestKeyProblems) {
    // Without a ManifestKey the unlock succeeds and the decryption fails, after the folder was made.
    {
        EncryptedBackup backup = encryptedBackup(dir_);
        // Leaves the backup without a ManifestKey while its key bag stays intact, so the password
        // still unlocks the class keys.
        backup.manifestKeyClass.reset();
        const fs::path folder = dir_ / "no-key";
        BackupFixture::writeEncrypted(folder, backup);
        Recorder recorder;
        const auto error =
            corvaleError([&] { OpenedBackup::open(folder, kPassword, {}, {}, recorder.reportCallback()); });
        EXPECT_EQ(error,
                  CorvaleError::manifestDecryptFailed("ManifestKey is missing after the key bag unlocked."));
        ASSERT_EQ(recorder.reports.size(), 1u);
        const BackupUnlockReport& report = recorder.reports[0];
        EXPECT_TRUE(report.keyBagParsed);
        EXPECT_EQ(report.classKeysUnwrapped, 4);
        EXPECT_FALSE(report.manifestKeyClass);
        // The size of the encrypted file is noted even though there is no key to decrypt it with;
        // the decrypted count stays at 0.
        EXPECT_EQ(report.manifestCipherByteCount,
                  static_cast<std::int64_t>(fs::file_size(folder / "Manifest.db")));
        EXPECT_EQ(report.manifestDecryptedByteCount, 0);
        EXPECT_FALSE(report.sqliteHeaderOK);
        EXPECT_EQ(report.sqliteJournal, "unknown");
        EXPECT_FALSE(report.openedAsWritableCopy);
        EXPECT_TRUE(leftovers().empty());
    }
    // Without a key bag nothing can be unlocked.
    {
        const fs::path folder = dir_ / "no-key-bag";
        PlainBackup plain;
        // The property list says the backup is encrypted, but writePlain adds no key bag, so the
        // open stops before there is anything to report.
        plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(true)};
        BackupFixture::writePlain(folder, plain);
        Recorder recorder;
        const auto error =
            corvaleError([&] { OpenedBackup::open(folder, kPassword, {}, {}, recorder.reportCallback()); });
        EXPECT_EQ(error, CorvaleError::ioFailure("This encrypted backup is missing BackupKeyBag."));
        EXPECT_TRUE(recorder.reports.empty());
        EXPECT_TRUE(leftovers().empty());
    }
    // A ManifestKey that names a class the bag lacks, or is too short, fails in the unlock: no report.
    struct Case {
        std::string name;
        Bytes manifestKey;
        CorvaleError expected;
    };
    EncryptedBackup base = encryptedBackup(dir_);
    // The key is wrapped with the real key of class 3 but labelled as class 7. The bag has no
    // class 7, so the error names the class that the label asks for.
    const Bytes wrapped =
        KeyBagFixture::persistentKey(7, BackupFixture::classKey(base.keyBag, 3), base.manifestDBKey);
    const std::vector<Case> cases = {
        {"absent-class", wrapped, CorvaleError::ioFailure("This backup is missing protection class 7.")},
        {"three-bytes", Bytes{3, 0, 0},
         CorvaleError::ioFailure("A backup file is missing its encryption key.")},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of base, so the ManifestKey of one case does not
        // carry over into the next.
        EncryptedBackup backup = base;
        backup.manifestKeyBytes = c.manifestKey;
        const fs::path folder = dir_ / c.name;
        BackupFixture::writeEncrypted(folder, backup);
        Recorder recorder;
        const auto error =
            corvaleError([&] { OpenedBackup::open(folder, kPassword, {}, {}, recorder.reportCallback()); });
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_TRUE(recorder.reports.empty()) << c.name;
        EXPECT_TRUE(leftovers().empty()) << c.name;
    }
}

TEST_F(OpenedBackupTest, DecryptedManifestThatIsNoSQLiteFile) {
    EncryptedBackup backup = encryptedBackup(dir_);
    // The key is right and decryption works; only the content is wrong. The 100 bytes are padded
    // to the next multiple of 16, which is 7 × 16 = 112.
    backup.manifestDB = std::string(100, 'x');
    const fs::path folder = dir_ / "backup";
    BackupFixture::writeEncrypted(folder, backup);
    const std::int64_t cipherSize = static_cast<std::int64_t>(fs::file_size(folder / "Manifest.db"));
    // Pinned with an assertion because the expected error text below spells out both sizes.
    ASSERT_EQ(cipherSize, 112);

    Recorder recorder;
    const auto error =
        corvaleError([&] { OpenedBackup::open(folder, kPassword, {}, {}, recorder.reportCallback()); });
    EXPECT_EQ(error,
              CorvaleError::manifestDecryptFailed("Decrypted 100 bytes from 112-byte Manifest.db, but the "
                                                  "file does not start with a SQLite header."));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].manifestKeyClass, 3u);
    EXPECT_EQ(recorder.reports[0].manifestCipherByteCount, cipherSize);
    EXPECT_FALSE(recorder.reports[0].sqliteHeaderOK);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(OpenedBackupTest, ManifestWithATrailingPartialBlock) {
    // Bytes past the last whole block are ignored, as Finder never writes them.
    EncryptedBackup backup = encryptedBackup(dir_);
    const fs::path folder = dir_ / "backup";
    BackupFixture::writeEncrypted(folder, backup);
    std::string cipher = readFile(folder / "Manifest.db");
    // Adds four bytes, too few for another block. The decrypted copy must not change, while the
    // report counts the file as it lies on disk, with the four bytes included.
    writeFile(folder / "Manifest.db", cipher + "tail");
    auto opened = OpenedBackup::open(folder, kPassword);
    // A byte-for-byte comparison works here because this manifest is in rollback-journal mode. One
    // in WAL mode would be converted and its header would differ.
    EXPECT_EQ(readFile(opened->manifestDatabaseURL()), *backup.manifestDB);
    ASSERT_TRUE(opened->unlockReport());
    EXPECT_EQ(opened->unlockReport()->manifestCipherByteCount, static_cast<std::int64_t>(cipher.size() + 4));
    opened->cleanup();
}

TEST_F(OpenedBackupTest, CancellationAtEachCheck) {
    const fs::path folder = dir_ / "backup";
    BackupFixture::writeEncrypted(folder, encryptedBackup(dir_));
    // Checks in order: unlock entry, after parsing, key bag entry, between the derivations, after them,
    // after the folder was made, after the decryption. Only the last two come after the folder exists.
    for (int at = 1; at <= 7; ++at) {
        Recorder recorder;
        recorder.cancelAt = at;
        const auto error = corvaleError([&] {
            OpenedBackup::open(folder, kPassword, recorder.progressCallback(), recorder.check(),
                               recorder.reportCallback());
        });
        EXPECT_EQ(error, CorvaleError::cancelled()) << at;
        // The open must stop at the check that answered true and not ask again.
        EXPECT_EQ(recorder.checks, at);
        // The progress report is sent between the first and the second check, so only a
        // cancellation at the first one leaves none.
        EXPECT_EQ(recorder.progress.size(), at == 1 ? 0u : 1u) << at;
        // From the sixth check on the unlock has succeeded, and a cancelled open still delivers
        // its report, once and filled in as far as it got.
        EXPECT_EQ(recorder.reports.size(), at >= 6 ? 1u : 0u) << at;
        if (at == 6) {
            // At the sixth check the class of the ManifestKey is known, but the encrypted manifest
            // has not been measured yet.
            EXPECT_EQ(recorder.reports[0].manifestCipherByteCount, 0);
            EXPECT_EQ(recorder.reports[0].manifestKeyClass, 3u);
        }
        if (at == 7) {
            // At the seventh check the encrypted size is recorded, while the decrypted size is
            // still 0: it is filled in only after that check.
            EXPECT_GT(recorder.reports[0].manifestCipherByteCount, 0);
            EXPECT_EQ(recorder.reports[0].manifestDecryptedByteCount, 0);
        }
        EXPECT_TRUE(leftovers().empty()) << at;
    }
}

TEST_F(OpenedBackupTest, MaterializeAndCopyPlainAndEncryptedFiles) {
    const fs::path folder = dir_ / "backup";
    EncryptedBackup backup = encryptedBackup(dir_);
    // 5,000,000 is a multiple of 16, so the last block holds just 3 bytes of content. Padding that
    // is not removed, or removed wrongly, shows up in the comparison.
    const std::string big(5'000'000 + 3, 'b');
    backup.storedFiles = {
        {"aa01", "small secret", KeyBagFixture::sampleKey(1), 3},
        {"bb02", big, KeyBagFixture::sampleKey(2), 2},
    };
    BackupFixture::writeEncrypted(folder, backup);
    BackupFixture::writeStoredFile(folder, "cc03", "stored as it is");
    auto opened = OpenedBackup::open(folder, kPassword);

    // The manifest entries are built by hand instead of being read from the Files table.
    // persistentKey wraps the file's own key with its class key from the bag, so the opened backup
    // can unwrap it. The 12 is the length of "small secret".
    const ManifestFile small{"aa01",
                             "d",
                             "Message/Media/a.jpg",
                             1,
                             BackupFixture::persistentKey(backup.keyBag, backup.storedFiles[0]),
                             12};
    const ManifestFile large{"bb02",
                             "d",
                             "Message/Media/b.mp4",
                             1,
                             BackupFixture::persistentKey(backup.keyBag, backup.storedFiles[1]),
                             std::nullopt};
    // Without a key the file is copied as it is, even though the backup around it is encrypted.
    const ManifestFile unkeyed{"cc03", "d", "Message/Media/c.txt", 1, std::nullopt, std::nullopt};

    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    // The old content is longer than the new on purpose: a write that did not replace the whole
    // file would leave its tail behind.
    writeFile(out / "a", "old content that is longer");
    opened->materialize(small, out / "a");
    EXPECT_EQ(readFile(out / "a"), "small secret");
    opened->materialize(large, out / "b");
    EXPECT_EQ(readFile(out / "b"), big);
    opened->materialize(unkeyed, out / "c");
    EXPECT_EQ(readFile(out / "c"), "stored as it is");

    EXPECT_EQ(opened->sourceSize(small), 12);
    // With no stated size the answer is the size of the stored file, which here is the encrypted
    // one and not the length of the content.
    EXPECT_EQ(opened->sourceSize(large), static_cast<std::int64_t>(fs::file_size(folder / "bb" / "bb02")));

    // With an opened backup, copyBackupFile decrypts too.
    TemporaryBackupDatabase::copyBackupFile(folder, small, out / "a2", opened.get());
    EXPECT_EQ(readFile(out / "a2"), "small secret");

    // The same keyed file in a backup opened without an unlocker is copied unchanged.
    const fs::path plainFolder = dir_ / "plain";
    PlainBackup plain;
    plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
    plain.storedFiles = {{"aa01", readFile(folder / "aa" / "aa01")}};
    BackupFixture::writePlain(plainFolder, plain);
    auto plainOpened = OpenedBackup::open(plainFolder, std::nullopt);
    plainOpened->materialize(small, out / "p");
    EXPECT_EQ(readFile(out / "p"), readFile(folder / "aa" / "aa01"));

    // Missing stored files and ids that must not reach a path fail alike, and so does a wrong key.
    const std::string missingText = "Missing backup file for Message/Media/x.jpg.";
    // "dd04" is a proper id with no file behind it; the other four are refused by the rules in
    // LocationRules. The message is the same for all of them and names the relative path, not the
    // id.
    for (const std::string id : {"dd04", "..", "../aa01", "/etc/hosts", "aa/aa01"}) {
        ManifestFile missing = small;
        missing.fileID = id;
        missing.relativePath = "Message/Media/x.jpg";
        EXPECT_EQ(corvaleError([&] { opened->materialize(missing, out / "m"); }),
                  CorvaleError::chatStorageUnreadable(missingText))
            << id;
        EXPECT_EQ(corvaleError(
                      [&] { TemporaryBackupDatabase::copyBackupFile(folder, missing, out / "m", nullptr); }),
                  CorvaleError::chatStorageUnreadable(missingText))
            << id;
        // Asking for the size of such a file is not an error: the answer is 0.
        EXPECT_EQ(opened->sourceSize(ManifestFile{id, "d", "x", 1, std::nullopt, std::nullopt}), 0) << id;
    }
    EXPECT_FALSE(fs::exists(out / "m"));
    ManifestFile wrongClass = small;
    wrongClass.encryptionKey =
        KeyBagFixture::persistentKey(9, KeyBagFixture::sampleKey(9), KeyBagFixture::sampleKey(1));
    EXPECT_EQ(corvaleError([&] { opened->materialize(wrongClass, out / "a"); }),
              CorvaleError::ioFailure("This backup is missing protection class 9."));
    // The failed attempt was aimed at an existing file, which must keep its content: the key
    // problem shows before the destination is replaced.
    EXPECT_EQ(readFile(out / "a"), "small secret");

    opened->cleanup();
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(OpenedBackupTest, SourceSizes) {
    const fs::path folder = dir_ / "plain";
    PlainBackup plain;
    plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
    plain.storedFiles = {{"ab01", "12345"}};
    BackupFixture::writePlain(folder, plain);
    auto opened = OpenedBackup::open(folder, std::nullopt);
    auto file = [](std::string id, std::optional<std::int64_t> size) {
        return ManifestFile{std::move(id), "d", "Message/Media/x", 1, std::nullopt, size};
    };
    // A stated size of 0 or more is returned as it stands, even when the stored file has 5 bytes.
    // A negative or absent one falls back to the size on disk, and a missing file gives 0.
    EXPECT_EQ(opened->sourceSize(file("ab01", 0)), 0);
    EXPECT_EQ(opened->sourceSize(file("ab01", 99)), 99);
    EXPECT_EQ(opened->sourceSize(file("ab01", -1)), 5);
    EXPECT_EQ(opened->sourceSize(file("ab01", std::nullopt)), 5);
    EXPECT_EQ(opened->sourceSize(file("zz99", std::nullopt)), 0);
}

TEST_F(OpenedBackupTest, CopiesADatabaseWithItsWriteAheadLog) {
    // ChatStorage.sqlite as the phone leaves it: the newest row only in the -wal file.
    const fs::path source = dir_ / "phone" / "ChatStorage.sqlite";
    fs::create_directories(source.parent_path());
    WALDatabase::write(source, "CREATE TABLE T (v TEXT); INSERT INTO T VALUES ('committed');",
                       "INSERT INTO T VALUES ('in the log');");
    // The position in this list gives each part its id: f000 for the database, f100 for the log
    // and f200 for the shared-memory file. files[0] below is therefore the database.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"ChatStorage.sqlite", readFile(source)},
        {"ChatStorage.sqlite-wal", readFile(source.string() + "-wal")},
        {"ChatStorage.sqlite-shm", readFile(source.string() + "-shm")},
    };

    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const fs::path folder = dir_ / (encrypted ? "enc" : "plain");
        std::vector<ManifestFile> files;
        EncryptedBackup backup = encryptedBackup(dir_);
        PlainBackup plain;
        plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string id = "f" + std::to_string(i) + "00";
            EncryptedStoredFile stored{id, parts[i].second,
                                       KeyBagFixture::sampleKey(static_cast<std::uint32_t>(i)), 3};
            backup.storedFiles.push_back(stored);
            plain.storedFiles.push_back({id, parts[i].second});
            // The entries carry keys in both rounds. In the plain round the backup has no
            // unlocker, so the keys are ignored and the bytes copied unchanged.
            files.push_back(ManifestFile{id, "d", parts[i].first, 1,
                                         BackupFixture::persistentKey(backup.keyBag, stored),
                                         static_cast<std::int64_t>(parts[i].second.size())});
        }
        if (encrypted)
            BackupFixture::writeEncrypted(folder, backup);
        else
            BackupFixture::writePlain(folder, plain);
        auto opened = OpenedBackup::open(folder, kPassword);

        const fs::path copyFolder = dir_ / (encrypted ? "copy-enc" : "copy-plain");
        fs::create_directories(copyFolder);
        // The database goes through materialize and its companions through copyBackupFile, so both
        // ways are tried in each round.
        opened->materialize(files[0], copyFolder / files[0].relativePath);
        for (std::size_t i = 1; i < files.size(); ++i)
            TemporaryBackupDatabase::copyBackupFile(folder, files[i], copyFolder / files[i].relativePath,
                                                    opened.get());
        // This comparison has to come before SQLite opens the copy, since opening and closing a
        // WAL database can fold the log into the main file and remove it.
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(readFile(copyFolder / parts[i].first), parts[i].second) << parts[i].first;
        // SQLite finds the log by adding "-wal" to the database's name, so the copies must keep
        // their names and lie side by side. Without the log the result would be just "committed".
        EXPECT_EQ(
            SQLiteConnection(copyFolder / "ChatStorage.sqlite").scalar("SELECT group_concat(v, '+') FROM T"),
            "committed+in the log");
        opened->cleanup();
    }

    // Without an opened backup the destination must be new.
    const fs::path folder = dir_ / "plain";
    const ManifestFile db{"f000", "d", "ChatStorage.sqlite", 1, std::nullopt, std::nullopt};
    const fs::path target = dir_ / "fresh.sqlite";
    TemporaryBackupDatabase::copyBackupFile(folder, db, target, nullptr);
    EXPECT_EQ(readFile(target), parts[0].second);
    // The target exists by now, and this path refuses to replace it, unlike materialize, which
    // replaces an existing file.
    EXPECT_THROW(TemporaryBackupDatabase::copyBackupFile(folder, db, target, nullptr), fs::filesystem_error);
    EXPECT_TRUE(leftovers().empty());
}

// The naming rules allow final names of up to 255 bytes; every writer must get such a file onto the disk,
// which a temporary name built from the final one cannot do past 213 bytes.
TEST_F(OpenedBackupTest, LongFileNamesThroughEveryWritePath) {
    const fs::path folder = dir_ / "backup";
    EncryptedBackup backup = encryptedBackup(dir_);
    const std::string big(5'000'000 + 3, 'b');
    backup.storedFiles = {
        {"aa01", "small secret", KeyBagFixture::sampleKey(1), 3},
        {"bb02", big, KeyBagFixture::sampleKey(2), 2},
    };
    BackupFixture::writeEncrypted(folder, backup);
    auto opened = OpenedBackup::open(folder, kPassword);
    const ManifestFile small{"aa01",
                             "d",
                             "Message/Media/a.jpg",
                             1,
                             BackupFixture::persistentKey(backup.keyBag, backup.storedFiles[0]),
                             12};
    const ManifestFile large{"bb02",
                             "d",
                             "Message/Media/b.mp4",
                             1,
                             BackupFixture::persistentKey(backup.keyBag, backup.storedFiles[1]),
                             std::nullopt};

    const fs::path plainFolder = dir_ / "plain";
    PlainBackup plain;
    plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
    plain.storedFiles = {{"cc03", "stored as it is"}};
    BackupFixture::writePlain(plainFolder, plain);
    auto plainOpened = OpenedBackup::open(plainFolder, std::nullopt);
    const ManifestFile unkeyed{"cc03", "d", "Message/Media/c.txt", 1, std::nullopt, std::nullopt};

    // umask can only be read by setting it, so the old value is put back at once. The setting
    // belongs to the whole process.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    // 213 is the last length at which a temporary name 42 bytes longer than the final one still
    // fits into 255, 214 the first at which it does not, and 255 the limit itself.
    for (const std::size_t length : {std::size_t{213}, std::size_t{214}, std::size_t{255}}) {
        const fs::path out = dir_ / ("out-" + std::to_string(length));
        fs::create_directories(out);
        const std::string name = std::string(length - 4, 'n') + ".jpg";
        ASSERT_EQ(name.size(), length);
        // Each entry writes the same target in its own way. The lambdas capture the surrounding
        // variables by reference, so the table must not outlive them.
        const struct {
            const char* path;
            std::function<void(const fs::path&)> write;
            std::string expected;
        } writers[] = {
            {"writeFileAtomically",
             [](const fs::path& to) { FileSystem::writeFileAtomically(to, "written"); }, "written"},
            {"copyFileAtomically",
             [&](const fs::path& to) { FileSystem::copyFileAtomically(plainFolder / "cc" / "cc03", to); },
             "stored as it is"},
            {"plain materialize", [&](const fs::path& to) { plainOpened->materialize(unkeyed, to); },
             "stored as it is"},
            {"whole-file decryption", [&](const fs::path& to) { opened->materialize(small, to); },
             "small secret"},
            {"streamed decryption", [&](const fs::path& to) { opened->materialize(large, to); }, big},
            {"copyBackupFile",
             [&](const fs::path& to) {
                 TemporaryBackupDatabase::copyBackupFile(folder, small, to, opened.get());
             },
             "small secret"},
        };
        for (const auto& writer : writers) {
            const fs::path target = out / name;
            writer.write(target);
            EXPECT_EQ(readFile(target), writer.expected) << writer.path << ", " << length << " bytes";
            // Written under a private temporary name, it ends with the usual mode, and nothing else is left
            // in the folder.
            struct stat info {};
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            // The expected mode follows the umask of the machine running the test: 022 gives 0644,
            // 077 gives 0600.
            EXPECT_EQ(info.st_mode & 0777, 0644u & ~umask) << writer.path;
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1) << writer.path;
            // Makes the next writer create the file itself. Two neighbouring writers expect the
            // same text, "stored as it is", so one that wrote nothing could otherwise pass on the
            // file of the one before.
            fs::remove(target);
        }
    }
    // Only the encrypted backup has a temporary folder to remove; plainOpened uses its manifest in
    // place.
    opened->cleanup();
}
