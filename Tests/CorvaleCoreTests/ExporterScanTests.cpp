#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupFixture.hpp"
#include "ChatStorageFixture.hpp"
#include "Export/Exporter.hpp"
#include "KeyBagFixture.hpp"
#include "KeyedArchiveFixture.hpp"
#include "ManifestFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "RecordPrinters.hpp"
#include "TempDir.hpp"
#include "WALDatabase.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "scan password";
const std::string kDomain(ManifestFixture::whatsAppDomain);

std::vector<BackupEntry> chatDatabaseEntries(const fs::path& scratch, const ChatDatabase& chat) {
    return WhatsAppBackupFixture::chatDatabaseEntries(scratch, chat);
}

// The password alone decides the kind of backup: with one the fixture writes an encrypted backup,
// with nullopt a plain one.
void writeBackup(const fs::path& folder, const fs::path& scratch, const std::vector<BackupEntry>& entries,
                 bool encrypted) {
    WhatsAppBackupFixture::write(folder, scratch, entries,
                                 encrypted ? std::optional<std::string>(kPassword) : std::nullopt);
}

std::string media(std::string_view jid, std::string_view name) {
    return WhatsAppBackupFixture::mediaPath(jid, name);
}

const std::string kAlice = "4915112345678@s.whatsapp.net";
const std::string kGroup = "120363000000000001@g.us";
const std::string kBob = "4915187654321@s.whatsapp.net";

// Alice (3 messages, one with a photo), a group (2 messages, a video), a chat without messages or media,
// a chat without an identifier (1 message), Bob (no chat record, one voice note by path only), a
// thumbnail side file and a document.
std::vector<BackupEntry> smallBackup(const fs::path& scratch, bool encrypted) {
    // Messages and media items point at each other: message 11 names item 50 and item 50 names
    // message 11, likewise 20 and 51. Bob's voice note and Alice's document have no row here, so a
    // scan can assign them to a chat only by the identifier in their path.
    const ChatDatabase chat{
        "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES "
        "(1, '" +
            kAlice + "', 'Alice'), (2, '" + kGroup +
            "', 'Family'), (3, 'empty@s.whatsapp.net', 'Nobody'),"
            " (4, '', 'Nameless');"
            "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZMEDIAITEM) VALUES "
            "(10, 1, 700000000, 'hi', 0, NULL), (11, 1, 700000100, NULL, 1, 50), (12, 1, 700000200, 'bye', "
            "0, NULL),"
            " (20, 2, 700000300, 'group', 0, 51), (21, 2, 700000400, 'more', 1, NULL), (40, 4, 700000500, "
            "'x', 0, NULL);"
            "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES "
            "(50, 11, 'Media/" +
            kAlice + "/a/b/photo.jpg'), (51, 20, 'Media/" + kGroup + "/a/b/clip.mp4');",
        std::nullopt};
    std::vector<BackupEntry> entries = chatDatabaseEntries(scratch / "chat", chat);
    entries.push_back({media(kAlice, "photo.jpg"), std::string(1000, 'p'), 1000});
    // A side file adds to skippedThumbnailCount alone; its single byte must not show up in the
    // file count or the total.
    entries.push_back({media(kAlice, "photo.jpg.thumb"), "t", 1});
    entries.push_back({media(kGroup, "clip.mp4"), std::string(300, 'v'), 300});
    // Encrypted backups state every size (their stored files are padded); a plain one may not.
    entries.push_back({media(kBob, "note.opus"), std::string(77, 'o'),
                       encrypted ? std::optional<std::int64_t>(77) : std::nullopt});
    entries.push_back({media(kAlice, "report.pdf"), std::string(20, 'd'), 20});
    return entries;
}

// The two fours for chats come from different sets. chatCount follows the four stored chat rows,
// including the one without messages or media, while the list drops that row and gains Bob, who is
// known by his media path only. Alice's 1020 bytes are the photo's 1000 plus the document's 20,
// and the chat without an identifier is listed under one made from its primary key, "chat-4".
ScanResult expectedSmallScan() {
    ScanResult expected;
    expected.chatCount = 4;
    expected.mediaFileCount = 4;
    expected.totalBytes = 1000 + 300 + 77 + 20;
    expected.statsByKind = {{MediaKind::photos, {1, 1000}},
                            {MediaKind::videos, {1, 300}},
                            {MediaKind::voiceNotes, {1, 77}},
                            {MediaKind::documents, {1, 20}}};
    expected.skippedThumbnailCount = 1;
    expected.hasChatStorage = true;
    expected.whatsAppDomain = kDomain;
    // By name: "+49 151 ..." (Bob's formatted phone) sorts before letters.
    expected.chats = {
        {kBob, "+4915187654321", 0, 1, 77},
        {kAlice, "Alice", 3, 2, 1020},
        {kGroup, "Family", 2, 1, 300},
        {"chat-4", "Nameless", 1, 0, 0},
    };
    return expected;
}

// Points the temporary directory at a folder of the test's own, so every folder a scan leaves shows up.
class ExporterScanTest : public ::testing::Test {
protected:
    // Runs after each test of the fixture, so a test that puts its own files into the redirected
    // directory has to remove them before it ends.
    void TearDown() override { EXPECT_TRUE(leftovers().empty()) << "a scan left a temporary folder"; }

    // Scratch and backup folders sit beside "tmp", not inside it, so they never count as
    // leftovers.
    fs::path scratch() const { return dir_ / "scratch"; }
    fs::path backup() const { return dir_ / "backup"; }
    std::vector<std::string> leftovers() const { return redirect_.leftovers(); }
    // Time zone and locale are fixed so that results do not depend on the machine. An empty check
    // means the scan cannot be cancelled.
    ScanResult scan(std::optional<std::string> password = std::nullopt, const CancellationCheck& check = {}) {
        return Exporter("UTC", "en_US").scan(backup(), password, {}, check);
    }

    // Must stay declared before redirect_, whose initialiser uses it. Destruction runs the other
    // way round, so the redirect ends while this folder still exists.
    TempDir dir_;
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
};

// Flattens identifier, name and message count in list order, for example "chat-4=Nameless/1;", so
// a mismatch can be read directly in the failure text. Media counts and bytes are not part of it.
std::string chatNames(const ScanResult& result) {
    std::string names;
    for (const ScanChat& chat : result.chats)
        names += chat.jid + "=" + chat.name + "/" + std::to_string(chat.messageCount) + ";";
    return names;
}

TEST_F(ExporterScanTest, PlainAndEncryptedBackupsScanAlike) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        // Both passes use the same folder; without this, files of the plain backup would lie among
        // those of the encrypted one.
        fs::remove_all(backup());
        writeBackup(backup(), scratch(), smallBackup(scratch(), encrypted), encrypted);
        int reports = 0;
        // The unlock callback counts its calls: once for the encrypted backup, not at all for the
        // plain one, which has nothing to unlock.
        const ScanResult result =
            Exporter("UTC", "en_US")
                .scan(
                    backup(), encrypted ? std::optional(kPassword) : std::nullopt,
                    [&](const BackupUnlockReport&) { ++reports; }, [] { return false; });
        const ScanResult expected = expectedSmallScan();
        EXPECT_EQ(result.chatCount, expected.chatCount);
        EXPECT_EQ(result.mediaFileCount, expected.mediaFileCount);
        EXPECT_EQ(result.totalBytes, expected.totalBytes);
        EXPECT_EQ(result.statsByKind, expected.statsByKind);
        EXPECT_EQ(result.skippedThumbnailCount, expected.skippedThumbnailCount);
        EXPECT_EQ(result.hasChatStorage, expected.hasChatStorage);
        EXPECT_EQ(result.whatsAppDomain, expected.whatsAppDomain);
        EXPECT_EQ(chatNames(result), chatNames(expected));
        // Covers the whole struct, including media counts and bytes per chat. The single
        // comparisons before it show which part differs.
        EXPECT_EQ(result, expected);
        EXPECT_EQ(reports, encrypted ? 1 : 0);
        EXPECT_TRUE(leftovers().empty());
    }
}

// With no chat database in the backup, the chat list and chatCount both come from the identifiers
// in the media paths. Message counts are 0, and Alice's two files add up to 2 + 3 = 5 bytes.
TEST_F(ExporterScanTest, WithoutChatDatabaseTheMediaOwnersAreTheChats) {
    writeBackup(backup(), scratch(),
                {{media(kAlice, "a.jpg"), "aa", 2},
                 {media(kAlice, "b.jpg"), "bbb", 3},
                 {media("123@s.whatsapp.net", "c.mp4"), "c", 1}},
                false);
    const ScanResult result = scan();
    EXPECT_FALSE(result.hasChatStorage);
    EXPECT_EQ(result.chatCount, 2);
    // Too short for a phone number, the other owner is named by its identifier; "+" sorts before digits.
    EXPECT_EQ(result.chats, (std::vector<ScanChat>{{kAlice, "+4915112345678", 0, 2, 5},
                                                   {"123@s.whatsapp.net", "123@s.whatsapp.net", 0, 1, 1}}));
}

// A chat database that is listed but cannot be used does not fail the scan. hasChatStorage stays
// true, as the backup does contain one, while the chats are taken from the media paths as if it
// were absent.
TEST_F(ExporterScanTest, UnreadableChatDatabaseLeavesOnlyTheMediaOwners) {
    const std::vector<BackupEntry> mediaEntries{{media(kAlice, "a.jpg"), "aa", 2}};
    struct Case {
        const char* name;
        std::vector<BackupEntry> chatEntries;
        bool dropWAL;
    };
    // The second SQL string ends up in the write-ahead log rather than in the main database file,
    // which makes the log part of the data that a reader needs.
    std::vector<BackupEntry> walEntries = chatDatabaseEntries(
        scratch() / "wal", {"INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID) VALUES (1, '" + kAlice + "');",
                            std::string("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION) VALUES (1, 1);")});
    const std::vector<Case> cases{
        {"not a database", {{"ChatStorage.sqlite", std::string(4096, 'x'), std::nullopt}}, false},
        {"listed log file missing", walEntries, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backup());
        std::vector<BackupEntry> entries = c.chatEntries;
        entries.insert(entries.end(), mediaEntries.begin(), mediaEntries.end());
        writeBackup(backup(), scratch(), entries, false);
        // Deletes the stored log but leaves its manifest entry, so the backup promises a file it
        // does not have. Stored files are found by the ID derived from domain and relative path.
        // The assertion makes sure that a file really went; otherwise the case would scan an
        // intact backup.
        if (c.dropWAL) {
            const std::string walID = ManifestFixture::fileIDFor(kDomain, "ChatStorage.sqlite-wal");
            ASSERT_TRUE(fs::remove(BackupFixture::storedFilePath(backup(), walID)));
        }
        const ScanResult result = scan();
        EXPECT_TRUE(result.hasChatStorage);
        EXPECT_EQ(result.chatCount, 1);
        EXPECT_EQ(result.chats, (std::vector<ScanChat>{{kAlice, "+4915112345678", 0, 1, 2}}));
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ExporterScanTest, NewestRowsOfTheWriteAheadLogCount) {
    std::vector<BackupEntry> entries = chatDatabaseEntries(
        scratch() / "chat",
        {"INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAlice +
             "', 'Alice');"
             "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE) VALUES (1, 1, 700000000);",
         std::string("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE) VALUES (2, 1, 700000001);")});
    // Guards the set-up: SQL for the log makes the fixture return more than the database file
    // alone.
    ASSERT_EQ(entries.size(), 3u);
    writeBackup(backup(), scratch(), entries, true);
    const ScanResult result = scan(kPassword);
    ASSERT_EQ(result.chats.size(), 1u);
    // One message is in the main file and one in the log. A count of 1 would mean that the log was
    // not carried along when the database was copied out and decrypted.
    EXPECT_EQ(result.chats[0].messageCount, 2);
}

TEST_F(ExporterScanTest, IdentifiersAndNameOrder) {
    const std::string lid = "98765432109876@lid";
    std::vector<BackupEntry> entries = chatDatabaseEntries(
        scratch() / "chat",
        {"INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES "
         // The same chat stored twice, once with surrounding white space: one entry, the later title.
         "(1, '" +
             kAlice + "', 'Alice old'), (2, ' " + kAlice +
             "\n', 'Alice'),"
             // A linked identity and the phone chat of one person stay two entries during a scan.
             " (3, '" +
             lid +
             "', 'Carol'), (4, '4915100000003@s.whatsapp.net', 'Carol'),"
             // Names that differ only in case are ordered by identifier.
             " (5, 'b@s.whatsapp.net', 'dave'), (6, 'a@s.whatsapp.net', 'Dave');"
             "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION) VALUES (1, 1), (2, 2), (3, 2), (4, 3), (5, 4), (6, "
             "5),"
             " (7, 6);",
         std::nullopt});
    writeBackup(backup(), scratch(), entries, false);
    const ScanResult result = scan();
    // Counts the six stored rows, although the list has only five entries once Alice's two rows
    // are merged. Her messages add up across both rows: 1 + 2 = 3. The two Carols have equal
    // names, so their identifiers decide, and "4915..." comes before "9876...".
    EXPECT_EQ(result.chatCount, 6);
    EXPECT_EQ(chatNames(result), "4915112345678@s.whatsapp.net=Alice/3;"
                                 "4915100000003@s.whatsapp.net=Carol/1;" +
                                     lid +
                                     "=Carol/1;"
                                     "a@s.whatsapp.net=Dave/1;b@s.whatsapp.net=dave/1;");
}

TEST_F(ExporterScanTest, FailuresAndCancellationLeaveNothingBehind) {
    writeBackup(backup(), scratch(), smallBackup(scratch(), true), true);

    // Returns the error so that a test can compare its case. If the scan succeeds, the returned
    // value is only a filler that happens to equal the cancelled case; ADD_FAILURE is what makes
    // the test fail then. Exceptions of other types pass through.
    const auto errorOf = [&](std::optional<std::string> password, CancellationCheck check) -> CorvaleError {
        try {
            scan(std::move(password), check);
        } catch (const CorvaleError& e) {
            return e;
        }
        ADD_FAILURE() << "the scan succeeded";
        return CorvaleError::cancelled();
    };
    EXPECT_EQ(errorOf("wrong", {}).errorCase(), CorvaleError::Case::wrongBackupPassword);
    EXPECT_EQ(errorOf(std::nullopt, {}).errorCase(), CorvaleError::Case::needsBackupPassword);

    // The check answers true at its first call and then at its second, which stops the scan at two
    // different points. The counter must not go further: once cancelled, the scan may not ask
    // again and carry on.
    int checks = 0;
    EXPECT_EQ(errorOf(kPassword, [&] { return ++checks == 1; }).errorCase(), CorvaleError::Case::cancelled);
    EXPECT_EQ(checks, 1);
    checks = 0;
    EXPECT_EQ(errorOf(kPassword, [&] { return ++checks == 2; }).errorCase(), CorvaleError::Case::cancelled);
    EXPECT_EQ(checks, 2);

    // A Manifest.db without its table fails after the backup is open, and the decrypted copy goes.
    fs::remove_all(backup());
    // The key bag accepts the password, so unlocking succeeds. The manifest is a valid SQLite
    // file, but it holds the chat tables, so the failure can only come from reading it.
    EncryptedBackup broken;
    broken.keyBag = KeyBagFixture::standardLayout(kPassword, 3, 2);
    broken.manifestDB = chatDatabaseEntries(scratch() / "notmanifest", {"", std::nullopt})[0].bytes;
    BackupFixture::writeEncrypted(backup(), broken);
    EXPECT_EQ(errorOf(kPassword, {}).errorCase(), CorvaleError::Case::invalidDatabase);
}

// The locale picks the transcript style, here Portuguese for pt_BR and English for en_GB. A style
// passed to the constructor wins over the locale.
TEST(Exporter, StyleFollowsTheLocaleUnlessGiven) {
    EXPECT_EQ(Exporter("UTC", "pt_BR").transcriptStyle, TranscriptStyle::brazilianPortuguese());
    EXPECT_EQ(Exporter("UTC", "en_GB").transcriptStyle, TranscriptStyle::english());
    EXPECT_EQ(Exporter("UTC", "pt_BR", TranscriptStyle::english()).transcriptStyle,
              TranscriptStyle::english());
    EXPECT_FALSE(Exporter::defaultTimeZone().empty());
    EXPECT_FALSE(Exporter::defaultLocale().empty());
}

} // namespace

// The scan's database folder goes into the temporary directory, which need not exist yet; a folder that
// cannot be made at all must end the scan, not pass for a chat database without messages.
TEST_F(ExporterScanTest, TemporaryDirectoryIsMadeOrItsFailureEndsTheScan) {
    writeBackup(backup(), scratch(), smallBackup(scratch(), false), false);
    const fs::path missing = redirect_.folder() / "not" / "yet";
    const fs::path blocked = redirect_.folder() / "file" / "tmp";
    writeFile(redirect_.folder() / "file", "a file where a folder should be");
    {
        const TemporaryDirectoryRedirect restore(redirect_.folder()); // puts $TMPDIR back afterwards
        setenv("TMPDIR", missing.c_str(), 1);
        EXPECT_EQ(scan(), expectedSmallScan());
        EXPECT_TRUE(fs::is_empty(missing));
        setenv("TMPDIR", blocked.c_str(), 1);
        // In the core's words, naming the folder (the system's own text used to reach the user).
        try {
            scan();
            ADD_FAILURE() << "the scan went on without its folder";
        } catch (const CorvaleError& error) {
            EXPECT_EQ(error.errorCase(), CorvaleError::Case::ioFailure);
            EXPECT_EQ(error.errorDescription(), "Cannot write to the temporary folder \u201C" +
                                                    blocked.string() +
                                                    "\u201D: a file stands where a folder should be.");
        }
    }
    fs::remove_all(redirect_.folder() / "not");
    fs::remove(redirect_.folder() / "file");
}

// A run killed on the way leaves its private folders, decrypted databases in them; the next scan removes
// them, and nothing else of the temporary folder.
TEST_F(ExporterScanTest, AScanRemovesWhatKilledRunsLeftInTheTemporaryFolder) {
    writeBackup(backup(), scratch(), smallBackup(scratch(), false), false);
    const std::string uuid = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0";
    for (const std::string prefix : {"Corvale-", "Corvale-manifest-"})
        writeFile(redirect_.folder() / (prefix + uuid) / "ChatStorage.sqlite", "decrypted");
    writeFile(redirect_.folder() / "someone-else" / "file", "kept");
    EXPECT_EQ(scan(), expectedSmallScan());
    EXPECT_EQ(redirect_.leftovers(), std::vector<std::string>{"someone-else"});
    fs::remove_all(redirect_.folder() / "someone-else");
}
