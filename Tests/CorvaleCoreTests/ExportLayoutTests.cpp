#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DestinationTreeFixture.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderAllocator.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// A start page that sits beside _viewer, with links relative to its own folder. Once _viewer moves
// into messages they break unless each gets the messages/ prefix.
const std::string oldStartPage =
    "<!DOCTYPE html>\n<html>\n<head>\n<link rel=\"stylesheet\" href=\"_viewer/app.css\">\n"
    "</head>\n<body>\n  <script src=\"_viewer/data/chats.js\"></script>\n"
    "  <script src=\"_viewer/app.js\"></script>\n</body>\n</html>\n";

// The chat list ties an identifier to the folder Alice. In the flat export test nothing else marks
// that folder as exported, so the migration has to read it from here.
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

// Returns the case of the CorvaleError that the operation throws; other exceptions pass through.
// When nothing is thrown the failure is already recorded, and ioFailure only fills the return
// value.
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
    entries["messages/.corvale-tmp-0123456789abcdef"] = "beside the user's own file it proves nothing";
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
        {{"messages/.corvale-tmp-0123456789abcdef", "{\"fol"}}, // killed during the first save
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

// The manifest at the root marks an older export, so a messages folder with only a photo in it is
// taken for a chat of that name. It has to give up the name to the content root, and its photo
// ends up at messages/Messages-2/photo.jpg.
TEST(ExportLayout, OldMessagesChatFolderMakesRoomUnderTheNextFreeName) {
    struct Case {
        std::map<std::string, std::string> extra;
        const char* expected;
    };
    // In the second case a file called MESSAGES-2 already takes the name, as names are compared
    // without regard to case, so the number goes up to 3.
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
    // A plain file cannot become the content root. The error is the file system's own and not a
    // CorvaleError, so callers must be ready for both types.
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
    // Only items known to be the export's move. The folder whose name is not valid UTF-8 stays
    // although it ends like a chat identifier, and the start page stays so that it can still be
    // opened from the top level.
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
    // Scripts run in page order, so the base has to be set before the chat data and the viewer
    // load. A missing base would fail here too, since find then returns npos, the largest value.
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

// On a clash the file in the content root wins and the root copy stays where it was, so neither is
// lost. The rule works per file, not per folder: avatars/b.jpg has no counterpart and moves, while
// avatars/a.jpg stays.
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

// What an export writes (the destination, its content root, "index.html" and the content root's folders)
// must not be the backup, lie in it or, below the destination, hold it; folders are the same by device and
// inode, whatever path leads to them. A destination that holds the backup further down, as a home folder
// does, is fine.
TEST(ExportLayout, OnlyWhatTheExportWritesIsKeptOutOfTheBackup) {
    struct Setup {
        fs::path destination;
        fs::path backup;
    };
    struct Case {
        const char* name;
        std::function<Setup(const fs::path& temp)> arrange;
        const char* refusal; // "" when the export may go on
    };
    const auto homeBackup = [](const fs::path& temp) {
        return temp / "Home" / "Library" / "Backup" / "0000-device";
    };
    const auto link = [](const fs::path& target, const fs::path& at) {
        fs::create_directories(at.parent_path());
        fs::create_directory_symlink(target, at);
    };
    const char* liesIn = "lies in the backup folder";
    const char* holds = "where the export writes";
    const Case cases[] = {
        {"the backup itself",
         [&](const fs::path& t) {
             return Setup{homeBackup(t), homeBackup(t)};
         },
         liesIn},
        {"inside the backup",
         [&](const fs::path& t) {
             return Setup{homeBackup(t) / "out", homeBackup(t)};
         },
         liesIn},
        {"spelled with . and ..",
         [&](const fs::path& t) {
             return Setup{t / "Home" / "Library" / "Backup" / "." / ".." / "Backup" / "0000-device" / "x",
                          homeBackup(t)};
         },
         liesIn},
        {"through a link to the backup",
         [&](const fs::path& t) {
             link(homeBackup(t), t / "link");
             return Setup{t / "link" / "x", homeBackup(t)};
         },
         liesIn},
        {"the home folder that holds the backup",
         [&](const fs::path& t) {
             return Setup{t / "Home", homeBackup(t)};
         },
         ""},
        {"the folder of the backups",
         [&](const fs::path& t) {
             return Setup{t / "Home" / "Library" / "Backup", homeBackup(t)};
         },
         ""},
        {"a sibling named like the backup",
         [&](const fs::path& t) {
             return Setup{t / "Home" / "Library" / "Backup" / "0000-device-2", homeBackup(t)};
         },
         ""},
        {"a content root that holds the backup",
         [&](const fs::path& t) {
             return Setup{t / "Out", t / "Out" / "messages" / "old" / "0000-device"};
         },
         holds},
        {"a content root that links into the backup",
         [&](const fs::path& t) {
             link(homeBackup(t), t / "Out" / "messages");
             return Setup{t / "Out", homeBackup(t)};
         },
         liesIn},
        {"a chat folder that links into the backup",
         [&](const fs::path& t) {
             writeFile(t / "Out" / "messages" / ".corvale-manifest.json", "{}");
             link(homeBackup(t), t / "Out" / "messages" / "Alice");
             return Setup{t / "Out", homeBackup(t)};
         },
         liesIn},
        {"avatars that link to a folder holding the backup",
         [&](const fs::path& t) {
             writeFile(t / "Out" / "messages" / ".corvale-manifest.json", "{}");
             link(t / "Home" / "Library", t / "Out" / "messages" / "avatars");
             return Setup{t / "Out", homeBackup(t)};
         },
         holds},
        {"an older export's chat folder that links into the backup",
         [&](const fs::path& t) {
             writeFile(t / "Out" / ".corvale-manifest.json",
                       R"({"folders":{"1@s.whatsapp.net":"Alice"},"version":1})");
             link(homeBackup(t), t / "Out" / "Alice");
             return Setup{t / "Out", homeBackup(t)};
         },
         liesIn},
        {"a start page that links into the backup",
         [&](const fs::path& t) {
             fs::create_directories(t / "Out");
             fs::create_symlink(homeBackup(t) / "Manifest.db", t / "Out" / "index.html");
             return Setup{t / "Out", homeBackup(t)};
         },
         liesIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const Setup setup = c.arrange(temp.path());
        writeFile(setup.backup / "Manifest.db", "db");
        const auto before = snapshotTree(setup.backup);
        try {
            ExportLayout::prepare(setup.destination, setup.backup);
            EXPECT_STREQ(c.refusal, "") << "not refused";
            EXPECT_TRUE(fs::is_directory(setup.destination / "messages"));
        } catch (const CorvaleError& error) {
            EXPECT_EQ(error.errorCase(), CorvaleError::Case::ioFailure);
            EXPECT_NE(std::string(c.refusal), "") << error.errorDescription();
            EXPECT_NE(error.errorDescription().find(c.refusal), std::string::npos)
                << error.errorDescription();
            EXPECT_NE(error.errorDescription().find("\u201C" + setup.backup.string() + "\u201D"),
                      std::string::npos)
                << error.errorDescription();
        }
        EXPECT_EQ(snapshotTree(setup.backup), before);
    }
}

// A bind mount shows one folder under a second path that no link resolution finds; only the device and inode
// tell that it is the backup. Mounting needs root; elsewhere the test says so and skips.
TEST(ExportLayout, TheBackupUnderASecondMountIsFoundByItsInode) {
    TempDir temp;
    const fs::path backup = temp / "Backups" / "0000-device";
    writeFile(backup / "Manifest.db", "db");
    fs::create_directories(temp / "Mounted");
    if (::mount((temp / "Backups").c_str(), (temp / "Mounted").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here (" << std::strerror(errno) << ")";
    const auto unmount = [&] { ::umount2((temp / "Mounted").c_str(), MNT_DETACH); };
    EXPECT_EQ(errorCaseOf([&] { ExportLayout::prepare(temp / "Mounted" / "0000-device" / "out", backup); }),
              CorvaleError::Case::ioFailure);
    EXPECT_FALSE(fs::exists(backup / "out"));
    EXPECT_NO_THROW(ExportLayout::prepare(temp / "Mounted", backup));
    unmount();
}

// An earlier export's "messages" folder, chosen as the destination, is the content root of the export
// around it; anything else is an export root of its own.
TEST(ExportLayout, AChosenContentRootStandsForItsParentsExport) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> tree;
        std::string chosen;
        std::string expected;
    };
    const Case cases[] = {
        {"a content root with its viewer",
         {{"Export/index.html", "page"}, {"Export/messages/_viewer/app.js", "js"}},
         "Export/messages",
         "Export"},
        {"a content root with its manifest",
         {{"Export/messages/.corvale-manifest.json", "{}"}},
         "Export/messages/",
         "Export"},
        {"a folder named messages that holds neither",
         {{"Export/messages/notes.txt", "x"}},
         "Export/messages",
         "Export/messages"},
        {"an older flat export called messages",
         {{"messages/index.html", "page"},
          {"messages/_viewer/app.js", "js"},
          {"messages/.corvale-manifest.json", "{}"}},
         "messages",
         "messages"},
        {"an export root", {{"Export/messages/_viewer/app.js", "js"}}, "Export", "Export"},
        {"a content root under another name",
         {{"Export/Messages-2/.corvale-manifest.json", "{}"}},
         "Export/Messages-2",
         "Export/Messages-2"},
        {"a destination that does not exist yet", {}, "New/messages", "New/messages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        buildTree(temp.path(), c.tree);
        EXPECT_EQ(ExportLayout::exportRootFor(temp / c.chosen).lexically_normal(),
                  (temp / c.expected).lexically_normal());
    }
}

// The lock keeps a second export out of a content root while the first one holds it, and only then.
TEST(ExportLayout, OneExportAtATimeHoldsTheContentRoot) {
    TempDir temp;
    const fs::path contentRoot = temp / "Export" / "messages";
    fs::create_directories(contentRoot);
    std::optional<FileSystem::Descriptor> first = ExportLayout::lockContentRoot(contentRoot);
    try {
        ExportLayout::lockContentRoot(contentRoot);
        ADD_FAILURE() << "a second export got the content root";
    } catch (const CorvaleError& error) {
        EXPECT_EQ(error.errorCase(), CorvaleError::Case::ioFailure);
        EXPECT_NE(error.errorDescription().find("\u201C" + contentRoot.string() + "\u201D"),
                  std::string::npos);
        EXPECT_NE(error.errorDescription().find("Another export"), std::string::npos);
    }
    EXPECT_NO_THROW(ExportLayout::lockContentRoot(temp / "Export")); // another folder is free
    first.reset();
    EXPECT_NO_THROW(ExportLayout::lockContentRoot(contentRoot));
}

// After a kill, the files that were being written under temporary names stay hidden where they were; the
// next export removes them from every folder it writes to, and touches nothing else.
TEST(ExportLayout, UnfinishedWritesGoFromTheFoldersAnExportWritesTo) {
    TempDir temp;
    const std::string leftover = ".corvale-tmp-0123456789abcdef";
    const std::vector<std::string> written = {"",
                                              "messages/",
                                              "messages/Alice/",
                                              "messages/avatars/",
                                              "messages/_viewer/",
                                              "messages/_viewer/data/",
                                              "messages/Quem vem/"};
    std::map<std::string, std::string> tree;
    for (const std::string& folder : written)
        tree[folder + leftover] = "half";
    std::map<std::string, std::string> kept = {
        {"messages/Alice/photo.jpg", "jpeg"},
        {"messages/Alice/.corvale-tmp-0123456789abcdeF", "not ours: upper case"},
        {"messages/Alice/.corvale-tmp-0123456789abcde", "not ours: too short"},
        {"messages/Alice/corvale-tmp-0123456789abcdef", "not ours: not hidden"},
        {"messages/.hidden/" + leftover, "a folder no export writes to"},
        {"messages/Alice/sub/" + leftover, "deeper than an export writes"},
        {"Photos/" + leftover, "the user's folder beside the export"},
        {"notes.txt", "the user's file"},
    };
    tree.insert(kept.begin(), kept.end());
    // The only folder of ours is the empty one a name probe makes; one that holds anything is not ours.
    const std::string probe = FileSystem::probeName(leftover);
    tree["messages/" + probe + "/"] = "";
    tree["messages/Bob/" + leftover + "/"] = "";
    kept["messages/Carol/" + leftover + "/notes.txt"] = "a folder that holds something";
    tree.insert(kept.begin(), kept.end());
    buildTree(temp.path(), tree);
    ExportLayout::removeUnfinishedWrites(temp.path(), temp / "messages");
    for (const std::string& folder : written)
        EXPECT_FALSE(fs::exists(temp / (folder + leftover))) << folder;
    EXPECT_FALSE(fs::exists(temp / "messages" / probe));
    EXPECT_FALSE(fs::exists(temp / "messages" / "Bob" / leftover));
    for (const auto& [path, bytes] : kept)
        EXPECT_EQ(readFile(temp / path), bytes) << path;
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
    // Folders present on both sides are merged, and a/sub disappears once y.jpg has left it. The
    // folder a remains because same.jpg clashes with the one in b and stays behind.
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
    // The messages folder is chosen in current, where it holds a chat folder, but not in flat,
    // where it is empty and the chat folder lies beside it. A path that already is the content
    // root comes back unchanged.
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "current"), temp / "current" / "messages");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "current" / "messages"), temp / "current" / "messages");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "avatarsfile"), temp / "avatarsfile");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "empty"), temp / "empty");
    EXPECT_EQ(ExportLayout::resolveContentRoot(temp / "flat"), temp / "flat");
    EXPECT_FALSE(ExportLayout::looksLikeContentRoot(temp / "missing"));

    // No chats.js exists yet, so the answer falls back to the viewer folder directly below the
    // given path, though that one is missing too. Once messages holds the file, it is found from
    // either starting path.
    EXPECT_EQ(ExportLayout::viewerDataDirectory(temp / "current"), temp / "current" / "_viewer" / "data");
    writeFile(temp / "current" / "messages" / "_viewer" / "data" / "chats.js", oldChatList);
    EXPECT_EQ(ExportLayout::viewerDataDirectory(temp / "current"),
              temp / "current" / "messages" / "_viewer" / "data");
    EXPECT_EQ(ExportLayout::viewerDataDirectory(temp / "current" / "messages"),
              temp / "current" / "messages" / "_viewer" / "data");
}

TEST(FolderAllocatorTree, ChatFoldersAndReservedNames) {
    TempDir temp;
    // The last name is split into two literals because b, a and d are hex digits and would
    // otherwise be read as part of the \xFE escape.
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
    // The explicit length keeps the zero byte in the name, since a constructor without it would
    // stop after the a. The longest name allowed is 255 bytes, and only a whole reserved name is
    // refused, so messages-2 passes.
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
