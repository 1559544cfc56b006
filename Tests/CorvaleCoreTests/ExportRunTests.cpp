/*
 * Runs whole exports of a small generated WhatsApp backup, plain and encrypted, and checks the
 * summary, the progress reports and the tree on disk. The fixture class holds the backup, the
 * destination and the password; a test writes the backup, changes one thing, and calls
 * exportBackup, which makes a new ExportRun each time, so one run can affect the next only through
 * the disk. Many tests export twice, because a second run must recognize what the first one wrote.
 * Others cancel a run at each poll, make single steps fail or let two runs meet. The backup is
 * compared before and after wherever a run could write into it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BackupFixture.hpp"
#include "Chats/FileNaming.hpp"
#include "DestinationTreeFixture.hpp"
#include "Export/ExportRun.hpp"
#include "Export/Exporter.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "RecordPrinters.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// The password encrypted backups are written with. The one an export uses is password_, which a
// test may change afterwards.
const std::string kPassword = "export password";
const std::string kAlice = "4915112345678@s.whatsapp.net";
// The contacts database holds the same digits without "@lid"; that row is what joins this identity
// to Alice's phone identifier.
const std::string kAliceLID = "111222333444555@lid";
const std::string kGroup = "120363000000000001@g.us";
const std::string kBob = "4915187654321@s.whatsapp.net";
// Apple timestamps of the fixture's messages, and what they are in seconds since 1970.
constexpr double kAppleOffset = 978307200;

std::string media(std::string_view jid, std::string_view name) {
    return WhatsAppBackupFixture::mediaPath(jid, name);
}

// Alice's chat stored twice (her phone identifier, and from pk 4 on her linked identity, which the
// contacts database maps to the phone one), a group, a chat without identifier whose message has no date,
// Bob's voice note known only by its path, Alice's profile picture and a thumbnail that is never exported.
std::string chatSQL() {
    // The dates decide file names: 700000100 plus the offset is 1678307300, in UTC 2023-03-08
    // 20:28:20, so photo.jpg is exported as 2023-03-08_202820_photo.jpg. Message 30 has no date
    // and its file becomes undated_paper.pdf. Message 40 falls between two messages of Alice's
    // other record, so the merged transcript has to interleave the two.
    return "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAlice +
           "', 'Alice'), (2, '" + kGroup + "', 'Family'), (3, '', 'Nameless'), (4, '" + kAliceLID +
           "', 'Alice');"
           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZMEDIAITEM) VALUES "
           "(10, 1, 700000000, 'hi', 0, NULL), (11, 1, 700000100, NULL, 1, 50), (12, 1, 700000200, 'bye', 0, "
           "NULL), (40, 4, 700000150, 'from the linked identity', 0, NULL), (41, 4, 700000300, 'later', 0, "
           "52),"
           " (20, 2, 700000250, 'group', 0, 51), (21, 2, 700000260, 'more', 1, NULL),"
           " (30, 3, NULL, 'undated', 0, 53);"
           "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (50, 11, 'Media/" +
           kAlice + "/a/b/photo.jpg'), (51, 20, 'Media/" + kGroup + "/a/b/clip.mp4'), (52, 41, 'Media/" +
           kAliceLID + "/a/b/clip2.mp4'), (53, 30, 'Media/chat/a/b/paper.pdf');";
}

// The five media files have 1000, 300, 64, 20 and 77 bytes, 1461 together, the byte count the
// summaries below expect. They go to four folders, and the transcript of the chat without an
// identifier adds a fifth. The databases are built under the scratch folder, which lies outside
// the backup.
std::vector<BackupEntry> smallBackup(const fs::path& scratch) {
    std::vector<BackupEntry> entries =
        WhatsAppBackupFixture::chatDatabaseEntries(scratch / "chat", {chatSQL(), {}});
    entries.push_back(WhatsAppBackupFixture::contactsDatabaseEntry(
        scratch / "contacts", "INSERT INTO ZWAADDRESSBOOKCONTACT (ZFULLNAME, ZWHATSAPPID, ZLID) VALUES "
                              "('Alice Contact', '" +
                                  kAlice + "', '111222333444555');"));
    entries.push_back({media(kAlice, "photo.jpg"), std::string(1000, 'p'), 1000});
    entries.push_back({media(kAlice, "photo.jpg.thumb"), "t", 1});
    entries.push_back({media(kGroup, "clip.mp4"), std::string(300, 'v'), 300});
    entries.push_back({media(kAliceLID, "clip2.mp4"), std::string(64, 'w'), 64});
    // The path names a folder "chat" where the others have an identifier. The file therefore lands
    // in "chat", apart from the transcript of the chat it belongs to, "Nameless".
    entries.push_back({"Message/Media/chat/a/b/paper.pdf", std::string(20, 'd'), 20});
    // No size stated: in an encrypted backup the padding has to be found and stripped.
    entries.push_back({media(kBob, "note.opus"), std::string(77, 'o'), std::nullopt});
    // Profile pictures go to the avatars folder and are not among the copied files of the summary,
    // though a failure to copy them is counted.
    entries.push_back({"Media/Profile/4915112345678-1.jpg", "\xFF\xD8\xFF\xE0 picture", std::nullopt});
    return entries;
}

// Every regular file under a folder with its content and modification time, by relative path.
struct FileState {
    std::string bytes;
    // Whole seconds, so two writes within the same second look alike here.
    std::int64_t mtime = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
};
// Folders are listed too, with "<dir>" in place of content, so an empty folder that appears or
// goes is noticed. The map sorts by path, which makes two states comparable whatever order the
// iteration has.
std::map<std::string, FileState> folderState(const fs::path& root) {
    std::map<std::string, FileState> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // lstat describes a link itself and also works for one that points nowhere.
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        state[fs::relative(entry.path(), root).string()] =
            FileState{entry.is_regular_file() ? readFile(entry.path()) : "<dir>", info.st_mtime};
    }
    return state;
}

// Folders count as entries as well, which matters where a test expects a certain number of them.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& [path, state] : folderState(root))
        names.push_back(path);
    return names;
}

// The struct starts zeroed, so a missing file gives 0 instead of an arbitrary number.
std::int64_t mtimeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtime;
}

// An empty set means no media at all, not a default choice.
ExportOptions onlyKinds(std::set<MediaKind> kinds, bool transcripts = true) {
    return ExportOptions{std::move(kinds), transcripts};
}

// Keeps what a test's exports share: the temporary folder everything lives in, the redirected
// temporary directory, the password and the destination. The paths are worked out anew at each
// call, so assigning destination_ moves the content root as well. writeBackup must come before
// exportBackup, and before any change to password_, which it sets.
class ExportRunTest : public ::testing::Test {
protected:
    // Runs while the members still exist, so a working folder that an export failed to remove is
    // still there to be seen, also after runs that failed or were cancelled.
    void TearDown() override { EXPECT_TRUE(redirect_.leftovers().empty()) << "a temporary folder remains"; }

    fs::path scratch() const { return dir_ / "scratch"; }
    fs::path backup() const { return dir_ / "backup"; }
    fs::path destination() const { return destination_; }
    fs::path contentRoot() const { return destination() / "messages"; }

    void writeBackup(bool encrypted) {
        // The old backup goes first, so no stored file that an earlier case replaced or added
        // remains.
        fs::remove_all(backup());
        // Set on each call, which undoes a wrong password left by an earlier case.
        password_ = encrypted ? std::optional(kPassword) : std::nullopt;
        WhatsAppBackupFixture::write(backup(), scratch(), smallBackup(scratch()), password_);
    }

    // The fixed zone and language keep stamps and texts the same on every machine. Tests that need
    // others pass them last.
    ExportSummary exportBackup(const ExportOptions& options = ExportOptions::default_(),
                               const CancellationCheck& check = {}, const ProgressCallback& progress = {},
                               ExportRunSettings settings = {}, const std::string& timeZone = "UTC",
                               const std::string& locale = "en_US") {
        return ExportRun(Exporter(timeZone, locale, TranscriptStyle::english()), backup(), destination(),
                         options, password_, progress, check, std::move(settings))
            .run();
    }

    // Replaces (or removes) the stored file of a backup entry with these bytes, as they are.
    void replaceStoredFile(const std::string& relativePath, const std::optional<std::string>& bytes) {
        // Only the stored file changes, while the backup's listing still names it with its old
        // size: a removed file is one the export expects and cannot read. In an encrypted backup
        // the bytes are taken for ciphertext.
        const fs::path stored =
            BackupFixture::storedFilePath(backup(), WhatsAppBackupFixture::fileID(relativePath));
        if (bytes)
            writeFile(stored, *bytes);
        else
            fs::remove(stored);
    }

    TempDir dir_;
    // Declared after dir_ because its path is made from it; members are built in this order and
    // destroyed in reverse, so the redirect ends before the folder is removed.
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
    // Empty for a plain backup.
    std::optional<std::string> password_;
    fs::path destination_ = dir_ / "export";
};

// The expected summary in one line: copied, skipped, transcripts, failed, bytes, destination,
// folders, archive, unresolved. The archive flag becomes the path of index.html, or no path when
// no archive was written.
ExportSummary summary(std::int64_t copied, std::int64_t skipped, std::int64_t transcripts,
                      std::int64_t failed, std::int64_t bytes, const fs::path& destination,
                      std::int64_t folders, bool archive, std::int64_t unresolved = 0) {
    return ExportSummary{copied,      skipped,
                         transcripts, failed,
                         bytes,       destination,
                         folders,     archive ? std::optional(destination / "index.html") : std::nullopt,
                         unresolved};
}

// Tests pick files by position: 0 is the voice note without a recorded size, 1 the photo, 2 the
// clip of Alice's linked identity. A new entry belongs at the end.
const std::vector<std::string> kMediaFiles = {
    "messages/+4915187654321/undated_note.opus", "messages/Alice/2023-03-08_202820_photo.jpg",
    "messages/Alice/2023-03-08_203140_clip2.mp4", "messages/Family/2023-03-08_203050_clip.mp4",
    "messages/chat/undated_paper.pdf"};

TEST_F(ExportRunTest, ExportsPlainAndEncryptedBackupsAndASecondExportCopiesNothing) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        fs::remove_all(destination());
        writeBackup(encrypted);
        // Taken before the first export and compared after the second, with modification times, so
        // even rewriting a backup file with equal bytes would be noticed.
        const auto backupBefore = folderState(backup());

        EXPECT_EQ(exportBackup(), summary(5, 0, 3, 0, 1000 + 300 + 64 + 20 + 77, destination(), 5, true));
        const auto tree = treeOf(destination());
        for (const std::string& file : kMediaFiles)
            EXPECT_TRUE(std::count(tree.begin(), tree.end(), file)) << file;
        // Whole and plain, padding stripped also where no size was recorded; dated by their messages.
        EXPECT_EQ(readFile(destination() / kMediaFiles[0]), std::string(77, 'o'));
        EXPECT_EQ(readFile(destination() / kMediaFiles[1]), std::string(1000, 'p'));
        EXPECT_EQ(mtimeOf(destination() / kMediaFiles[1]), 700000100 + kAppleOffset);
        EXPECT_EQ(mtimeOf(destination() / kMediaFiles[2]), 700000300 + kAppleOffset);
        EXPECT_TRUE(fs::exists(contentRoot() / "avatars" / "4915112345678_s.whatsapp.net.jpg"));

        // One transcript for both of Alice's records, merged by date.
        const std::string text = readFile(contentRoot() / "Alice" / "_transcript.txt");
        // Positions in the order of the message dates. A part that is missing gives npos, the
        // largest value, so it either breaks the sorting or carries through to the last position,
        // which is checked separately.
        std::vector<std::size_t> at;
        for (const char* part : {"hi", "2023-03-08_202820_photo.jpg", "from the linked identity", "bye",
                                 "2023-03-08_203140_clip2.mp4"})
            at.push_back(text.find(part));
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << text;

        // A transcript that would come out the same is left alone.
        const fs::path transcript = contentRoot() / "Family" / "_transcript.html";
        // 400 days back is far beyond the resolution of any file time, so a rewrite could not go
        // unnoticed.
        const auto longAgo = fs::last_write_time(transcript) - std::chrono::hours(24 * 400);
        fs::last_write_time(transcript, longAgo);
        // Read after the transcript has been set back, so that the two states differ only by what
        // the second export does.
        const auto exported = folderState(destination());
        const ExportSummary second = exportBackup();
        EXPECT_EQ(fs::last_write_time(transcript), longAgo);
        // Transcripts that were left alone still count as three; copied files and bytes are 0
        // because all five files were found.
        EXPECT_EQ(second, summary(0, 5, 3, 0, 0, destination(), 5, true));
        const auto again = folderState(destination());
        // Compares times as well as bytes: a file that is already there must not be written again
        // or given a new date.
        for (const std::string& file : kMediaFiles)
            EXPECT_EQ(again.at(file), exported.at(file)) << file;
        // Saved again (its time may move on to the next second), with the same bytes.
        EXPECT_EQ(again.at("messages/.corvale-manifest.json").bytes,
                  exported.at("messages/.corvale-manifest.json").bytes);
        // The viewer's folders.json has the same bytes as the manifest, so both are compared with
        // the one text.
        EXPECT_EQ(again.at("messages/_viewer/folders.json").bytes,
                  exported.at("messages/.corvale-manifest.json").bytes);
        EXPECT_EQ(folderState(backup()), backupBefore);
    }
}

// A clock that moves on by 1/32 second each time it is read, so the throttle's choices are exact.
ExportRunSettings steppingClock() {
    ExportRunSettings settings;
    // The time lives inside the lambda, so each settings object starts at 0. 1/32 is exact in
    // binary, which keeps rounding errors out of the comparison with 0.1.
    settings.clock = [t = 0.0]() mutable { return t += 1.0 / 32; };
    return settings;
}

// Joined into one text with a report per line, so a failure shows the two sequences side by side
// instead of stopping at the first difference.
std::string describe(const std::vector<ExportProgress>& reports) {
    std::string text;
    for (const ExportProgress& report : reports)
        text += ::testing::PrintToString(report) + "\n";
    return text;
}

TEST_F(ExportRunTest, ReportsComeInOrderAndCopyReportsAreThrottled) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        fs::remove_all(destination());
        writeBackup(encrypted);
        std::vector<ExportProgress> reports;
        exportBackup(
            ExportOptions::default_(), {}, [&](const ExportProgress& p) { reports.push_back(p); },
            steppingClock());
        using P = ExportProgress::Phase;
        // Five copies, three transcripts and the archive: T = 9. The clock is read by every throttled or
        // forced report; copy reports pass at the first copy and then once 0.1 seconds (four reads) passed.
        std::vector<ExportProgress> expected{{P::preparing, "", 0, 1}};
        // The unlocking report has no counterpart in a plain backup; the rest of the sequence is
        // the same for both.
        if (encrypted)
            expected.push_back({P::unlocking, "Unlocking backup\u2026", 0, 1});
        // With the photo's report at reading r, the next three copies are read 1/32, 2/32 and 3/32
        // later. The last of these is 0.094 seconds and still too soon, so those reports are
        // dropped. The fifth copy comes 4/32 = 0.125 seconds after r and passes, with 4 of 9 done.
        // The transcripts follow by number 5 to 7 and the archive is 8.
        const std::vector<ExportProgress> rest{{P::readingChats, "Reading chats\u2026", 0, 1},
                                               {P::copyingMedia, "", 0, 9},
                                               {P::copyingMedia, "2023-03-08_202820_photo.jpg", 0, 9},
                                               {P::copyingMedia, "undated_note.opus", 4, 9},
                                               {P::writingTranscripts, "Alice", 5, 9},
                                               {P::writingTranscripts, "Family", 6, 9},
                                               {P::writingTranscripts, "Nameless", 7, 9},
                                               {P::writingTranscripts, "Chat Archive", 8, 9},
                                               {P::finished, "", 9, 9}};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(describe(reports), describe(expected));
    }
}

// The names of the files that hold a half-written copy, anywhere under the folder.
std::vector<std::string> temporaryFiles(const fs::path& root) {
    // A root that does not exist gives an empty list; iterating over it would throw.
    std::vector<std::string> names;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (FileSystem::isTemporaryName(entry.path().filename().string()))
                names.push_back(entry.path().string());
    return names;
}

TEST_F(ExportRunTest, CancellationAtEveryPollLeavesNothingHalfDoneAndTheNextExportFinishes) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        fs::remove_all(destination());
        writeBackup(encrypted);
        const auto backupBefore = folderState(backup());
        std::optional<ExportSummary> finished;
        int cancelledRuns = 0;
        // Each run is stopped one poll later than the one before and works on the destination that
        // run left behind. The loop ends when a run has fewer than stopAt polls and so finishes.
        // The limit of 200 keeps a run that never finishes from looping forever, and the assertion
        // after the loop catches that case.
        for (int stopAt = 1; !finished && stopAt < 200; ++stopAt) {
            SCOPED_TRACE(stopAt);
            int polls = 0;
            try {
                // True at exactly one poll. If the run ignored that answer it would go on and
                // finish, and too few runs would be counted as cancelled.
                finished = exportBackup(ExportOptions::default_(), [&] { return ++polls == stopAt; });
            } catch (const CorvaleError& error) {
                ASSERT_EQ(error.errorCase(), CorvaleError::Case::cancelled);
                // The run may not ask again once it has been told to stop, so the count stays at
                // the poll that said so.
                EXPECT_EQ(polls, stopAt);
                ++cancelledRuns;
            }
            // Checked after each run, not once at the end, because a later run could remove what
            // this one left.
            EXPECT_TRUE(redirect_.leftovers().empty());
            EXPECT_EQ(temporaryFiles(destination()), std::vector<std::string>{});
        }
        ASSERT_TRUE(finished);
        // At least one poll per step up to the copies, per media file (requests and copies) and per chat.
        EXPECT_GE(cancelledRuns, 3 + 2 * 5 + 3);
        // The last run finds files that cancelled runs had already copied, so how the five divide
        // between copied and skipped depends on the polls; only their sum is fixed.
        EXPECT_EQ(finished->copiedCount + finished->skippedExistingCount, 5);
        EXPECT_EQ(finished->failedCount, 0);
        for (const std::string& file : kMediaFiles)
            EXPECT_TRUE(fs::exists(destination() / file)) << file;
        // The file without a recorded size, whose end has to be found from its padding, is whole
        // after all those interruptions.
        EXPECT_EQ(readFile(destination() / kMediaFiles[0]), std::string(77, 'o'));
        EXPECT_EQ(folderState(backup()), backupBefore);
    }
}

// An earlier export's folder manifest, so that the destination's "messages" folder is taken as ours.
void markAsExport(const fs::path& destination) {
    // The manifest has no entries: its presence marks the folder as an export, while no chat has a
    // folder reserved yet.
    fs::create_directories(destination / "messages");
    FolderManifest::save(destination / "messages", {});
}

// What ended a run: "finished", the case of a CorvaleError, or "file system".
std::string outcomeOf(const std::function<void()>& run) {
    // Filesystem errors derive from std::system_error and are caught by that handler. Any other
    // exception passes through and fails the test.
    try {
        run();
        return "finished";
    } catch (const CorvaleError& error) {
        return "CorvaleError " + std::to_string(static_cast<int>(error.errorCase()));
    } catch (const std::system_error&) {
        return "file system";
    }
}

// Must give the same text as outcomeOf, since the two are compared as strings.
std::string errorCase(CorvaleError::Case c) { return "CorvaleError " + std::to_string(static_cast<int>(c)); }

TEST_F(ExportRunTest, FailuresThatEndTheRun) {
    // The expected text is compared as a prefix, so a bare "CorvaleError" accepts whichever case
    // comes.
    struct Case {
        const char* name;
        bool encrypted;
        std::function<void()> arrange;
        std::string expected;
    };
    // The lambdas change the fixture itself, so they must run after the loop has written the
    // backup and reset the destination; earlier, their changes would be undone.
    const std::vector<Case> cases{
        {"wrong password", true, [&] { password_ = "wrong"; },
         errorCase(CorvaleError::Case::wrongBackupPassword)},
        {"destination is a file", false, [&] { writeFile(destination_, "x"); }, "file system"},
        // Refused for what they are, not as folders that cannot be written (a destination that holds the
        // backup further down is exported into: see the test below).
        {"destination is the backup", false, [&] { destination_ = backup(); },
         errorCase(CorvaleError::Case::ioFailure)},
        {"destination inside the backup", false, [&] { destination_ = backup() / "export"; },
         errorCase(CorvaleError::Case::ioFailure)},
        {"unreadable chat database", false,
         [&] { replaceStoredFile("ChatStorage.sqlite", std::string(4096, 'x')); }, "CorvaleError"},
        {"first manifest save", false,
         [&] { fs::create_directories(destination_ / "messages" / ".corvale-manifest.json" / "x"); },
         "file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also sets the password, which the wrong-password case then replaces.
        writeBackup(c.encrypted);
        destination_ = dir_ / "export";
        fs::remove_all(destination_);
        c.arrange();
        // Taken after arrange, because one case alters the backup on purpose and that is not the
        // export's doing.
        const auto backupBefore = folderState(backup());
        const std::string outcome = outcomeOf([&] { exportBackup(); });
        EXPECT_EQ(outcome.substr(0, c.expected.size()), c.expected);
        EXPECT_NE(outcome, "finished");
        EXPECT_EQ(folderState(backup()), backupBefore);
        EXPECT_TRUE(redirect_.leftovers().empty());
        EXPECT_FALSE(fs::exists(destination_ / "messages" / "Alice")) << "nothing is copied";
    }
    // Root may write whatever the permission bits say, so the refusal could not be observed there.
    if (::geteuid() != 0) {
        // The last case above left an intact plain backup and no password, so the export fails for
        // the folder's permissions and nothing else.
        destination_ = dir_ / "export";
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        // Readable and searchable but not writable, so the folder can be looked into and fails
        // only where something is to be created.
        fs::permissions(destination_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(outcomeOf([&] { exportBackup(); }), errorCase(CorvaleError::Case::destinationNotWritable));
        // Gives the owner full rights again before the temporary folder is removed.
        fs::permissions(destination_, fs::perms::owner_all);
    }
}

TEST_F(ExportRunTest, FailuresThatAreCountedWhileTheRunGoesOn) {
    const std::int64_t allBytes = 1000 + 300 + 64 + 20 + 77;
    // arrange runs after the backup is written and the destination removed; during receives the
    // reports of the run and can interfere midway. Paths in absent are relative to the
    // destination.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        ExportSummary expected;
        std::vector<std::string> absent;
        bool encrypted = false;
        ProgressCallback during = {};
    };
    const fs::path d = dir_ / "export";
    // Something takes the place of the group's folder once the folders are chosen.
    const ProgressCallback blockFamily = [&](const ExportProgress& p) {
        // The first copying report comes before the first file is copied. From then on the file
        // exists, so later reports leave it alone and the folder cannot be made.
        if (p.phase == ExportProgress::Phase::copyingMedia && !fs::exists(d / "messages" / "Family"))
            writeFile(d / "messages" / "Family", "in the way");
    };
    // The last number of a summary counts messages whose file is nowhere in the export: 1 for the
    // missing photo and for the blocked clip, but 0 for Bob's voice note, which no message
    // mentions. Failed counts steps, so the blocked folder gives 2, one for its file and one for
    // its transcripts.
    const std::vector<Case> cases{
        {"a missing source",
         [&] { replaceStoredFile(media(kAlice, "photo.jpg"), std::nullopt); },
         summary(4, 0, 3, 1, allBytes - 1000, d, 5, true, 1),
         {kMediaFiles[1]}},
        {"a missing source whose copy is there",
         [&] {
             // The first export puts the photo in place, so the one being checked never needs its
             // source, and the removal costs neither a failure nor a link.
             exportBackup();
             replaceStoredFile(media(kAlice, "photo.jpg"), std::nullopt);
         },
         summary(0, 5, 3, 0, 0, d, 5, true),
         {}},
        {"an HTML transcript that cannot be written",
         [&] {
             // Needed before anything else is put into "messages", so that the folder is taken for
             // an earlier export.
             markAsExport(d);
             // A file cannot replace a folder that has something in it, so the HTML version fails.
             // The text version is then not written either, and the chat counts as one failure.
             fs::create_directories(d / "messages" / "Alice" / "_transcript.html" / "x");
         },
         summary(5, 0, 2, 1, allBytes, d, 5, true),
         {"messages/Alice/_transcript.txt"}},
        {"profile pictures that cannot be copied",
         [&] {
             markAsExport(d);
             writeFile(d / "messages" / "avatars", "x");
         },
         summary(5, 0, 3, 1, allBytes, d, 5, true),
         {}},
        {"an archive that cannot be written",
         [&] { fs::create_directories(d / "index.html" / "x"); },
         summary(5, 0, 3, 1, allBytes, d, 5, false),
         {}},
        // Without the address book Alice's linked identity is a chat of its own.
        {"an unreadable contacts database",
         [&] { replaceStoredFile("ContactsV2.sqlite", "not a database"); },
         summary(5, 0, 4, 0, allBytes, d, 6, true),
         {}},
        // The file is whole, in place and linked, but not the copy that was asked for.
        {"a date the file system cannot keep",
         [&] {
             // Message 41 dates clip2.mp4, which has 64 bytes. Its date is made far too large for
             // a file time, hence one failure and 64 bytes less, while the file stays linked and
             // nothing is unresolved.
             const auto entries = WhatsAppBackupFixture::chatDatabaseEntries(
                 scratch() / "odd",
                 {chatSQL() + "UPDATE ZWAMESSAGE SET ZMESSAGEDATE = 1e300 WHERE Z_PK = 41;", {}});
             replaceStoredFile("ChatStorage.sqlite", entries[0].bytes);
         },
         summary(4, 0, 3, 1, allBytes - 64, d, 5, true),
         {}},
        // Whole blocks of ciphertext whose last block is no padding: the file fails, nothing is written.
        {"wrong padding where no size is recorded",
         [&] { replaceStoredFile(media(kBob, "note.opus"), std::string(32, '\0')); },
         summary(4, 0, 3, 1, allBytes - 77, d, 5, true),
         {kMediaFiles[0]},
         true},
        // Its file and its transcripts fail; the other chats, the pictures and the archive are written.
        {"a chat folder that cannot be made",
         [] {},
         summary(4, 0, 2, 2, allBytes - 300, d, 4, true, 1),
         {},
         false,
         blockFamily},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBackup(c.encrypted);
        fs::remove_all(d);
        // Some cases export once here already, so the destination has to be emptied before this
        // step and not after it.
        c.arrange();
        EXPECT_EQ(exportBackup(ExportOptions::default_(), {}, c.during), c.expected);
        for (const std::string& file : c.absent)
            EXPECT_FALSE(fs::exists(d / file)) << file;
        EXPECT_EQ(temporaryFiles(d), std::vector<std::string>{});
        // The summary names an archive exactly when the index is a real file; in the case that
        // blocks it, a folder has that name.
        EXPECT_EQ(fs::is_regular_file(d / "index.html"), c.expected.archiveIndexURL.has_value());
        // Single failures do not keep the manifest from being saved, and the next export needs it
        // to find the same folders.
        EXPECT_TRUE(fs::is_regular_file(d / "messages" / ".corvale-manifest.json"));
    }
}

// A user's entry in the content root keeps its name: a new chat folder takes the next free one.
TEST_F(ExportRunTest, EntriesOfTheContentRootThatAreNoFoldersAreTakenNames) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> place;
    };
    // The three ways a name can be taken without being a folder. Upper-case letters matter because
    // some file systems treat both spellings as one name. A link to nothing counts too, although a
    // check that follows links would report that nothing is there.
    const std::vector<Case> cases{
        {"a file", [](const fs::path& at) { writeFile(at, "mine"); }},
        {"a file in other letters",
         [](const fs::path& at) { writeFile(at.parent_path() / "FAMILY", "mine"); }},
        {"a link to nothing", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBackup(false);
        fs::remove_all(destination());
        markAsExport(destination());
        c.place(contentRoot() / "Family");
        // Read once the entry is in place, so the comparison below covers the entry itself,
        // including its time.
        const auto before = folderState(contentRoot());

        EXPECT_EQ(exportBackup(), summary(5, 0, 3, 0, 1461, destination(), 5, true));
        EXPECT_TRUE(fs::is_regular_file(contentRoot() / "Family-2" / "2023-03-08_203050_clip.mp4"));
        EXPECT_TRUE(fs::is_regular_file(contentRoot() / "Family-2" / "_transcript.html"));
        // The manifest is the one file here that the export is meant to rewrite, as it now records
        // Family-2.
        for (const auto& [path, state] : before)
            if (path != ".corvale-manifest.json")
                EXPECT_EQ(folderState(contentRoot()).at(path), state) << path;
        // The second run must come back to Family-2. If it chose a folder afresh it would take
        // Family-3 and copy the clip again.
        EXPECT_EQ(exportBackup(), summary(0, 5, 3, 0, 0, destination(), 5, true));
    }
}

// "Already there" is judged by the size the copy writes: the stored file's for a plain copy, for a
// decryption the recorded size where it fits the stored blocks, else the size its padding tells.
TEST_F(ExportRunTest, ASecondExportFindsEachFileByTheSizeItsCopyWrites) {
    struct Case {
        const char* name;
        bool encrypted;
        std::optional<std::int64_t> statedSize;
    };
    // The photo has 1000 bytes throughout and only the recorded number changes. With 16-byte
    // blocks and PKCS#7 padding it is stored as 1008 bytes, which can hold 992 to 1007 bytes of
    // content, so 0, 500 and 5000 do not fit and the padding decides, while 1000 does.
    const std::vector<Case> cases{
        {"plain, recorded smaller", false, 900},
        {"plain, recorded larger", false, 5000},
        {"plain, recorded 0", false, 0},
        {"encrypted, recorded 0", true, 0},
        {"encrypted, recorded larger", true, 5000},
        {"encrypted, recorded much smaller", true, 500},
        {"encrypted, recorded right", true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(destination());
        fs::remove_all(backup());
        // writeBackup is not used, because the entries are changed before they are written; the
        // password therefore has to be set here to match.
        password_ = c.encrypted ? std::optional(kPassword) : std::nullopt;
        std::vector<BackupEntry> entries = smallBackup(scratch());
        for (BackupEntry& entry : entries)
            if (entry.relativePath == media(kAlice, "photo.jpg"))
                entry.statedSize = c.statedSize;
        WhatsAppBackupFixture::write(backup(), scratch(), entries, password_);

        // The byte count is what was really written, 1461, whatever size was recorded.
        EXPECT_EQ(exportBackup(), summary(5, 0, 3, 0, 1461, destination(), 5, true));
        EXPECT_EQ(readFile(destination() / kMediaFiles[1]), std::string(1000, 'p'));
        EXPECT_EQ(exportBackup(), summary(0, 5, 3, 0, 0, destination(), 5, true));
        // Two media files and two transcripts. A size judged wrongly would show up as a fifth
        // entry, a second numbered photo.
        EXPECT_EQ(treeOf(contentRoot() / "Alice").size(), 4u);
    }
}

TEST_F(ExportRunTest, SummaryAndLastReportWithoutMediaChatsOrTranscripts) {
    struct Case {
        const char* name;
        ExportOptions options;
        bool withChats;
        ExportSummary expected;
        std::int64_t total;
        std::vector<std::string> absent;
    };
    const fs::path d = dir_ / "export";
    // The total is files plus transcripts plus one for the archive: 0 + 3 + 1 = 4 without media, 5
    // + 0 + 1 = 6 without chats, and 5 with transcripts off, which also drops the archive. With
    // nothing to do it is 1 and not 0, so the last report still reads 1 of 1.
    const std::vector<Case> cases{
        {"no media", onlyKinds({}), true, summary(0, 0, 3, 0, 0, d, 3, true), 4, {}},
        {"no chat database", ExportOptions::default_(), false, summary(5, 0, 0, 0, 1461, d, 5, true), 6, {}},
        {"transcripts off",
         onlyKinds({MediaKinds::allCases.begin(), MediaKinds::allCases.end()}, false),
         true,
         summary(5, 0, 0, 0, 1461, d, 4, false),
         5,
         {"index.html", "messages/_viewer", "messages/Alice/_transcript.html"}},
        {"nothing at all", onlyKinds({}, false), true, summary(0, 0, 0, 0, 0, d, 0, false), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::remove_all(backup());
        std::vector<BackupEntry> entries = smallBackup(scratch());
        // What remains are the media files themselves. The contacts database goes as well, so the
        // linked identity keeps a folder of its own, and that makes five.
        if (!c.withChats)
            std::erase_if(entries,
                          [](const BackupEntry& e) { return !e.relativePath.starts_with("Message/"); });
        // Written without a password, which matches password_, as no test step has set it.
        WhatsAppBackupFixture::write(backup(), scratch(), entries, std::nullopt);
        std::vector<ExportProgress> reports;
        EXPECT_EQ(exportBackup(c.options, {}, [&](const ExportProgress& p) { reports.push_back(p); }),
                  c.expected);
        // Stops here if there were no reports, since back() on an empty vector is undefined.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (ExportProgress{ExportProgress::Phase::finished, "", c.total, c.total}));
        for (const std::string& file : c.absent)
            EXPECT_FALSE(fs::exists(d / file)) << file;
    }
}

TEST_F(ExportRunTest, FilesOfKindsNotExportedKeepTheirLinks) {
    writeBackup(false);
    // Both lambdas read the file at each call, so they show the state after the latest export.
    const auto familyText = [&] { return readFile(contentRoot() / "Family" / "_transcript.txt"); };
    const auto familyData = [&] {
        return readFile(contentRoot() / "_viewer" / "data" / "chat-120363000000000001_g.us.js");
    };
    // Exported before: the video stays linked, uncounted, when only photos are exported.
    exportBackup();
    // The photo is the one skipped file. The videos, the document and the voice note are neither
    // copied nor counted, yet their five folders still are.
    EXPECT_EQ(exportBackup(onlyKinds({MediaKind::photos})), summary(0, 1, 3, 0, 0, destination(), 5, true));
    EXPECT_NE(familyText().find("2023-03-08_203050_clip.mp4"), std::string::npos) << familyText();
    EXPECT_NE(familyData().find("2023-03-08_203050_clip.mp4"), std::string::npos);
    // No message in the viewer's data may be marked as not exported, as the clip is still in its
    // folder.
    EXPECT_EQ(familyData().find("\"exported\":false"), std::string::npos) << familyData();
    // Never exported: no link.
    fs::remove_all(destination());
    // With an empty destination there is nothing to link to: one photo of 1000 bytes, and folders
    // only for the three chats with transcripts.
    EXPECT_EQ(exportBackup(onlyKinds({MediaKind::photos})),
              summary(1, 0, 3, 0, 1000, destination(), 3, true));
    EXPECT_EQ(familyText().find("2023-03-08_203050_clip.mp4"), std::string::npos) << familyText();
}

TEST_F(ExportRunTest, AnotherTimeZoneOrLanguageFindsTheFilesOfEarlierExports) {
    writeBackup(false);
    // Stamps are Gregorian with Latin digits whatever the language; the time zone moves them.
    EXPECT_EQ(
        exportBackup(ExportOptions::default_(), {}, {}, {}, "UTC", "th_TH@calendar=buddhist").copiedCount, 5);
    // The Buddhist calendar would give the year 2566 for 2023. The files have the same names as
    // with en_US, so the calendar of the locale does not reach them.
    for (const std::string& file : kMediaFiles)
        EXPECT_TRUE(fs::exists(destination() / file)) << file;
    struct Case {
        const char* timeZone;
        const char* locale;
    };
    // The photo's time of 20:28:20 in UTC is 17:28:20 in São Paulo and 05:28:20 of the next day in
    // Tokyo. Both are within the 26 hours in which another stamp still means the same file, so
    // nothing is copied, and the transcript links the name on disk.
    for (const Case& c :
         {Case{"America/Sao_Paulo", "pt_BR"}, Case{"Asia/Tokyo", "ar_EG"}, Case{"UTC", "en_US"}}) {
        SCOPED_TRACE(c.timeZone);
        EXPECT_EQ(exportBackup(ExportOptions::default_(), {}, {}, {}, c.timeZone, c.locale),
                  summary(0, 5, 3, 0, 0, destination(), 5, true));
        EXPECT_NE(readFile(contentRoot() / "Alice" / "_transcript.txt").find("2023-03-08_202820_photo.jpg"),
                  std::string::npos);
    }
    // Two media files and two transcripts after four exports, so no differently stamped copy was
    // added on the way.
    EXPECT_EQ(treeOf(contentRoot() / "Alice").size(), 4u);
}

TEST_F(ExportRunTest, FilesMoveOutOfAnEarlierFolderOfTheChatWhichThenGoes) {
    writeBackup(false);
    const fs::path leftover = contentRoot() / kAlice;
    // Name and size are those the export asks for, so this file can be moved instead of being
    // copied from the backup.
    writeFile(leftover / "2023-03-08_202820_photo.jpg", std::string(1000, 'p'));
    writeFile(leftover / "_transcript.html", "old");
    writeFile(leftover / "_transcript.txt", "old");
    fs::create_directories(contentRoot() / "Alice");
    // With "Alice" recorded as the chat's folder, the one named by her identifier is no longer
    // current and becomes a leftover.
    FolderManifest::save(contentRoot(), {{kAlice, "Alice"}});
    const auto backupBefore = folderState(backup());

    // A move counts as a copy, with its 1000 bytes, so the summary is the same as for a first
    // export.
    EXPECT_EQ(exportBackup(), summary(5, 0, 3, 0, 1461, destination(), 5, true));
    // The folder can go because its old transcripts are removed too; left there, they would keep
    // it from being empty.
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(readFile(contentRoot() / "Alice" / "2023-03-08_202820_photo.jpg"), std::string(1000, 'p'));
    // The file was written just now, so this date shows that a moved file is given its message's
    // time like a copied one.
    EXPECT_EQ(mtimeOf(contentRoot() / "Alice" / "2023-03-08_202820_photo.jpg"), 700000100 + kAppleOffset);
    EXPECT_EQ(folderState(backup()), backupBefore);
}

// The home folder holds the backups further down and is the default destination where there is no
// Desktop: it is exported into. Only what the export writes is kept out of the backup.
TEST_F(ExportRunTest, ADestinationHoldingTheBackupFurtherDownIsExportedInto) {
    writeBackup(false);
    const auto backupBefore = folderState(backup());
    // The destination is now the parent of the backup and of the scratch folder, and both stand
    // next to the new "messages" folder.
    destination_ = dir_.path();
    EXPECT_EQ(exportBackup(), summary(5, 0, 3, 0, 1461, destination(), 5, true));
    EXPECT_EQ(folderState(backup()), backupBefore);
    // No chat uses a folder called "Linked"; that a folder in the content root leads into the
    // backup is enough for the run to be refused.
    fs::create_directory_symlink(backup(), contentRoot() / "Linked");
    try {
        exportBackup();
        // Reached only if the export did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "wrote through a link into the backup";
    } catch (const CorvaleError& error) {
        EXPECT_EQ(error.errorCase(), CorvaleError::Case::ioFailure);
        EXPECT_NE(error.errorDescription().find("lies in the backup folder"), std::string::npos)
            << error.errorDescription();
    }
    EXPECT_EQ(folderState(backup()), backupBefore);
}

// A kill leaves what was being written under temporary names: in "messages" alone when it came during
// the first save of the folder manifest, anywhere the export writes when it came later. The next export
// takes the destination as its own, removes them all and leaves everything else.
TEST_F(ExportRunTest, WhatAKilledExportWasWritingIsRemovedByTheNext) {
    // A name of the form the export gives to half-written files; the check with temporaryFiles
    // depends on its being recognized as one.
    const std::string leftover = ".corvale-tmp-0123456789abcdef";
    struct Case {
        const char* name;
        bool exportFirst;
        std::vector<std::string> folders;
    };
    // An empty string is the destination folder itself. In the first case nothing was exported
    // before, so "messages" holds the temporary file and no manifest, and has to be accepted all
    // the same.
    const Case cases[] = {
        {"killed during the first manifest save", false, {"messages/"}},
        {"killed later",
         true,
         {"", "messages/", "messages/Alice/", "messages/avatars/", "messages/_viewer/",
          "messages/_viewer/data/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(destination());
        writeBackup(false);
        if (c.exportFirst)
            exportBackup();
        for (const std::string& folder : c.folders)
            writeFile(destination() / (folder + leftover), "half-written");
        // Written in both cases, beside "messages": the search for leftovers may not wander
        // through the rest of the destination.
        writeFile(destination() / "Photos" / leftover, "the user's folder, not the export's");
        const ExportSummary result = exportBackup();
        EXPECT_EQ(result.failedCount, 0);
        EXPECT_EQ(result.copiedCount + result.skippedExistingCount, 5);
        // Looks below the content root only, as the file in Photos is meant to remain; the one
        // directly in the destination is checked on the next line.
        EXPECT_EQ(temporaryFiles(contentRoot()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(destination() / leftover));
        EXPECT_TRUE(fs::exists(destination() / "Photos" / leftover));
    }
}

// Choosing an earlier export's "messages" folder exports into that same export again: nothing nests
// inside it, nothing is copied twice and its Chat Archive stays whole.
TEST_F(ExportRunTest, AnEarlierExportsContentRootChosenAgainIsThatSameExport) {
    writeBackup(false);
    // A copy of the path, since destination_ is about to change and the results are compared with
    // the original place.
    const fs::path root = destination();
    exportBackup();
    const auto names = treeOf(root);
    destination_ = root / "messages";
    // The summary names the folder above as its destination, not the one that was chosen.
    EXPECT_EQ(exportBackup(), summary(0, 5, 3, 0, 0, root, 5, true));
    EXPECT_EQ(treeOf(root), names);
    EXPECT_FALSE(fs::exists(root / "messages" / "messages"));
    EXPECT_FALSE(fs::exists(root / "messages" / "index.html"));
}

// Two exports into one content root at once would remove each other's archive files midway: while one
// runs, a second one (also through the content root itself) is refused, and once it has ended the next
// one goes ahead.
TEST_F(ExportRunTest, ASecondExportIntoTheSameDestinationWaitsItsTurn) {
    writeBackup(false);
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written under the mutex. The first tells this thread that the other
    // export holds the destination, the second lets that export go on.
    bool firstIsCopying = false, secondTried = false;
    std::optional<ExportSummary> first;
    std::thread running([&] {
        // The report callback blocks the first export in the middle of its run, so the overlap
        // does not depend on timing.
        first = exportBackup(ExportOptions::default_(), {}, [&](const ExportProgress& report) {
            if (report.phase != ExportProgress::Phase::copyingMedia)
                return;
            std::unique_lock lock(mutex);
            firstIsCopying = true;
            changed.notify_all();
            // Waiting releases the mutex. Later copying reports pass straight through, because
            // secondTried stays true.
            changed.wait(lock, [&] { return secondTried; });
        });
    });
    {
        std::unique_lock lock(mutex);
        // Without this wait the second export could start first and be the one that gets the
        // destination.
        changed.wait(lock, [&] { return firstIsCopying; });
    }
    for (const fs::path& chosen : {destination(), contentRoot()}) {
        SCOPED_TRACE(chosen.string());
        try {
            // Built by hand because the chosen folder differs from destination_, which the other
            // thread is using and which therefore must not be changed here.
            ExportRun(Exporter("UTC", "en_US", TranscriptStyle::english()), backup(), chosen,
                      ExportOptions::default_(), password_, {}, {})
                .run();
            ADD_FAILURE() << "two exports ran at once";
        } catch (const CorvaleError& error) {
            EXPECT_EQ(error.errorCase(), CorvaleError::Case::ioFailure);
            // The message names the content root for both choices, which shows that they are
            // recognized as one place.
            EXPECT_NE(error.errorDescription().find("Another export is writing into \u201C" +
                                                    contentRoot().string() + "\u201D"),
                      std::string::npos)
                << error.errorDescription();
        }
    }
    {
        std::lock_guard lock(mutex);
        // Has to be reached whatever the attempts above gave, or the first export would wait
        // forever and the join below would never return.
        secondTried = true;
    }
    changed.notify_all();
    // After the join, first can be read without the mutex. It also has to come before the
    // assertion below: leaving the test with the thread still joinable would end the whole
    // process.
    running.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, summary(5, 0, 3, 0, 1461, destination(), 5, true));
    EXPECT_EQ(exportBackup(), summary(0, 5, 3, 0, 0, destination(), 5, true));
}

} // namespace

TEST_F(ExportRunTest, AnExportOverAnEarlierOneLeavesTheTreeAFreshExportWrites) {
    writeBackup(false);
    fs::path freshFolder = dir_ / "fresh";
    // Swapping sends one export to another folder through the same helper, and the second swap
    // puts both paths back.
    std::swap(destination_, freshFolder);
    exportBackup();
    std::swap(destination_, freshFolder);
    // Taken once and compared with each case, so the reference comes from a destination that never
    // held an earlier export.
    const auto fresh = snapshotTree(freshFolder);

    // What the earlier export wrote, and what else came into its viewer folder since.
    const struct {
        const char* label;
        ExportOptions earlier;
        std::map<std::string, std::string> strays;
    } cases[] = {
        {"the same export", ExportOptions::default_(), {}},
        {"an export of photos only", onlyKinds({MediaKind::photos}), {}},
        {"the same export, with stray viewer files",
         ExportOptions::default_(),
         {{"messages/_viewer/notes.txt", "by hand"},
          {"messages/_viewer/data/chat-gone.js", "window.__CHAT_PAYLOAD = {};\n"},
          {"messages/_viewer/data/old/", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(destination());
        exportBackup(c.earlier);
        // Added after the earlier export, so they lie in a viewer folder that the next export
        // takes as its own and must bring back to the fresh state.
        buildTree(destination(), c.strays);
        exportBackup();
        EXPECT_EQ(snapshotTree(destination()), fresh);
    }
}

TEST_F(ExportRunTest, ASecondExportIntoAnUpToDateDestinationWritesNoArchiveFile) {
    // Encrypted, so the second run also has to recognize files whose stored size is not the size
    // of their content.
    writeBackup(true);
    exportBackup();
    // Every file of the archive step, the transcripts and the folder manifest, a long way in the past. (The
    // profile picture is copied again: the fixture's backup records no size for it.)
    std::map<std::string, fs::file_time_type> before;
    for (const auto& entry : fs::recursive_directory_iterator(destination())) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        // Selects by name what the export generates itself. Media files are left out; the summary
        // below shows that they are skipped.
        const bool written = extension == ".js" || extension == ".css" || extension == ".json" ||
                             name.starts_with("_transcript") || name == "index.html";
        if (!entry.is_regular_file() || !written)
            continue;
        fs::last_write_time(entry.path(), entry.last_write_time() - std::chrono::hours(24 * 400));
        // Read back from the disk instead of using the computed value, since a file system may
        // store times more coarsely than they are given.
        before[fs::relative(entry.path(), destination()).string()] = fs::last_write_time(entry.path());
    }
    // Guards against a selection that matches too little, with which the final loop would prove
    // nothing.
    ASSERT_GE(before.size(), 12u);
    EXPECT_EQ(exportBackup(), summary(0, 5, 3, 0, 0, destination(), 5, true));
    for (const auto& [path, time] : before)
        EXPECT_EQ(fs::last_write_time(destination() / path), time) << path;
}

TEST_F(ExportRunTest, EachMessageOfAGroupIsSignedByItsOwnSender) {
    // Senders in runs and returning, one known only by the name it pushed, and the user in between; a
    // name known only as pushed is shown after a tilde.
    const std::string club = "120363000000000009@g.us", ann = "4915100000001@s.whatsapp.net",
                      bob = "4915100000002@s.whatsapp.net";
    // Ann writes twice in a row and returns after the user's own message, and Bob returns after
    // Carl. A sender carried over from the row before, or looked up once per run of messages,
    // would sign one of them wrongly. Carl's rows have no identifier, just the pushed name.
    const std::string sql = "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" +
                            club +
                            "', 'Club');"
                            "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, "
                            "ZFROMJID, ZPUSHNAME) VALUES "
                            "(1, 1, 700000001, 'one', 0, '" +
                            ann + "', 'Ann'), (2, 1, 700000002, 'two', 0, '" + ann +
                            "', 'Ann'), "
                            "(3, 1, 700000003, 'three', 0, '" +
                            bob +
                            "', 'Bob'), (4, 1, 700000004, 'four', 1, NULL, NULL), "
                            "(5, 1, 700000005, 'five', 0, '" +
                            ann +
                            "', 'Ann'), (6, 1, 700000006, 'six', 0, NULL, 'Carl'), "
                            "(7, 1, 700000007, 'seven', 0, '" +
                            bob + "', 'Bob'), (8, 1, 700000008, 'eight', 0, NULL, 'Carl');";
    WhatsAppBackupFixture::write(backup(), scratch(),
                                 WhatsAppBackupFixture::chatDatabaseEntries(scratch() / "chat", {sql, {}}),
                                 std::nullopt);
    // No contacts database is written, so Ann and Bob too are known only by their pushed names and
    // get the tilde.
    exportBackup();
    const std::string text = readFile(contentRoot() / "Club" / "_transcript.txt");
    std::vector<std::string> signed_;
    // A message line has its date in brackets before the sender, so the text from after "] " to
    // the end of the line is sender and message. The length subtracts the two characters skipped
    // at the start.
    for (std::size_t at = text.find("] "); at != std::string::npos; at = text.find("] ", at + 1))
        signed_.push_back(text.substr(at + 2, text.find('\n', at) - at - 2));
    EXPECT_EQ(signed_,
              (std::vector<std::string>{"~ Ann: one", "~ Ann: two", "~ Bob: three", "You: four",
                                        "~ Ann: five", "~ Carl: six", "~ Bob: seven", "~ Carl: eight"}))
        << text;
    // The data file is named after the chat's identifier with "@" replaced by an underscore.
    const std::string data = readFile(contentRoot() / "_viewer" / "data" / "chat-120363000000000009_g.us.js");
    // Sender and text are searched as one piece, so the name has to stand in the record of that
    // very message and not just somewhere in the file.
    for (const char* sender :
         {"\"sender\":\"~ Ann\",\"text\":\"five\"", "\"sender\":\"~ Carl\",\"text\":\"eight\""})
        EXPECT_NE(data.find(sender), std::string::npos) << sender;
}
