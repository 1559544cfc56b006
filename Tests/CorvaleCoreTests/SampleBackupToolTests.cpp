/*
 * Runs the sample backup tool as a child process, once plain and once encrypted, then opens each
 * folder it wrote with the library and checks the listing, the databases and the media. The counts
 * and sizes in the assertions mirror the command-line options, so the two must change together.
 * All of it depends on LOREWICK_SAMPLE_BACKUP_TOOL holding the tool's path; where the build leaves
 * that undefined, no test is compiled.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Backup/ManifestStore.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Backup/TemporaryBackupDatabase.hpp"
#include "SQLiteFixture.hpp"
#include "TempDir.hpp"

#ifdef LOREWICK_SAMPLE_BACKUP_TOOL

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// The text passes through the shell, so callers put single quotes around paths and around a
// password with a space. The result is the raw status of std::system, good only for telling 0
// (success) from the rest, not for reading an exit code.
int runTool(const std::string& arguments) {
    const std::string command =
        std::string("'") + LOREWICK_SAMPLE_BACKUP_TOOL + "' " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

} // namespace

TEST(SampleBackupTool, WritesBackupsThatOpenAndList) {
    TempDir dir;
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const fs::path folder = dir / (encrypted ? "encrypted" : "plain");
        ASSERT_EQ(
            runTool(
                "'" + folder.string() + "'" + (encrypted ? " --encrypted --password 'pa ss'" : "") +
                " --iterations 2000 --files 5 --file-size 100 --messages 30 --chats 4 --manifest-rows 50"),
            0);

        // The password is passed in both rounds, so the plain round also shows that a password
        // does not stop an unencrypted backup from opening.
        auto opened = OpenedBackup::open(folder, std::string("pa ss"));
        EXPECT_EQ(opened->info().isEncrypted, encrypted);
        EXPECT_EQ(opened->usesTemporaryManifest(), encrypted);
        // The 50 is the total from --manifest-rows, while the store built from the same manifest
        // lists only the 5 files of --files as media.
        EXPECT_EQ(SQLiteConnection(opened->manifestDatabaseURL()).scalar("SELECT count(*) FROM Files"), "50");
        const ManifestStore store =
            ManifestStore::load(folder, opened->manifestDatabaseURL(), opened->usesTemporaryManifest());
        EXPECT_EQ(store.media.size(), 5u);
        EXPECT_EQ(store.skippedThumbnails.size(), 1u);
        EXPECT_EQ(store.profilePictures.size(), 1u);
        ASSERT_TRUE(store.chatStorage);
        ASSERT_TRUE(store.contacts);
        EXPECT_TRUE(store.domain);

        const fs::path out = dir / (encrypted ? "out-encrypted" : "out-plain");
        fs::create_directories(out);
        TemporaryBackupDatabase::copyBackupFile(folder, *store.chatStorage, out / "ChatStorage.sqlite",
                                                opened.get());
        EXPECT_EQ(SQLiteConnection(out / "ChatStorage.sqlite").scalar("SELECT count(*) FROM ZWAMESSAGE"),
                  "30");
        opened->materialize(*store.contacts, out / "ContactsV2.sqlite");
        EXPECT_NE(
            SQLiteConnection(out / "ContactsV2.sqlite").scalar("SELECT count(*) FROM ZWAADDRESSBOOKCONTACT"),
            "0");
        // Every media file goes to the same destination, so from the second one on materialize
        // meets an existing file; leftover or appended bytes would break the 100-byte check.
        for (const ManifestFile& file : store.media) {
            EXPECT_EQ(file.encryptionKey.has_value(), encrypted);
            EXPECT_EQ(opened->sourceSize(file), 100);
            opened->materialize(file, out / "media");
            EXPECT_EQ(fs::file_size(out / "media"), 100u);
        }
        opened->cleanup();
    }
    // A folder that already holds something is refused.
    EXPECT_NE(runTool("'" + (dir / "plain").string() + "' --files 1"), 0);
    // Nothing has created "x", so this refusal comes from --encrypted without a password and not
    // from an occupied folder.
    EXPECT_NE(runTool("'" + (dir / "x").string() + "' --encrypted"), 0);
}

#endif
