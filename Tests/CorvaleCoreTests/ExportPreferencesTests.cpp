/*
 * Saves, loads and decodes export preferences and compares the results with exact JSON text, file
 * modes and folder contents. Encoding is checked against literal strings first, and the round-trip
 * test then uses encoded() as the measure for what save writes. Faulty input is treated in two
 * ways: saving and encoding throw std::system_error, while loading answers with a value whose
 * fields are absent. Tests that touch the disk work in a TempDir of their own, so they share no
 * state and can run in any order.
 */
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Export/ExportPreferences.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::readFile;
using corvale::testing::TempDir;
using corvale::testing::writeFile;

namespace fs = std::filesystem;

namespace {

// The last field is present but empty, so a round trip has to tell an empty bookmark from an
// absent one. The other bookmark starts with a zero byte, which would cut it short if it were
// handled as a C string, and the second path holds quotes that need escaping.
ExportPreferences everyFieldSet() {
    return ExportPreferences{"/Users/me/Library/Application Support/MobileSync/Backup/0000-1111",
                             "/Users/me/Desktop/Exports \"chats\"",
                             std::vector<std::uint8_t>{0, 1, 0xFB, 0xFF}, std::vector<std::uint8_t>{}};
}

// Masks off the file type bits, so a regular file with st_mode 0100600 gives 0600. If stat fails,
// the expectation is recorded and the zeroed struct gives 0.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(ExportPreferences, FileLivesInTheLorewickFolder) {
    EXPECT_EQ(ExportPreferences::fileURL("/home/me/.config"),
              fs::path("/home/me/.config/Lorewick/preferences.json"));
}

TEST(ExportPreferences, EncodesCompactlyWithEscapedSlashesAndOnlyPresentFields) {
    EXPECT_EQ(ExportPreferences{}.encoded(), "{}");
    EXPECT_EQ(ExportPreferences{.lastDestinationPath = "/a/b"}.encoded(),
              R"({"lastDestinationPath":"\/a\/b"})");
    // Bytes FB FF encode to "+/8=", whose "/" is escaped like any other.
    EXPECT_EQ((ExportPreferences{.lastBackupPath = "C:\\x \"q\"",
                                 .lastBackupBookmark = std::vector<std::uint8_t>{0xFB, 0xFF}})
                  .encoded(),
              R"({"lastBackupPath":"C:\\x \"q\"","lastBackupBookmark":"+\/8="})");
    EXPECT_EQ((ExportPreferences{.lastBackupPath = "Fotos/\xC3\xA9t\xC3\xA9"}).encoded(),
              "{\"lastBackupPath\":\"Fotos\\/\xC3\xA9t\xC3\xA9\"}");
    // The byte FF cannot occur in UTF-8, so there is no valid JSON string for this path and
    // encoding throws.
    EXPECT_THROW((ExportPreferences{.lastBackupPath = "/bad\xFF"}).encoded(), std::system_error);
}

TEST(ExportPreferences, SaveAndLoadRoundTrip) {
    TempDir dir;
    const fs::path file = ExportPreferences::fileURL(dir / "config");
    // The three values go to the same file one after the other, from full to empty to a single
    // field. A save that merged with the old content, or left its tail behind, would fail here.
    for (const ExportPreferences& value : {everyFieldSet(), ExportPreferences{},
                                           ExportPreferences{.lastDestinationPath = "/only/destination"}}) {
        value.save(file);
        EXPECT_EQ(ExportPreferences::load(file), value);
        EXPECT_EQ(readFile(file), value.encoded());
    }
    // Checks the last save against literal text, so this does not depend on encoded() being right.
    EXPECT_EQ(readFile(file), R"({"lastDestinationPath":"\/only\/destination"})");
}

TEST(ExportPreferences, SaveCreatesPrivateFolderAndFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    // Neither "missing" nor "config" exists yet, so save has to create the parents as well as its
    // own folder.
    const fs::path file = ExportPreferences::fileURL(dir / "missing" / "config");
    everyFieldSet().save(file);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    // The second save replaces an existing file, which is the other path on which a temporary file
    // could be left over.
    ExportPreferences{}.save(file);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"preferences.json"});
    EXPECT_EQ(readFile(file), "{}");
}

TEST(ExportPreferences, FailedSaveLeavesTheEarlierStateAndNoTemporaryFile) {
    TempDir dir;
    // A non-empty folder in the file's place cannot be replaced by the rename.
    const fs::path blocked = ExportPreferences::fileURL(dir / "blocked");
    // Writing "keep" below the preferences path turns preferences.json itself into a folder with
    // something in it.
    writeFile(blocked / "keep", "x");
    EXPECT_THROW(everyFieldSet().save(blocked), std::system_error);
    EXPECT_EQ(readFile(blocked / "keep"), "x");
    // The one entry is the blocking folder; a temporary file left beside it would make the count
    // 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked.parent_path()), fs::directory_iterator()), 1);

    // A plain file where the folder should be.
    writeFile(dir / "plain-file", "x");
    EXPECT_THROW(everyFieldSet().save(ExportPreferences::fileURL(dir / "plain-file")), std::system_error);
    EXPECT_EQ(readFile(dir / "plain-file"), "x");

    // A folder that cannot be written keeps the earlier file (not testable with privileges that ignore it).
    const fs::path file = ExportPreferences::fileURL(dir / "readonly");
    everyFieldSet().save(file);
    // Without write permission no entry can be created or renamed in the folder, but the file in
    // it can still be read for the comparison below.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(file.parent_path().c_str(), W_OK) != 0) {
        EXPECT_THROW(ExportPreferences{}.save(file), std::system_error);
        EXPECT_EQ(ExportPreferences::load(file), everyFieldSet());
    }
    // Gives write permission back, because nothing in the folder could be deleted without it.
    fs::permissions(file.parent_path(), fs::perms::owner_all);
}

TEST(ExportPreferences, ReadsKnownKeysAnywhereAndIgnoresOthers) {
    const ExportPreferences expected{.lastDestinationPath = "/x/y",
                                     .lastDestinationBookmark = std::vector<std::uint8_t>{'f', 'o'}};
    // "Zm8=" is Base64 for "fo". The unknown keys hold an array and a null, so skipping a value
    // has to work for more than strings.
    EXPECT_EQ(ExportPreferences::decoded(R"({"other":[1,null],"lastDestinationBookmark":"Zm8=",)"
                                         R"( "lastDestinationPath" : "\/x/y", "more": null})"),
              expected);
    EXPECT_EQ(ExportPreferences::decoded(R"({"lastDestinationPath":"/d"})"),
              (ExportPreferences{.lastDestinationPath = "/d"}));
    // A UTF-8 byte order mark before the opening brace is accepted.
    EXPECT_EQ(ExportPreferences::decoded("\xEF\xBB\xBF{\"lastBackupPath\":\"/b\"}"),
              ExportPreferences{.lastBackupPath = "/b"});
}

TEST(ExportPreferences, MalformedFilesLoadAsAllAbsent) {
    // One bad known field discards the whole file: with the number 5 as backup path, the valid
    // "/d" beside it is dropped too. A null counts as bad for a known key, although it is ignored
    // under an unknown one. The Base64 text with an escaped line break is refused as well.
    const char* const malformed[] = {
        "",
        "not json",
        "[]",
        "\"/path\"",
        "null",
        R"({"lastBackupPath":5,"lastDestinationPath":"/d"})",
        R"({"lastBackupPath":"/b","lastDestinationPath":["/d"]})",
        R"({"lastBackupPath":"/b","lastBackupBookmark":null})",
        R"({"lastDestinationPath":null})",
        R"({"lastBackupPath":"/b","lastDestinationBookmark":"not base64!"})",
        R"({"lastBackupBookmark":"Zm9v\nYmFy"})",
        R"({"lastBackupBookmark":42})",
        "{\"lastBackupPath\":\"/b\xFF\"}",
        R"({"lastBackupPath":"/b")",
        R"({"lastBackupPath":"/b"} trailing)",
    };
    TempDir dir;
    for (const char* text : malformed) {
        writeFile(dir / "preferences.json", text);
        EXPECT_EQ(ExportPreferences::load(dir / "preferences.json"), ExportPreferences{}) << text;
    }
    // A missing file and a folder in the file's place give the same result as bad content, without
    // an exception.
    EXPECT_EQ(ExportPreferences::load(dir / "missing.json"), ExportPreferences{});
    EXPECT_EQ(ExportPreferences::load(dir.path()), ExportPreferences{});
}

TEST(ExportPreferences, OversizedFileLoadsAsAllAbsent) {
    TempDir dir;
    const std::string prefix = R"({"lastBackupPath":"/b","pad":")";
    const std::string suffix = "\"}";
    // The filler makes the text exactly maximumFileSize bytes long: the prefix takes 30 and the
    // suffix 2, so the filler is the limit less 32.
    const std::string atLimit =
        prefix + std::string(ExportPreferences::maximumFileSize - prefix.size() - suffix.size(), 'x') +
        suffix;
    writeFile(dir / "p.json", atLimit);
    EXPECT_EQ(ExportPreferences::load(dir / "p.json"), ExportPreferences{.lastBackupPath = "/b"});
    // One more "x" inside the pad string puts the file a single byte over the limit. It is still
    // valid JSON, so the size alone explains why the path is no longer loaded.
    writeFile(dir / "p.json", prefix + "x" + atLimit.substr(prefix.size()));
    EXPECT_EQ(ExportPreferences::load(dir / "p.json"), ExportPreferences{});
}

} // namespace
