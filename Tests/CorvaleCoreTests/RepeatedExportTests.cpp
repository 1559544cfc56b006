// The destination across repeated exports: preparing the root, indexing it, allocating and saving the
// folders, planning the copies and carrying them out, as an export does, run after run on one root.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Chats/ChatStorageSnapshot.hpp"
#include "Chats/FileNaming.hpp"
#include "DestinationTreeFixture.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/ExportPlanner.hpp"
#include "Export/FolderAllocator.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;
using Folders = FolderManifest::Folders;

namespace {

const std::string ana = "5511987654321@s.whatsapp.net";
const std::string anaLID = "81234@lid";
const std::string bob = "5511900000002@s.whatsapp.net";
const std::string group = "120363000000000001@g.us";

// One selected media file: the identifier its backup path names, its exported name and its bytes.
struct Media {
    std::string pathJID;
    std::string name;
    std::string bytes;
};

struct Outcome {
    Folders folders;
    int present = 0;
    int moved = 0;
    int copied = 0;
};

ChatStorageSnapshot snapshotOf(const std::map<std::string, std::string>& titles, bool linkAna = false) {
    ChatStorageSnapshot snapshot;
    std::int64_t pk = 0;
    for (const auto& [jid, title] : titles) {
        const ChatRecord record{++pk, jid, title};
        snapshot.chats[record.pk] = record;
        snapshot.chatsByJID.insertOrAssign(jid, record);
    }
    if (linkAna) {
        snapshot.directory.phoneToLID.insertOrAssign(ana, anaLID);
        snapshot.directory.lidToPhoneJID.insertOrAssign(anaLID, ana);
    }
    return snapshot;
}

// One export of `media` into `root`, with the backup's files written below `backup`. Its archive is
// stood in for by the viewer folder alone, which marks the content root as the archive writer's does.
Outcome exportOnce(const fs::path& root, const fs::path& backup, const ChatStorageSnapshot& snapshot,
                   const std::vector<Media>& media) {
    const fs::path content = ExportLayout::prepare(root);
    fs::create_directories(content / "_viewer");
    DestinationIndex index = DestinationIndex::load(content);
    const Folders persisted = FolderManifest::load(content);

    std::vector<std::string> owners;
    FolderAllocator::ExportFileNames names;
    ExportPlanner::PathJIDsByOwner pathJIDs;
    std::vector<ExportPlanner::Request> requests;
    for (const Media& file : media) {
        const std::string owner = snapshot.canonicalChatJID(file.pathJID);
        if (std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
        names[owner].push_back(file.name);
        if (FileNaming::normalizedKey(file.pathJID) != FileNaming::normalizedKey(owner))
            pathJIDs[owner].insert(file.pathJID);
        ExportPlanner::Request request;
        request.source = backup / (file.pathJID + "_" + file.name);
        writeFile(request.source, file.bytes);
        request.relativePath = "Message/Media/" + file.pathJID + "/" + file.name;
        request.desiredName = file.name;
        request.chatJID = owner;
        request.kind = MediaKind::photos;
        request.sourceSize = static_cast<std::int64_t>(file.bytes.size());
        requests.push_back(std::move(request));
    }

    Outcome outcome;
    outcome.folders = FolderAllocator::allocate(content, owners, snapshot, names, persisted, index);
    FolderManifest::save(content, outcome.folders);
    const auto folderOf = [&](const std::string& jid) { return outcome.folders.at(jid); };
    const auto leftovers = ExportPlanner::leftoverFoldersByOwner(owners, pathJIDs, outcome.folders, persisted,
                                                                 snapshot, folderOf, index);
    for (const auto& copy : ExportPlanner::plan(requests, content, folderOf, leftovers, index)) {
        if (copy.alreadyPresent) {
            ++outcome.present;
        } else {
            fs::create_directories(copy.dest.parent_path());
            if (copy.source.parent_path() == backup) {
                fs::copy_file(copy.source, copy.dest);
                ++outcome.copied;
            } else {
                fs::rename(copy.source, copy.dest);
                ++outcome.moved;
            }
        }
        index.addFile(copy.dest.parent_path().filename().string(), copy.exportedName, copy.sourceSize);
    }
    return outcome;
}

// The root's entries that no export made.
std::map<std::string, std::string> withoutContentRoot(std::map<std::string, std::string> tree) {
    std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("messages"); });
    return tree;
}

} // namespace

TEST(RepeatedExport, EveryChatStaysInItsFolderAndNothingIsCopiedTwice) {
    TempDir temp;
    const fs::path root = temp / "Desktop";
    buildTree(root, {{"Projects/plan.txt", "plan"}, {"notes.txt", "notes"}, {"Ana/mine.txt", "the user's"}});
    const auto usersOwn = snapshotTree(root);
    const auto snapshot = snapshotOf({{ana, "Ana"}, {bob, "Ana"}, {group, "Family"}});
    const std::vector<Media> media = {
        {ana, "2024-01-01_100000_a.jpg", "aaa"},
        {bob, "2024-01-02_100000_b.jpg", "bb"},
        {group, "2024-01-03_100000_g.jpg", "g"},
        {group, "2024-01-03_100000_g2.jpg", "gg"},
    };
    const Folders expected = {{bob, "Ana"}, {ana, "Ana-2"}, {group, "Family"}};

    const Outcome first = exportOnce(root, temp / "backup", snapshot, media);
    EXPECT_EQ(first.folders, expected); // same title: "Ana" and "Ana-2" in the order of the identifiers
    EXPECT_EQ(first.copied, 4);
    const std::string manifest = readFile(root / "messages" / ".corvale-manifest.json");

    const Outcome second = exportOnce(root, temp / "backup", snapshot, media);
    EXPECT_EQ(second.folders, expected);
    EXPECT_EQ(second.present, 4);
    EXPECT_EQ(readFile(root / "messages" / ".corvale-manifest.json"), manifest);

    // Without both copies of the manifest, every chat finds its folder again by its files.
    fs::remove(root / "messages" / ".corvale-manifest.json");
    fs::remove(root / "messages" / "_viewer" / "folders.json");
    const Outcome third = exportOnce(root, temp / "backup", snapshot, media);
    EXPECT_EQ(third.folders, expected);
    EXPECT_EQ(third.present, 4);

    // A chat renamed on the phone keeps its folder; one whose folder the user renamed follows it.
    fs::rename(root / "messages" / "Family", root / "messages" / "Family (old)");
    const Outcome fourth = exportOnce(
        root, temp / "backup", snapshotOf({{ana, "Ana Maria"}, {bob, "Ana"}, {group, "Family"}}), media);
    EXPECT_EQ(fourth.folders, (Folders{{bob, "Ana"}, {ana, "Ana-2"}, {group, "Family (old)"}}));
    EXPECT_EQ(fourth.present, 4);
    EXPECT_FALSE(fs::exists(root / "messages" / "Family"));

    // A new file under a name already taken by a file of another size gets "-2"; the old file stays.
    const Outcome fifth =
        exportOnce(root, temp / "backup2", snapshot, {{ana, "2024-01-01_100000_a.jpg", "a"}});
    EXPECT_EQ(fifth.copied, 1);
    EXPECT_EQ(readFile(root / "messages" / "Ana-2" / "2024-01-01_100000_a-2.jpg"), "a");
    EXPECT_EQ(readFile(root / "messages" / "Ana-2" / "2024-01-01_100000_a.jpg"), "aaa");

    // The user's own files and folders in the root, "Ana" among them, were never touched.
    EXPECT_EQ(withoutContentRoot(snapshotTree(root)), usersOwn);
}

TEST(RepeatedExport, LinkedIdentityJoinsThePhoneChatAndItsFilesMoveOver) {
    TempDir temp;
    const fs::path root = temp / "export";
    const std::vector<Media> media = {
        {ana, "2024-01-01_100000_a.jpg", "aaa"},
        {anaLID, "2024-02-01_100000_l.jpg", "ll"},
        {anaLID, "2024-02-02_100000_m.jpg", "mmmm"},
    };
    // Read without the contacts database, the two identifiers are two chats with one title.
    const Outcome split =
        exportOnce(root, temp / "backup", snapshotOf({{ana, "Ana"}, {anaLID, "Ana"}}), media);
    EXPECT_EQ(split.folders, (Folders{{ana, "Ana"}, {anaLID, "Ana-2"}}));

    // With it they are one chat: the linked identity's files move into the phone chat's folder.
    const auto linked = snapshotOf({{ana, "Ana"}, {anaLID, "Ana"}}, true);
    const Outcome joined = exportOnce(root, temp / "backup", linked, media);
    EXPECT_EQ(joined.folders, (Folders{{ana, "Ana"}, {anaLID, "Ana"}}));
    EXPECT_EQ(joined.present, 1);
    EXPECT_EQ(joined.moved, 2);
    EXPECT_EQ(joined.copied, 0);
    EXPECT_EQ(readFile(root / "messages" / "Ana" / "2024-02-02_100000_m.jpg"), "mmmm");
    EXPECT_TRUE(sortedNames(root / "messages" / "Ana-2").empty());

    const Outcome again = exportOnce(root, temp / "backup", linked, media);
    EXPECT_EQ(again.present, 3);
}

// The other way round: read without the contacts database, the linked identity becomes a chat of its own
// with a new folder, and its files move there out of the folder it shared, while the phone chat's files,
// one of them with the same name and size, stay where they are.
TEST(RepeatedExport, LinkedIdentitySplitOffTakesItsFilesAlong) {
    TempDir temp;
    const fs::path root = temp / "export";
    const std::vector<Media> media = {
        {anaLID, "2024-01-01_100000_a.jpg", "aaa"},
        {ana, "2024-01-01_100000_a.jpg", "aaa"},
        {anaLID, "2024-02-01_100000_l.jpg", "ll"},
        {ana, "2024-02-02_100000_p.jpg", "pppp"},
    };
    const Outcome joined =
        exportOnce(root, temp / "backup", snapshotOf({{ana, "Ana"}, {anaLID, "Ana"}}, true), media);
    EXPECT_EQ(joined.folders, (Folders{{ana, "Ana"}, {anaLID, "Ana"}}));
    EXPECT_EQ(joined.copied, 4);

    const auto unlinked = snapshotOf({{ana, "Ana"}, {anaLID, "Ana"}});
    const Outcome split = exportOnce(root, temp / "backup", unlinked, media);
    EXPECT_EQ(split.folders, (Folders{{ana, "Ana"}, {anaLID, "Ana-2"}}));
    EXPECT_EQ(split.present, 2);
    EXPECT_EQ(split.moved, 2);
    EXPECT_EQ(split.copied, 0);
    EXPECT_EQ(sortedNames(root / "messages" / "Ana"),
              (std::vector<std::string>{"2024-01-01_100000_a.jpg", "2024-02-02_100000_p.jpg"}));
    EXPECT_EQ(sortedNames(root / "messages" / "Ana-2"),
              (std::vector<std::string>{"2024-01-01_100000_a.jpg", "2024-02-01_100000_l.jpg"}));

    const Outcome again = exportOnce(root, temp / "backup", unlinked, media);
    EXPECT_EQ(again.present, 4);
}
