// Exports onto real exFAT and FAT volumes, mounted through FUSE by the test itself: such drives refuse
// `" * < > ? |` in names, and the FUSE FAT driver cannot set a file's mode. Skipped, with the reason, where
// the volumes cannot be mounted (not root, no /dev/fuse, no loop devices).

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "Export/ExportLayout.hpp"
#include "Export/ExportRun.hpp"
#include "Export/Exporter.hpp"
#include "Export/MediaCopier.hpp"
#include "Model/ExportOptions.hpp"
#include "RecordPrinters.hpp"
#include "ScratchVolume.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"
#include "WhatsAppBackupFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string kAsking = "120363000000000011@g.us";
const std::string kWork = "120363000000000012@g.us";
const std::string kPair = "120363000000000013@g.us";
// The profile picture in volumeBackup and the avatar file the export test expects both contain
// this chat's number, so all three change together.
const std::string kPlain = "4915112345678@s.whatsapp.net";

// Titles and file names as users have them. The FUSE FAT driver takes ASCII names only, so there are no
// accents here: a name a volume refuses for other reasons is the failure of its chat alone.
std::string chatSQL() {
    // Messages and media items refer to each other by key, and each media path must match a file
    // that volumeBackup adds. Dates count seconds from the start of 2001 in UTC: 700000000 is
    // 2023-03-08 20:26:40, which becomes the prefix "2023-03-08_202640", and each later message
    // adds 100 seconds.
    return "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, '" + kAsking +
           "', 'Quem vem?'), (2, '" + kWork + "', '*Trabalho*'), (3, '" + kPair + "', 'A | B'), (4, '" +
           kPlain +
           "', 'Plain Chat');"
           "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZMEDIAITEM) VALUES "
           "(10, 1, 700000000, 'who comes?', 0, 50), (20, 2, 700000100, 'the invoice', 1, 51),"
           " (21, 2, 700000200, NULL, 0, 52), (30, 3, 700000300, 'hello', 0, 53),"
           " (40, 4, 700000400, 'plain', 0, 54);"
           "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES (50, 10, 'Media/" +
           kAsking + "/a/b/photo.jpg'), (51, 20, 'Media/" + kWork +
           "/a/b/Invoice \"final\".pdf'), (52, 21, 'Media/" + kWork + "/a/b/what?.jpg'), (53, 30, 'Media/" +
           kPair + "/a/b/clip <1>.mp4'), (54, 40, 'Media/" + kPlain + "/a/b/voice.opus');";
}

std::vector<BackupEntry> volumeBackup(const fs::path& scratch) {
    std::vector<BackupEntry> entries =
        WhatsAppBackupFixture::chatDatabaseEntries(scratch / "chat", {chatSQL(), {}});
    // Fills a file with the first letter of its name, so a test can recognise the contents: the
    // invoice is 2000 times "I".
    const auto add = [&](const std::string& jid, const std::string& name, std::size_t size) {
        entries.push_back({WhatsAppBackupFixture::mediaPath(jid, name), std::string(size, name[0]),
                           static_cast<std::int64_t>(size)});
    };
    add(kAsking, "photo.jpg", 1000);
    add(kWork, "Invoice \"final\".pdf", 2000);
    add(kWork, "what?.jpg", 300);
    add(kPair, "clip <1>.mp4", 4000);
    add(kPlain, "voice.opus", 77);
    entries.push_back({"Media/Profile/4915112345678-1.jpg", "\xFF\xD8\xFF\xE0 picture", std::nullopt});
    return entries;
}

// Counts the files passed to add. The profile picture is left out of both this count and kBytes,
// as the export summary doesn't include it.
constexpr std::int64_t kFiles = 5;
constexpr std::int64_t kBytes = 1000 + 2000 + 300 + 4000 + 77;

// Every entry under a folder with its size (-1 for a folder), by relative path.
std::map<std::string, std::int64_t> treeOf(const fs::path& root) {
    // An ordered map makes two snapshots comparable whatever order the file system lists its
    // entries in.
    std::map<std::string, std::int64_t> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? static_cast<std::int64_t>(entry.file_size()) : -1;
    return tree;
}

// Runs each test once per kind of volume, with a fresh volume and a fresh local folder for the
// backups and the redirected temporary files.
class VolumeExport : public ::testing::TestWithParam<ScratchVolume::Kind> {
protected:
    void SetUp() override {
        std::string whyNot;
        volume_ = ScratchVolume::mount(GetParam(), whyNot);
        // The skip returns from SetUp and GoogleTest then doesn't run the test body, so the tests
        // can use volume_ and redirect_ without checking them.
        if (!volume_)
            GTEST_SKIP() << "no " << toString(GetParam()) << " volume here: " << whyNot;
        redirect_.emplace(dir_ / "tmp");
    }

    TempDir dir_;
    std::unique_ptr<ScratchVolume> volume_;
    // After the volume, which lies in the temporary directory itself, so that only what the tests leave
    // there shows.
    std::optional<TemporaryDirectoryRedirect> redirect_;
};

// The local folder is the counterpart that accepts every name, so the two results show that the
// name form is decided per destination. The one entry expected there is the redirected temporary
// folder itself.
TEST_P(VolumeExport, TheVolumeRefusesTheNamesAndTheProbeLeavesNothing) {
    EXPECT_EQ(ExportLayout::nameForm(volume_->path()), FileNaming::NameForm::portable);
    EXPECT_EQ(ExportLayout::nameForm(dir_.path()), FileNaming::NameForm::asGiven);
    EXPECT_TRUE(fs::is_empty(volume_->path()));
    EXPECT_EQ(treeOf(dir_.path()), (std::map<std::string, std::int64_t>{{"tmp", -1}}));
}

// Exports a plain and an encrypted backup of the same chats to separate folders on one volume, and
// expects the same result from both.
TEST_P(VolumeExport, EveryChatTranscriptAndTheArchiveAndASecondExportCopiesNothing) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const fs::path backup = dir_ / (encrypted ? "encrypted" : "plain");
        const std::optional<std::string> password =
            encrypted ? std::optional<std::string>("volume password") : std::nullopt;
        WhatsAppBackupFixture::write(backup, dir_ / "scratch", volumeBackup(dir_ / "scratch"), password);
        const fs::path destination = volume_->path() / (encrypted ? "Encrypted Export" : "Export");
        // Builds a new run for each call, so the second export can learn what is already there
        // only from the destination.
        const auto exportOnce = [&] {
            return ExportRun(Exporter("UTC", "en_US", TranscriptStyle::english()), backup, destination,
                             ExportOptions::default_(), password, {}, {})
                .run();
        };

        const ExportSummary first = exportOnce();
        EXPECT_EQ(first,
                  (ExportSummary{kFiles, 0, 4, 0, kBytes, destination, 4, destination / "index.html", 0}));
        const fs::path content = destination / "messages";
        // Refused characters become dashes, and at either end of a chat title they vanish: "Quem
        // vem?" gives "Quem vem" and "A | B" gives "A - B". Before an extension the dash stays, as
        // in "what-.jpg".
        for (const char* name :
             {"Quem vem/2023-03-08_202640_photo.jpg", "Trabalho/2023-03-08_202820_Invoice -final-.pdf",
              "Trabalho/2023-03-08_203000_what-.jpg", "A - B/2023-03-08_203140_clip -1-.mp4",
              "Plain Chat/2023-03-08_203320_voice.opus"})
            EXPECT_TRUE(fs::is_regular_file(content / name)) << name;
        for (const char* folder : {"Quem vem", "Trabalho", "A - B", "Plain Chat"}) {
            EXPECT_TRUE(fs::is_regular_file(content / folder / "_transcript.html")) << folder;
            EXPECT_TRUE(fs::is_regular_file(content / folder / "_transcript.txt")) << folder;
        }
        const std::string transcript = readFile(content / "Trabalho" / "_transcript.html");
        // The transcript has to link to the name on the volume, not to the one in the backup, with
        // its space percent-encoded.
        EXPECT_NE(transcript.find("href=\"2023-03-08_202820_Invoice%20-final-.pdf\""), std::string::npos)
            << transcript;
        EXPECT_EQ(readFile(content / "Trabalho" / "2023-03-08_202820_Invoice -final-.pdf"),
                  std::string(2000, 'I'));
        EXPECT_TRUE(fs::is_regular_file(content / "_viewer" / "data" / "chats.js"));
        EXPECT_TRUE(fs::is_regular_file(content / "_viewer" / "folders.json"));
        // The at sign of the chat's identifier becomes an underscore in the avatar's file name.
        EXPECT_TRUE(fs::is_regular_file(content / "avatars" / "4915112345678_s.whatsapp.net.jpg"));

        const auto before = treeOf(destination);
        // The five files move from the first count to the second and the byte count falls to zero:
        // files already in place are recognised and not copied again.
        EXPECT_EQ(exportOnce(),
                  (ExportSummary{0, kFiles, 4, 0, 0, destination, 4, destination / "index.html", 0}));
        // Copies under new names, such as numbered duplicates, would show up here, as would
        // transcripts that changed in length.
        EXPECT_EQ(treeOf(destination), before);
        EXPECT_TRUE(redirect_->leftovers().empty());
    }
}

// Where a volume cannot set modes, files are still written: the mode is a courtesy.
TEST_P(VolumeExport, FilesAreWrittenWhereModesCannotBeSet) {
    const fs::path folder = volume_->path();
    // Proves the premise first: if this driver began to accept modes, the writes below would
    // succeed without testing anything about refused ones.
    if (GetParam() == ScratchVolume::Kind::FAT) {
        const int fd = ::open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::fchmod(fd, 0644), 0) << "the FUSE FAT driver sets modes now";
        ::close(fd);
        fs::remove(folder / "probe");
    }
    // Three separate ways of writing follow, from a string, from a file and through the media
    // copier, and each must get past the refused mode.
    FileSystem::writeFileAtomically(folder / "written.txt", "written");
    EXPECT_EQ(readFile(folder / "written.txt"), "written");
    writeFile(dir_ / "source.bin", std::string(5000, 's'));
    FileSystem::copyFileAtomically(dir_ / "source.bin", folder / "copied.bin");
    EXPECT_EQ(readFile(folder / "copied.bin"), std::string(5000, 's'));
    std::atomic<bool> stop{false};
    MediaCopyJob job{dir_ / "source.bin", folder / "media.bin", std::nullopt,
                     std::nullopt,        std::nullopt,         false};
    const MediaCopyResult result = MediaCopier::copy(job, stop);
    EXPECT_EQ(result.outcome, MediaCopyOutcome::copied) << result.error;
    EXPECT_EQ(readFile(folder / "media.bin"), std::string(5000, 's'));
    // Temporary names left in the folder would mean that a write had not finished its rename or
    // had not cleaned up.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(FileSystem::isTemporaryName(entry.path().filename().string())) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeExport,
                         ::testing::Values(ScratchVolume::Kind::exFAT, ScratchVolume::Kind::FAT),
                         [](const ::testing::TestParamInfo<ScratchVolume::Kind>& info) {
                             // The kind's name becomes part of the test's name, where GoogleTest
                             // accepts only letters, digits and underscores.
                             return toString(info.param);
                         });

} // namespace
