#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Export/Exporter.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "killed password";
const std::string kAlice = "4915112345678@s.whatsapp.net";
const std::string kGroup = "120363000000000001@g.us";

// Two chats with a photo, a video and a voice note (the last without a stated size), the address book and
// a profile picture: every kind of file an export writes, in a few dozen renames and links.
std::vector<BackupEntry> smallBackup(const fs::path& scratch) {
    std::vector<BackupEntry> entries = WhatsAppBackupFixture::chatDatabaseEntries(
        scratch / "chat",
        {"INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAlice +
             "', 'Alice'), (2, '" + kGroup +
             "', 'Family');"
             "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZMEDIAITEM) VALUES "
             "(10, 1, 700000000, 'hi', 0, 50), (11, 1, 700000100, NULL, 1, 52), (20, 2, 700000200, 'all', 0, "
             "51);"
             "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (50, 10, 'Media/" +
             kAlice + "/a/b/photo.jpg'), (51, 20, 'Media/" + kGroup + "/a/b/clip.mp4'), (52, 11, 'Media/" +
             kAlice + "/a/b/note.opus');",
         {}});
    entries.push_back(WhatsAppBackupFixture::contactsDatabaseEntry(
        scratch / "contacts",
        "INSERT INTO ZWAADDRESSBOOKCONTACT (ZFULLNAME, ZWHATSAPPID) VALUES ('Alice Contact', '" + kAlice +
            "');"));
    entries.push_back({WhatsAppBackupFixture::mediaPath(kAlice, "photo.jpg"), std::string(3000, 'p'), 3000});
    entries.push_back({WhatsAppBackupFixture::mediaPath(kGroup, "clip.mp4"), std::string(500, 'v'), 500});
    entries.push_back(
        {WhatsAppBackupFixture::mediaPath(kAlice, "note.opus"), std::string(77, 'o'), std::nullopt});
    entries.push_back({"Media/Profile/4915112345678-1.jpg", "\xFF\xD8\xFF\xE0 picture", std::nullopt});
    return entries;
}

const std::map<std::string, std::string> kMedia = {
    {"messages/Alice/2023-03-08_202640_photo.jpg", std::string(3000, 'p')},
    {"messages/Alice/2023-03-08_202820_note.opus", std::string(77, 'o')},
    {"messages/Family/2023-03-08_203000_clip.mp4", std::string(500, 'v')},
};

// Every name under a folder that a cut-off write leaves.
std::vector<std::string> temporaryNames(const fs::path& root) {
    std::vector<std::string> names;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (FileSystem::isTemporaryName(entry.path().filename().string()))
                names.push_back(entry.path().string());
    return names;
}

// What the private folders of a killed run hold that others could read: every file there must be 0600 and
// every folder 0700. Answers the offending paths, and counts the files found (databases, whole or in part).
std::vector<std::string> readableByOthers(const fs::path& temporary, int& databases) {
    std::vector<std::string> open;
    for (const auto& folder : fs::directory_iterator(temporary)) {
        struct stat info {};
        ::lstat(folder.path().c_str(), &info);
        if ((info.st_mode & 0777) != 0700)
            open.push_back(folder.path().string());
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            ::lstat(entry.path().c_str(), &info);
            if (S_ISREG(info.st_mode))
                ++databases; // a copy, or the part of one written before the kill
            if ((info.st_mode & 0777) != (S_ISDIR(info.st_mode) ? 0700u : 0600u))
                open.push_back(entry.path().string());
        }
    }
    return open;
}

class KilledExportTest : public ::testing::Test {
protected:
    fs::path backup() const { return dir_ / "backup"; }
    fs::path destination() const { return dir_ / "export"; }

    // Runs the export as a program of its own with the kill library preloaded.
    ProgramEnd runExport(const std::vector<std::string>& environment) const {
        std::vector<std::string> arguments = {LOREWICK_INTERRUPTIBLE_EXPORT, backup().string(),
                                              destination().string()};
        if (password_)
            arguments.push_back(*password_);
        std::vector<std::string> variables = environment;
        variables.push_back(std::string("LD_PRELOAD=") + LOREWICK_KILL_AT_RENAME);
        // The sanitizers' runtime wants to come first; the preloaded library comes before it here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        variables.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                            "verify_asan_link_order=0");
        return runProgram(arguments, variables);
    }

    TempDir dir_;
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
    std::optional<std::string> password_;
};

// A real SIGKILL at each rename and link of a small export (every file the export gives a final name,
// in the destination and in its private temporary folders), then an export as usual: it completes, every
// file is whole, and no temporary name and no temporary folder is left. What the killed run left in the
// temporary folder was never readable by others.
TEST_F(KilledExportTest, AKillAtAnyRenameOrLinkIsMendedByTheNextExport) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        password_ = encrypted ? std::optional(kPassword) : std::nullopt;
        fs::remove_all(backup());
        WhatsAppBackupFixture::write(backup(), dir_ / "scratch", smallBackup(dir_ / "scratch"), password_);

        fs::remove_all(destination());
        const fs::path countFile = dir_ / "count";
        const ProgramEnd counted = runExport({"LOREWICK_RENAME_COUNT_FILE=" + countFile.string()});
        ASSERT_EQ(counted.how, ProgramEnd::How::exited);
        ASSERT_EQ(counted.code, 0);
        const int calls = std::stoi(readFile(countFile));
        // Three media files, two transcripts each for two chats, a profile picture, the archive's files and
        // two manifest saves of two files each, at the least.
        ASSERT_GE(calls, 3 + 4 + 1 + 4 + 4) << calls;
        ASSERT_TRUE(redirect_.leftovers().empty());

        int killsLeavingDatabases = 0;
        for (int at = 1; at <= calls; ++at) {
            SCOPED_TRACE("killed at rename or link " + std::to_string(at));
            fs::remove_all(destination());
            const ProgramEnd killed = runExport({"LOREWICK_KILL_AT=" + std::to_string(at)});
            ASSERT_EQ(killed.how, ProgramEnd::How::signalled);
            ASSERT_EQ(killed.code, SIGKILL);
            int databases = 0;
            EXPECT_EQ(readableByOthers(redirect_.folder(), databases), std::vector<std::string>{});
            killsLeavingDatabases += databases > 0 ? 1 : 0;

            const ExportSummary summary =
                Exporter("UTC", "en_US", TranscriptStyle::english())
                    .export_(backup(), destination(), ExportOptions::default_(), password_);
            EXPECT_EQ(summary.failedCount, 0);
            EXPECT_EQ(summary.copiedCount + summary.skippedExistingCount, 3);
            EXPECT_EQ(summary.transcriptCount, 2);
            EXPECT_TRUE(summary.archiveIndexURL);
            for (const auto& [file, bytes] : kMedia)
                EXPECT_EQ(readFile(destination() / file), bytes) << file;
            EXPECT_EQ(temporaryNames(destination()), std::vector<std::string>{});
            EXPECT_EQ(redirect_.leftovers(), std::vector<std::string>{});
        }
        // Kills came while the decrypted or copied databases were on disk, and found them private.
        EXPECT_GT(killsLeavingDatabases, 0);
    }
}

} // namespace
