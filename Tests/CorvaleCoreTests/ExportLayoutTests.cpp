#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "DestinationTreeFixture.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderAllocator.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

const std::string oldStartPage =
    "<!DOCTYPE html>\n<html>\n<head>\n<link rel=\"stylesheet\" href=\"_viewer/app.css\">\n"
    "</head>\n<body>\n  <script src=\"_viewer/data/chats.js\"></script>\n"
    "  <script src=\"_viewer/app.js\"></script>\n</body>\n</html>\n";

const std::string oldChatList =
    "window.ARCHIVE = {\"base\":\"\"};\n"
    "window.CHATS = [{\"jid\":\"1@s.whatsapp.net\",\"folder\":\"Alice\",\"file\":\"chat-1.js\"}];\n";

// A destination shaped like a user's Desktop: nothing in it was made by an export.
std::map<std::string, std::string> desktopEntries() {
    return {
        {"Projects/plan.txt", "plan"}, {"Photos/trip/beach.jpg", "jpeg"},
        {"notes.txt", "notes"},        {".hidden/config", "x"},
        {"Taxes 2025/", ""},
    };
}

CorvaleError::Case errorCaseOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const CorvaleError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no CorvaleError thrown";
    return CorvaleError::Case::ioFailure;
}

} // namespace

TEST(ExportLayout, MissingDestinationGetsOnlyTheContentRoot) {
    TempDir temp;
    const fs::path root = temp / "new" / "export";
    EXPECT_EQ(ExportLayout::prepare(root), root / "messages");
    EXPECT_EQ(snapshotTree(root), (std::map<std::string, std::string>{{"messages", "<dir>"}}));
}

TEST(ExportLayout, DesktopWithoutExportMarksComesOutUntouched) {
    TempDir temp;
    buildTree(temp.path(), desktopEntries());
    auto before = snapshotTree(temp.path());
    ExportLayout::prepare(temp.path());
    before["messages"] = "<dir>";
    EXPECT_EQ(snapshotTree(temp.path()), before);
}

TEST(ExportLayout, UsersOwnMessagesFolderIsRefusedAndNothingMoves) {
    TempDir temp;
    auto entries = desktopEntries();
    entries["messages/letter.txt"] = "dear";
    buildTree(temp.path(), entries);
    const auto before = snapshotTree(temp.path());
    try {
        ExportLayout::prepare(temp.path());
        FAIL() << "the user's messages folder was taken";
    } catch (const CorvaleError& error) {
        EXPECT_EQ(error.errorCase(), CorvaleError::Case::destinationNotWritable);
        EXPECT_EQ(error.text(), (temp / "messages").string());
    }
    EXPECT_EQ(snapshotTree(temp.path()), before);
}

TEST(ExportLayout, ContentRootIsKeptWhenItHoldsTheViewerTheManifestOrNothing) {
    const std::map<std::string, std::string> contents[] = {
        {{"messages/_viewer/app.js", "js"}, {"messages/Alice/a.jpg", "a"}},
        {{"messages/.corvale-manifest.json", "{}"}},                          // transcripts off
        {{"messages/.corvale-manifest.json", "{}"}, {"messages/Alice/", ""}}, // cancelled after the save
        {{"messages/", ""}},
    };
    for (const bool rootMarks : {false, true}) {
        for (const auto& entries : contents) {
            TempDir temp;
            auto tree = entries;
            if (rootMarks)
                tree[".corvale-manifest.json"] = "{}"; // even beside an older export's marks
            buildTree(temp.path(), tree);
            ExportLayout::prepare(temp.path());
            ExportLayout::prepare(temp.path());
            for (const auto& [path, bytes] : entries)
                EXPECT_TRUE(fs::exists(temp / path)) << path << " " << rootMarks;
            EXPECT_FALSE(fs::exists(temp / "messages" / "Messages-2")) << entries.begin()->first;
        }
    }
}

TEST(ExportLayout, OldMessagesChatFolderMakesRoomUnderTheNextFreeName) {
    struct Case {
        std::map<std::string, std::string> extra;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "Messages-2"},
        {{{"MESSAGES-2", "a file in the way"}}, "Messages-3"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        auto entries = c.extra;
        entries["messages/photo.jpg"] = "jpeg";
        entries[".corvale-manifest.json"] = R"({"folders":{"1@s.whatsapp.net":"Alice"},"version":1})";
        buildTree(temp.path(), entries);
        ExportLayout::prepare(temp.path());
        EXPECT_EQ(readFile(temp / "messages" / c.expected / "photo.jpg"), "jpeg") << c.expected;
        EXPECT_FALSE(fs::exists(temp / c.expected));
    }
}

TEST(ExportLayout, FileNamedMessagesFailsWithTheFileSystemError) {
    TempDir temp;
    writeFile(temp / "messages", "not a folder");
    EXPECT_THROW(ExportLayout::prepare(temp.path()), fs::filesystem_error);
}

TEST(ExportLayout, FlatExportMovesItsOwnItemsAndLeavesTheUsersFolders) {
    TempDir temp;
    buildTree(temp.path(),
              {
                  {"index.html", oldStartPage},
                  {".DS_Store", "ds"},
                  {".corvale-manifest.json", R"({"folders":{"2@s.whatsapp.net":"Bob"},"version":1})"},
                  {"_viewer/app.js", "js"},
                  {"_viewer/data/chats.js", oldChatList},
                  {"avatars/1.jpg", "avatar"},
                  {"Alice/a.jpg", "a"},                        // named by the archive's chat list
                  {"Bob/b.jpg", "b"},                          // named by the manifest
                  {"3@s.whatsapp.net/c.jpg", "c"},             // named after a chat identifier
                  {"Taxes/2025.pdf", "pdf"},                   // the user's own
                  {std::string("\xFF@s.whatsapp.net/x"), "x"}, // not UTF-8: left alone
              });
    EXPECT_EQ(ExportLayout::prepare(temp.path()), temp / "messages");
    EXPECT_EQ(sortedNames(temp.path()), (std::vector<std::string>{".DS_Store", "Taxes", "index.html",
                                                                  "messages", "\xFF@s.whatsapp.net"}));
    EXPECT_EQ(sortedNames(temp / "messages"),
              (std::vector<std::string>{".corvale-manifest.json", "3@s.whatsapp.net", "Alice", "Bob",
                                        "_viewer", "avatars"}));
    EXPECT_EQ(readFile(temp / "messages" / "Alice" / "a.jpg"), "a");
    EXPECT_EQ(readFile(temp / "messages" / "_viewer" / "data" / "chats.js"), oldChatList);

    // The old start page now loads its viewer, and resolves its media, inside the content root.
    const std::string page = readFile(temp / "index.html");
    EXPECT_NE(page.find("href=\"messages/_viewer/app.css\""), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"messages/_viewer/data/chats.js\""), std::string::npos) << page;
    EXPECT_NE(page.find("window.ARCHIVE_BASE = \"messages/\""), std::string::npos) << page;
    EXPECT_LT(page.find("ARCHIVE_BASE"), page.find("chats.js"));

    // Preparing again changes nothing.
    const auto after = snapshotTree(temp.path());
    ExportLayout::prepare(temp.path());
    EXPECT_EQ(snapshotTree(temp.path()), after);
}

TEST(ExportLayout, EvictedMessagesFolderEndsUpInsideTheContentRoot) {
    TempDir temp;
    buildTree(temp.path(), {{"_viewer/app.js", "js"}, {"messages/old.jpg", "old"}});
    ExportLayout::prepare(temp.path());
    EXPECT_EQ(readFile(temp / "messages" / "Messages-2" / "old.jpg"), "old");
    EXPECT_TRUE(fs::exists(temp / "messages" / "_viewer" / "app.js"));
}

TEST(ExportLayout, MigrationNeverReplacesWhatTheContentRootHolds) {
    TempDir temp;
    buildTree(temp.path(), {
                               {".corvale-manifest.json", "root manifest"},
                               {"avatars/a.jpg", "root a"},
                               {"avatars/b.jpg", "root b"},
                               {"messages/_viewer/app.js", "js"},
                               {"messages/.corvale-manifest.json", "current manifest"},
                               {"messages/avatars/a.jpg", "current a"},
                           });
    ExportLayout::prepare(temp.path());
    EXPECT_EQ(readFile(temp / "avatars" / "a.jpg"), "root a");
    EXPECT_FALSE(fs::exists(temp / "avatars" / "b.jpg"));
    EXPECT_EQ(readFile(temp / "messages" / "avatars" / "a.jpg"), "current a");
    EXPECT_EQ(readFile(temp / "messages" / "avatars" / "b.jpg"), "root b");
    EXPECT_EQ(readFile(temp / ".corvale-manifest.json"), "root manifest");
    EXPECT_EQ(readFile(temp / "messages" / ".corvale-manifest.json"), "current manifest");
}

TEST(ExportLayout, DestinationOverlappingTheBackupIsRefusedBeforeAnythingIsCreated) {
    TempDir temp;
    const fs::path backup = temp / "Backup" / "0000-device";
    fs::create_directories(backup);
    writeFile(backup / "Manifest.db", "db");
    const fs::path refused[] = {backup, backup / "out", temp / "Backup",
                                temp / "Backup" / "." / "0000-device"};
    for (const fs::path& destination : refused) {
        EXPECT_EQ(errorCaseOf([&] { ExportLayout::prepare(destination, backup); }),
                  CorvaleError::Case::destinationNotWritable)
            << destination;
    }
    EXPECT_EQ(snapshotTree(backup), (std::map<std::string, std::string>{{"Manifest.db", "db"}}));
    EXPECT_FALSE(fs::exists(temp / "Backup" / "messages"));
    fs::create_directory_symlink(backup, temp / "link");
    EXPECT_THROW(ExportLayout::checkOutsideBackup(temp / "link" / "x", backup), CorvaleError);
    EXPECT_NO_THROW(ExportLayout::checkOutsideBackup(temp / "Backup-2", backup));
    EXPECT_NO_THROW(ExportLayout::prepare(temp / "Export", backup));
}

// A volume that takes every name keeps them as given, and so does a folder where nothing can be made at all
// (its writes fail anyway): only a refusal of the name itself calls for the portable form. The real
// refusals are tried on exFAT and FAT volumes.
TEST(ExportLayout, NameFormOfAFolderThatTakesTheNamesOrNothing) {
    TempDir temp;
    buildTree(temp.path(), {{"Chat/a.jpg", "a"}});
    EXPECT_EQ(ExportLayout::nameForm(temp.path()), FileNaming::NameForm::asGiven);
    EXPECT_EQ(ExportLayout::nameForm(temp / "missing"), FileNaming::NameForm::asGiven);
    EXPECT_EQ(snapshotTree(temp.path()),
              (std::map<std::string, std::string>{{"Chat", "<dir>"}, {"Chat/a.jpg", "a"}}));
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST(ExportLayout, MergeMove) {
    TempDir temp;
    buildTree(temp.path(), {{"a/x.jpg", "x"},
                            {"a/sub/y.jpg", "y"},
                            {"a/same.jpg", "source"},
                            {"b/same.jpg", "target"},
                            {"b/sub/z.jpg", "z"}});
    ExportLayout::mergeMove(temp / "a", temp / "a" / ".." / "a" / ".");
    EXPECT_TRUE(fs::exists(temp / "a" / "x.jpg"));
    ExportLayout::mergeMove(temp / "missing", temp / "b");
    ExportLayout::mergeMove(temp / "a", temp / "b");
    EXPECT_EQ(snapshotTree(temp.path()), (std::map<std::string, std::string>{
                                             {"a", "<dir>"},
                                             {"a/same.jpg", "source"},
                                             {"b", "<dir>"},
                                             {"b/same.jpg", "target"},
                                             {"b/sub", "<dir>"},
                                             {"b/sub/y.jpg", "y"},
                                             {"b/sub/z.jpg", "z"},
                                             {"b/x.jpg", "x"},
                                         }));
    ExportLayout::mergeMove(temp / "b", temp / "deep" / "er" / "c");
    EXPECT_EQ(readFile(temp / "deep" / "er" / "c" / "sub" / "z.jpg"), "z");
}

TEST(ExportLayout, ResolvingTheContentRoot) {
    TempDir temp;
    buildTree(temp.path(), {{"current/index.html", "i"},
                            {"current/messages/Alice/", ""},
                            {"avatarsfile/avatars", ""},
                            {"empty/", ""},
                            {"flat/Alice/a.jpg", "a"},
                            {"flat/messages/", ""}});
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "current"), temp / "current" / "messages");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "current" / "messages"), temp / "current" / "messages");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "avatarsfile"), temp / "avatarsfile");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "empty"), temp / "empty");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "flat"), temp / "flat");
    EXPECT_FALSE(ExportLayout::looksLikeContentRoot(temp / "missing"));

    EXPECT_EQ(ExportLayout::viewerDataDirectory(temp / "current"), temp / "current" / "_viewer" / "data");
    writeFile(temp / "current" / "messages" / "_viewer" / "data" / "chats.js", oldChatList);
    EXPECT_EQ(ExportLayout::viewerDataDirectory(temp / "current"),
              temp / "current" / "messages" / "_viewer" / "data");
    EXPECT_EQ(ExportLayout::viewerDataDirectory(temp / "current" / "messages"),
              temp / "current" / "messages" / "_viewer" / "data");
}

TEST(FolderAllocatorTree, ChatFoldersAndReservedNames) {
    TempDir temp;
    buildTree(temp.path(), {{"Alice/", ""},
                            {".hidden/", ""},
                            {"_Viewer/", ""},
                            {"AVATARS/", ""},
                            {"Messages/", ""},
                            {"file.txt", "f"},
                            {"Bob Smith/", ""},
                            {"\xFE"
                             "bad/",
                             ""}});
    auto folders = FolderAllocator::existingChatFolders(temp.path());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"Alice", "Bob Smith"}));
    EXPECT_TRUE(FolderAllocator::existingChatFolders(temp / "missing").empty());

    EXPECT_EQ(FolderAllocator::reservedFolderNames(),
              (std::set<std::string>{"_viewer", "avatars", "messages"}));
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"Alice", true},
        {"Caf\u00E9 \U0001F600", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {".hidden", false},
        {"_VIEWER", false},
        {"Avatars", false},
        {"messages", false},
        {"\xC3(", false},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"messages-2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderAllocator::isSafeFolderName(c.name), c.safe) << c.name;
}
