#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupFixture.hpp"
#include "ChildProcess.hpp"
#include "Export/Exporter.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "fifo password";
const std::string kAlice = "4915112345678@s.whatsapp.net";

std::string media(std::string_view name) { return WhatsAppBackupFixture::mediaPath(kAlice, name); }

// Alice's chat with a photo (stated size) and a voice note (no stated size, so an encrypted export reads
// its last blocks for the padding), a chat database with a write-ahead log, the address book and her
// profile picture.
std::vector<BackupEntry> entries(const fs::path& scratch) {
    std::vector<BackupEntry> list = WhatsAppBackupFixture::chatDatabaseEntries(
        scratch / "chat",
        {"INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAlice +
             "', 'Alice');"
             "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZMEDIAITEM) VALUES "
             "(10, 1, 700000000, 'hi', 0, 50), (11, 1, 700000100, NULL, 1, 51);"
             "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (50, 10, 'Media/" +
             kAlice + "/a/b/photo.jpg'), (51, 11, 'Media/" + kAlice + "/a/b/note.opus');",
         "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME) VALUES "
         "(12, 1, 700000200, 'from the log', 0);"});
    list.push_back(WhatsAppBackupFixture::contactsDatabaseEntry(scratch / "contacts", ""));
    list.push_back({media("photo.jpg"), std::string(1000, 'p'), 1000});
    list.push_back({media("note.opus"), std::string(77, 'o'), std::nullopt});
    list.push_back({"Media/Profile/4915112345678-1.jpg", "\xFF\xD8\xFF\xE0 picture", std::nullopt});
    return list;
}

// How an operation ended: "finished" with the failures it counted, or the error's case and text.
std::string outcomeOf(const std::function<std::int64_t()>& operation) {
    try {
        return "finished, " + std::to_string(operation()) + " failed";
    } catch (const CorvaleError& error) {
        return "CorvaleError " + std::to_string(static_cast<int>(error.errorCase())) + ": " +
               error.errorDescription();
    } catch (const std::exception& error) {
        return std::string("raw: ") + error.what();
    }
}

std::string errorCase(CorvaleError::Case c) { return "CorvaleError " + std::to_string(static_cast<int>(c)); }

class NonRegularFileTest : public ::testing::Test {
public:
    fs::path backup() const { return dir_ / "backup"; }
    fs::path destination() const { return dir_ / "export"; }
    fs::path stored(const std::string& relativePath) const {
        return BackupFixture::storedFilePath(backup(), WhatsAppBackupFixture::fileID(relativePath));
    }
    void putFIFO(const fs::path& at) const {
        fs::create_directories(at.parent_path());
        fs::remove(at);
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
    }

protected:
    TempDir dir_;
    TemporaryDirectoryRedirect redirect_{dir_ / "tmp"};
};

// A FIFO anywhere the program reads from outside (the backup's property lists, Manifest.db, WhatsApp's
// databases and media, the destination's folder manifest and archive data) used to hang the program for
// good. Now each ends at once: in a clear error naming the file, or, where the design lets the run go on,
// as a counted failure or not at all. Scan and export run in a child, so a regression fails the test
// rather than hanging it.
TEST_F(NonRegularFileTest, AFIFOEndsInAClearErrorOrACountedFailureAndNeverHangs) {
    struct Case {
        const char* name;
        bool encrypted;
        std::function<fs::path(const NonRegularFileTest&)> where;
        std::string scan;    // the start of the scan's outcome; empty: not run
        std::string export_; // the start of the export's outcome
    };
    const auto inBackup = [](const char* name) {
        return [name](const NonRegularFileTest& t) { return t.backup() / name; };
    };
    const auto storedFile = [](std::string relativePath) {
        return [relativePath](const NonRegularFileTest& t) { return t.stored(relativePath); };
    };
    const std::string ioFailure = errorCase(CorvaleError::Case::ioFailure);
    const std::string databaseOpenFailed = errorCase(CorvaleError::Case::databaseOpenFailed);
    const std::string chatStorage = errorCase(CorvaleError::Case::chatStorageUnreadable);
    const std::vector<Case> cases{
        {"Info.plist", false, inBackup("Info.plist"), ioFailure, ioFailure},
        {"Manifest.plist", true, inBackup("Manifest.plist"), ioFailure, ioFailure},
        {"Status.plist (only ever a date, so it is passed over)", false, inBackup("Status.plist"), "finished",
         "finished, 0 failed"},
        {"Manifest.db", false, inBackup("Manifest.db"), databaseOpenFailed, databaseOpenFailed},
        {"an encrypted Manifest.db", true, inBackup("Manifest.db"), databaseOpenFailed, databaseOpenFailed},
        {"the chat database (the scan goes on without messages)", false, storedFile("ChatStorage.sqlite"),
         "finished", chatStorage},
        {"the chat database's log", true, storedFile("ChatStorage.sqlite-wal"), "finished", chatStorage},
        {"the address book (the export goes on without it)", true, storedFile("ContactsV2.sqlite"),
         "finished", "finished, 0 failed"},
        {"a media file", false, storedFile(media("photo.jpg")), "finished", "finished, 1 failed"},
        {"an encrypted media file without a stated size", true, storedFile(media("note.opus")), "finished",
         "finished, 1 failed"},
        {"a profile picture", true, storedFile("Media/Profile/4915112345678-1.jpg"), "finished",
         "finished, "},
        {"the destination's folder manifest", false,
         [](const NonRegularFileTest& t) { return t.destination() / "messages" / ".corvale-manifest.json"; },
         "", "finished, 0 failed"},
        {"the destination's archive data", false,
         [](const NonRegularFileTest& t) {
             return t.destination() / "messages" / "_viewer" / "data" / "chats.js";
         },
         "", "finished, 0 failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backup());
        fs::remove_all(destination());
        const std::optional<std::string> password = c.encrypted ? std::optional(kPassword) : std::nullopt;
        WhatsAppBackupFixture::write(backup(), dir_ / "scratch", entries(dir_ / "scratch"), password);
        const fs::path fifo = c.where(*this);
        putFIFO(fifo);
        const Exporter exporter("UTC", "en_US", TranscriptStyle::english());
        const auto run = [&](bool scan) {
            return answerFromChild([&] {
                return outcomeOf([&]() -> std::int64_t {
                    if (scan)
                        return exporter.scan(backup(), password).chatCount * 0;
                    return exporter.export_(backup(), destination(), ExportOptions::default_(), password)
                        .failedCount;
                });
            });
        };
        for (const bool scan : {true, false}) {
            const std::string& expected = scan ? c.scan : c.export_;
            if (expected.empty())
                continue;
            const std::optional<std::string> outcome = run(scan);
            ASSERT_TRUE(outcome) << (scan ? "the scan" : "the export") << " hung on the FIFO";
            EXPECT_EQ(outcome->substr(0, expected.size()), expected) << *outcome;
            if (outcome->starts_with("CorvaleError"))
                EXPECT_NE(outcome->find(fifo.string()), std::string::npos)
                    << "the error names the file: " << *outcome;
        }
        EXPECT_TRUE(redirect_.leftovers().empty()) << "a temporary folder remains";
    }
}

} // namespace
