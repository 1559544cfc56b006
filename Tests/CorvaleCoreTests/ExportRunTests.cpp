#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Chats/FileNaming.hpp"
#include "Export/ExportRun.hpp"
#include "Export/Exporter.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "RecordPrinters.hpp"
#include "TempDir.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "export password";
const std::string kAlice = "4915112345678@s.whatsapp.net";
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
std::vector<BackupEntry> smallBackup(const fs::path& scratch, bool encrypted) {
    const std::string sql =
        "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAlice +
        "', 'Alice'), (2, '" + kGroup + "', 'Family'), (3, '', 'Nameless'), (4, '" + kAliceLID +
        "', 'Alice');"
        "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZMEDIAITEM) VALUES "
        "(10, 1, 700000000, 'hi', 0, NULL), (11, 1, 700000100, NULL, 1, 50), (12, 1, 700000200, 'bye', 0, "
        "NULL), (40, 4, 700000150, 'from the linked identity', 0, NULL), (41, 4, 700000300, 'later', 0, 52),"
        " (20, 2, 700000250, 'group', 0, 51), (21, 2, 700000260, 'more', 1, NULL),"
        " (30, 3, NULL, 'undated', 0, 53);"
        "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (50, 11, 'Media/" +
        kAlice + "/a/b/photo.jpg'), (51, 20, 'Media/" + kGroup + "/a/b/clip.mp4'), (52, 41, 'Media/" +
        kAliceLID + "/a/b/clip2.mp4'), (53, 30, 'Media/chat/a/b/paper.pdf');";
    std::vector<BackupEntry> entries = WhatsAppBackupFixture::chatDatabaseEntries(scratch / "chat", {sql, {}});
    entries.push_back(WhatsAppBackupFixture::contactsDatabaseEntry(
        scratch / "contacts", "INSERT INTO ZWAADDRESSBOOKCONTACT (ZFULLNAME, ZWHATSAPPID, ZLID) VALUES "
                              "('Alice Contact', '" +
                                  kAlice + "', '111222333444555');"));
    entries.push_back({media(kAlice, "photo.jpg"), std::string(1000, 'p'), 1000});
    entries.push_back({media(kAlice, "photo.jpg.thumb"), "t", 1});
    entries.push_back({media(kGroup, "clip.mp4"), std::string(300, 'v'), 300});
    entries.push_back({media(kAliceLID, "clip2.mp4"), std::string(64, 'w'), 64});
    entries.push_back({"Message/Media/chat/a/b/paper.pdf", std::string(20, 'd'), 20});
    // No size stated: in an encrypted backup the padding has to be found and stripped.
    entries.push_back({media(kBob, "note.opus"), std::string(77, 'o'), std::nullopt});
    entries.push_back({"Media/Profile/4915112345678-1.jpg", "\xFF\xD8\xFF\xE0 picture", std::nullopt});
    (void)encrypted;
    return entries;
}

// Every regular file under a folder with its content and modification time, by relative path.
struct FileState {
    std::string bytes;
    std::int64_t mtime = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
};
std::map<std::string, FileState> folderState(const fs::path& root) {
    std::map<std::string, FileState> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        state[fs::relative(entry.path(), root).string()] =
            FileState{entry.is_regular_file() ? readFile(entry.path()) : "<dir>", info.st_mtime};
    }
    return state;
}

std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& [path, state] : folderState(root))
        names.push_back(path);
    return names;
}

std::int64_t mtimeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtime;
}

ExportOptions onlyKinds(std::set<MediaKind> kinds, bool transcripts = true) {
    return ExportOptions{std::move(kinds), transcripts};
}

class ExportRunTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(redirect_.leftovers().empty()) << "a temporary folder remains"; }

    fs::path scratch() const { return dir_ / "scratch"; }
    fs::path backup() const { return dir_ / "backup"; }
    fs::path destination() const { return dir_ / "export"; }
    fs::path contentRoot() const { return destination() / "messages"; }

    void writeBackup(bool encrypted) {
        fs::remove_all(backup());
        password_ = encrypted ? std::optional(kPassword) : std::nullopt;
        WhatsAppBackupFixture::write(backup(), scratch(), smallBackup(scratch(), encrypted), password_);
    }

    ExportSummary exportBackup(const ExportOptions& options = ExportOptions::default_(),
                               const CancellationCheck& check = {}, const ProgressCallback& progress = {},
                               ExportRunSettings settings = {}, const std::string& timeZone = "UTC",
                               const std::string& locale = "en_US") {
        return ExportRun(Exporter(timeZone, locale, TranscriptStyle::english()), backup(), destination(),
                         options, password_, progress, check, std::move(settings))
            .run();
    }

    TempDir dir_;
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
    std::optional<std::string> password_;
};

ExportSummary summary(std::int64_t copied, std::int64_t skipped, std::int64_t transcripts, std::int64_t failed,
                      std::int64_t bytes, const fs::path& destination, std::int64_t folders, bool archive,
                      std::int64_t unresolved = 0) {
    return ExportSummary{copied,  skipped, transcripts,
                         failed,  bytes,   destination,
                         folders, archive ? std::optional(destination / "index.html") : std::nullopt,
                         unresolved};
}

const std::vector<std::string> kMediaFiles = {
    "messages/+4915187654321/undated_note.opus", "messages/Alice/2023-03-08_202820_photo.jpg",
    "messages/Alice/2023-03-08_203140_clip2.mp4", "messages/Family/2023-03-08_203050_clip.mp4",
    "messages/chat/undated_paper.pdf"};

TEST_F(ExportRunTest, ExportsPlainAndEncryptedBackupsAndASecondExportCopiesNothing) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        fs::remove_all(destination());
        writeBackup(encrypted);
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
        std::vector<std::size_t> at;
        for (const char* part : {"hi", "2023-03-08_202820_photo.jpg", "from the linked identity", "bye",
                                 "2023-03-08_203140_clip2.mp4"})
            at.push_back(text.find(part));
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << text;

        const auto exported = folderState(destination());
        const ExportSummary second = exportBackup();
        EXPECT_EQ(second, summary(0, 5, 3, 0, 0, destination(), 5, true));
        const auto again = folderState(destination());
        for (const std::string& file : kMediaFiles)
            EXPECT_EQ(again.at(file), exported.at(file)) << file;
        EXPECT_EQ(again.at("messages/.corvale-manifest.json"), exported.at("messages/.corvale-manifest.json"));
        EXPECT_EQ(again.at("messages/_viewer/folders.json").bytes,
                  exported.at("messages/.corvale-manifest.json").bytes);
        EXPECT_EQ(folderState(backup()), backupBefore);
    }
}

// A clock that moves on by 1/32 second each time it is read, so the throttle's choices are exact.
ExportRunSettings steppingClock() {
    ExportRunSettings settings;
    settings.clock = [t = 0.0]() mutable { return t += 1.0 / 32; };
    return settings;
}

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
        exportBackup(ExportOptions::default_(), {}, [&](const ExportProgress& p) { reports.push_back(p); },
                     steppingClock());
        using P = ExportProgress::Phase;
        // Five copies, three transcripts and the archive: T = 9. The clock is read by every throttled or
        // forced report; copy reports pass at the first copy and then once 0.1 seconds (four reads) passed.
        std::vector<ExportProgress> expected{{P::preparing, "", 0, 1}};
        if (encrypted)
            expected.push_back({P::unlocking, "Unlocking backup\u2026", 0, 1});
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
        for (int stopAt = 1; !finished && stopAt < 200; ++stopAt) {
            SCOPED_TRACE(stopAt);
            int polls = 0;
            try {
                finished = exportBackup(ExportOptions::default_(), [&] { return ++polls == stopAt; });
            } catch (const CorvaleError& error) {
                ASSERT_EQ(error.errorCase(), CorvaleError::Case::cancelled);
                EXPECT_EQ(polls, stopAt);
                ++cancelledRuns;
            }
            EXPECT_TRUE(redirect_.leftovers().empty());
            EXPECT_EQ(temporaryFiles(destination()), std::vector<std::string>{});
        }
        ASSERT_TRUE(finished);
        // At least one poll per step up to the copies, per media file (requests and copies) and per chat.
        EXPECT_GE(cancelledRuns, 3 + 2 * 5 + 3);
        EXPECT_EQ(finished->copiedCount + finished->skippedExistingCount, 5);
        EXPECT_EQ(finished->failedCount, 0);
        for (const std::string& file : kMediaFiles)
            EXPECT_TRUE(fs::exists(destination() / file)) << file;
        EXPECT_EQ(readFile(destination() / kMediaFiles[0]), std::string(77, 'o'));
        EXPECT_EQ(folderState(backup()), backupBefore);
    }
}

} // namespace
