#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "Chats/ChatStorageSnapshot.hpp"
#include "DestinationTreeFixture.hpp"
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

struct Chat {
    std::int64_t pk;
    std::string jid;
    std::string name;
};

ChatStorageSnapshot snapshotOf(const std::vector<Chat>& chats, bool linkAna = false) {
    ChatStorageSnapshot snapshot;
    for (const Chat& chat : chats) {
        const ChatRecord record{chat.pk, chat.jid, chat.name};
        snapshot.chats[chat.pk] = record;
        snapshot.chatsByJID.insertOrAssign(chat.jid, record);
    }
    if (linkAna) {
        snapshot.directory.phoneToLID.insertOrAssign(ana, anaLID);
        snapshot.directory.lidToPhoneJID.insertOrAssign(anaLID, ana);
    }
    return snapshot;
}

// One allocation against the content root, as the export run makes it.
Folders allocate(const fs::path& root, const std::vector<std::string>& owners,
                 const ChatStorageSnapshot& snapshot, const FolderAllocator::ExportFileNames& names = {},
                 const std::optional<Folders>& persisted = {}) {
    const DestinationIndex index = DestinationIndex::load(root);
    return FolderAllocator::allocate(root, owners, snapshot, names,
                                     persisted.value_or(FolderManifest::load(root)), index);
}

// Assignment with plain functions: titles from a table, no historical names unless given.
Folders assign(const std::vector<std::string>& jids, const Folders& persisted,
               const FolderAllocator::ExistingFolders& existing,
               const FolderAllocator::ExportFileNames& names, std::map<std::string, std::string> titles = {},
               std::map<std::string, std::vector<std::string>> history = {}) {
    return FolderAllocator::assign(
        jids, persisted, existing, names,
        [titles](const std::string& jid) { return titles.count(jid) ? titles.at(jid) : jid; },
        [history](const std::string& jid) {
            return history.count(jid) ? history.at(jid) : std::vector<std::string>{};
        },
        [](const std::string& jid, const std::string& folder) {
            return FolderAllocator::isAdoptableFolder(folder, jid);
        });
}

} // namespace

TEST(FolderAllocator, RepeatedExportKeepsFoldersAndCopiesNothingTheSecondTime) {
    TempDir temp;
    const fs::path root = temp / "messages";
    fs::create_directories(root);
    const auto snapshot = snapshotOf({{1, ana, "Ana"}, {2, bob, "Ana"}, {3, group, "Family"}});
    const std::vector<std::string> owners = {group, bob, ana};
    const FolderAllocator::ExportFileNames names = {
        {ana, {"a.jpg", "b.jpg"}}, {bob, {"a.jpg"}}, {group, {"g.jpg"}}};
    const auto requests = [&](const Folders&) {
        std::vector<ExportPlanner::Request> list;
        for (const auto& [jid, files] : names)
            for (const std::string& file : files)
                list.push_back({temp / "src" / file, "Message/Media/" + jid + "/" + file, file, jid,
                                MediaKind::photos, 3, std::nullopt, std::nullopt});
        return list;
    };

    std::vector<Folders> runs;
    for (int run = 0; run < 2; ++run) {
        DestinationIndex index = DestinationIndex::load(root);
        const Folders persisted = FolderManifest::load(root);
        const Folders folders = FolderAllocator::allocate(root, owners, snapshot, names, persisted, index);
        FolderManifest::save(root, folders);
        const auto folderOf = [&](const std::string& jid) { return folders.at(jid); };
        const auto copies = ExportPlanner::plan(requests(folders), root, folderOf, {}, index);
        for (const auto& copy : copies) {
            EXPECT_EQ(copy.alreadyPresent, run == 1) << copy.dest;
            if (!copy.alreadyPresent) {
                writeFile(copy.dest, "abc");
                index.addFile(copy.dest.parent_path().filename().string(), copy.exportedName, 3);
            }
        }
        runs.push_back(folders);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Two chats with one title: the title and "-2", in the order of their identifiers.
    EXPECT_EQ(runs[0], (Folders{{group, "Family"}, {bob, "Ana"}, {ana, "Ana-2"}}));
}

TEST(FolderAllocator, SameInputsGiveTheSameFoldersWhateverTheOwnerOrder) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana/x.jpg", "x"}, {"Other/x.jpg", "x"}});
    const auto snapshot = snapshotOf({{1, ana, "Ana"}, {2, anaLID, "Ana"}, {3, bob, "Ana"}}, true);
    std::vector<std::string> owners = {ana, bob, group, anaLID};
    const FolderAllocator::ExportFileNames names = {{bob, {"x.jpg"}}, {group, {"x.jpg"}}};
    const Folders first = allocate(temp.path(), owners, snapshot, names);
    std::reverse(owners.begin(), owners.end());
    EXPECT_EQ(allocate(temp.path(), owners, snapshot, names), first);
    // The group's identifier sorts first: of two folders with one vote each it gets the one whose name
    // sorts first, and the next chat can no longer win it.
    EXPECT_EQ(first.at(group), "Ana");
    EXPECT_EQ(first.at(bob), "Other");
}

TEST(FolderAllocator, RenamedChatKeepsItsRememberedFolder) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana/a.jpg", "a"}});
    const auto snapshot = snapshotOf({{1, ana, "Ana Maria"}});
    EXPECT_EQ(allocate(temp.path(), {ana}, snapshot, {}, Folders{{ana, "Ana"}}), (Folders{{ana, "Ana"}}));
    // A remembered folder that is gone and matched by no files is made again under its name.
    EXPECT_EQ(allocate(temp.path(), {ana}, snapshot, {}, Folders{{ana, "Gone"}}), (Folders{{ana, "Gone"}}));
}

TEST(FolderAllocator, FolderRenamedByTheUserIsFoundByItsFiles) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana (family)/a.jpg", "a"}, {"Ana (family)/b.jpg", "b"}});
    const auto snapshot = snapshotOf({{1, ana, "Ana"}});
    const FolderAllocator::ExportFileNames names = {{ana, {"a.jpg", "b.jpg"}}};
    EXPECT_EQ(allocate(temp.path(), {ana}, snapshot, names, Folders{{ana, "Ana"}}),
              (Folders{{ana, "Ana (family)"}}));
}

TEST(FolderAllocator, LostManifestFoldersComeBackByFilesAndFormerNames) {
    TempDir temp;
    buildTree(temp.path(),
              {
                  {"Renamed/a.jpg", "a"},              // holds this export's files
                  {"+55 11 90000-0002/x.txt", "x"},    // an older export's phone-number folder
                  {"Family-16/", ""},                  // the group's title with a number
                  {"Other@s.whatsapp.net/a.jpg", "a"}, // another chat's identifier: never adopted
              });
    const auto snapshot = snapshotOf({{1, ana, "Ana"}, {2, bob, ""}, {3, group, "Family"}});
    const FolderAllocator::ExportFileNames names = {{ana, {"a.jpg"}}};
    EXPECT_EQ(allocate(temp.path(), {ana, bob, group}, snapshot, names),
              (Folders{{ana, "Renamed"}, {bob, "+55 11 90000-0002"}, {group, "Family-16"}}));

    fs::rename(temp / "Family-16", temp / "Family-17");
    EXPECT_EQ(allocate(temp.path(), {group}, snapshot).at(group), "Family");
}

TEST(FolderAllocator, PhoneIdentifierThatBecameALinkedIdentityInheritsItsFolder) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana/a.jpg", "a"}});
    const auto snapshot = snapshotOf({{1, anaLID, "Ana Lid"}}, true);
    const Folders folders = allocate(temp.path(), {anaLID}, snapshot, {}, Folders{{ana, "Ana"}});
    EXPECT_EQ(folders.at(anaLID), "Ana");
    EXPECT_EQ(folders.at(ana), "Ana"); // the next export finds it under either identifier

    // A remembered folder named after another identifier is not inherited.
    const Folders expanded =
        FolderAllocator::expandPersisted({{ana, "999@lid"}}, {anaLID}, snapshotOf({}, true));
    EXPECT_EQ(expanded, (Folders{{ana, "999@lid"}}));
}

TEST(FolderAllocator, AliasesTakeTheFolderOfTheFirstOwnerInSortedOrder) {
    TempDir temp;
    auto snapshot = snapshotOf({{1, ana, "Ana"}, {2, bob, "Bob"}});
    snapshot.directory.phoneToLID.insertOrAssign(ana, anaLID); // two contacts claiming one linked identity
    snapshot.directory.phoneToLID.insertOrAssign(bob, anaLID);
    EXPECT_EQ(allocate(temp.path(), {ana, bob}, snapshot),
              (Folders{{ana, "Ana"}, {bob, "Bob"}, {anaLID, "Bob"}})); // bob's identifier sorts first
    EXPECT_EQ(allocate(temp.path(), {bob, ana}, snapshot).at(anaLID), "Bob");
    // An alias that is an owner itself keeps its own folder.
    EXPECT_EQ(allocate(temp.path(), {ana, bob, anaLID}, snapshot).at(anaLID), anaLID);
}

TEST(FolderAllocator, ReservedAndHiddenNamesNeverBecomeChatFolders) {
    TempDir temp;
    buildTree(temp.path(), {{"_viewer/a.jpg", "a"}, {".secret/a.jpg", "a"}});
    const auto snapshot = snapshotOf({{1, ana, "_viewer"}, {2, bob, "Avatars"}, {3, group, ".Messages"}});
    const FolderAllocator::ExportFileNames names = {{ana, {"a.jpg"}}};
    const Folders folders = allocate(temp.path(), {ana, bob, group}, snapshot, names,
                                     Folders{{bob, "avatars"}, {group, ".secret"}});
    EXPECT_EQ(folders, (Folders{{ana, "_viewer-2"}, {bob, "Avatars-2"}, {group, "Messages-2"}}));
}

// Files, links and anything else in the content root keep their names: no chat folder is made there.
TEST(FolderAllocator, NamesOfOtherEntriesAreTaken) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana", "a file"}, {"bob", "a file"}, {"Cara/a.jpg", "a"}, {"Dan-2", "a file"}});
    fs::create_symlink("nowhere", temp / "Dan");
    const std::string cara = "5511900000003@s.whatsapp.net", dan = "5511900000004@s.whatsapp.net";
    const auto snapshot = snapshotOf({{1, ana, "Ana"}, {2, bob, "Bob"}, {3, cara, "Cara"}, {4, dan, "Dan"}});
    const DestinationIndex index = DestinationIndex::load(temp.path());
    EXPECT_EQ(index.otherEntryKeys, (std::unordered_set<std::string>{"ana", "bob", "dan", "dan-2"}));
    // A remembered folder whose name is taken now goes the way of a chat without one.
    EXPECT_EQ(allocate(temp.path(), {ana, bob, cara, dan}, snapshot, {}, Folders{{bob, "bob"}}),
              (Folders{{ana, "Ana-2"}, {bob, "Bob-2"}, {cara, "Cara"}, {dan, "Dan-3"}}));
}

// Onto a volume that refuses characters, new folders and remembered ones that must be made again take
// the portable form; folders that exist keep their names.
TEST(FolderAllocator, PortableFormForNewAndRecreatedFolders) {
    TempDir temp;
    buildTree(temp.path(), {{"Old?Name/a.jpg", "a"}});
    const std::string cara = "5511900000003@s.whatsapp.net";
    const auto snapshot =
        snapshotOf({{1, ana, "Quem vem?"}, {2, bob, "Bob"}, {3, group, "*Trabalho*"}, {4, cara, "C"}});
    const Folders persisted = {{bob, "Bob's \"Place\"."}, {cara, "Old?Name"}, {group, "..."}};
    const DestinationIndex index = DestinationIndex::load(temp.path());
    const auto allocateIn = [&](FileNaming::NameForm form) {
        return FolderAllocator::allocate(temp.path(), {ana, bob, group, cara}, snapshot, {}, persisted, index,
                                         form);
    };
    EXPECT_EQ(allocateIn(FileNaming::NameForm::portable),
              (Folders{{ana, "Quem vem"}, {bob, "Bob's -Place-"}, {group, "Trabalho"}, {cara, "Old?Name"}}));
    EXPECT_EQ(
        allocateIn(FileNaming::NameForm::asGiven),
        (Folders{{ana, "Quem vem?"}, {bob, "Bob's \"Place\"."}, {group, "*Trabalho*"}, {cara, "Old?Name"}}));
}

TEST(FolderAllocator, ChatLeftOutOfAnExportKeepsItsFolder) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana/_transcript.html", "only copy"}, {"Ana/old.jpg", "o"}});
    const std::string newAna = "5511933334444@s.whatsapp.net";
    const auto snapshot = snapshotOf({{2, newAna, "Ana"}});
    const Folders persisted = {{ana, "Ana"}, {"gone@g.us", "Removed"}};

    // By title or former name, the new chat gets a folder of its own; the old entry is carried over.
    EXPECT_EQ(allocate(temp.path(), {newAna}, snapshot, {}, persisted),
              (Folders{{newAna, "Ana-2"}, {ana, "Ana"}}));
    // By its files it may still take the folder over; then the old entry goes.
    EXPECT_EQ(allocate(temp.path(), {newAna}, snapshot, {{newAna, {"old.jpg"}}}, persisted),
              (Folders{{newAna, "Ana"}}));
}

TEST(FolderAllocator, OwnersEarlierFolderBecomesALeftoverWhenItMovesElsewhere) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana/a.jpg", "123"}, {"Ana Split/", ""}});
    const auto snapshot = snapshotOf({{1, ana, "Ana"}});
    const DestinationIndex index = DestinationIndex::load(temp.path());
    const Folders folderMap = {{ana, "Ana Split"}};
    const auto folderOf = [&](const std::string& jid) { return folderMap.at(jid); };
    const auto leftovers = ExportPlanner::leftoverFoldersByOwner({ana}, {}, folderMap, Folders{{ana, "Ana"}},
                                                                 snapshot, folderOf, index);
    EXPECT_EQ(leftovers, (ExportPlanner::LeftoversByOwner{{ana, {"Ana"}}}));
}

TEST(FolderAllocator, AssignmentPasses) {
    // Persisted folders with one key: the first identifier keeps it, the other goes on.
    EXPECT_EQ(assign({"b", "a"}, {{"a", "Same"}, {"b", "SAME"}}, {{"Same", {}}}, {}),
              (Folders{{"a", "Same"}, {"b", "b"}}));

    // Votes: 3 against 3 goes to the name that sorts first, 4 against 3 to the larger.
    const FolderAllocator::ExistingFolders existing = {{"Zed", {"1", "2", "3", "4"}},
                                                       {"Amy", {"1", "2", "3"}}};
    EXPECT_EQ(assign({"j"}, {}, existing, {{"j", {"1", "2", "3"}}}).at("j"), "Amy");
    EXPECT_EQ(assign({"j"}, {}, existing, {{"j", {"1", "2", "3", "4", "4"}}}).at("j"), "Zed");
    // A folder given earlier in the order cannot win a later chat's votes.
    EXPECT_EQ(assign({"a", "b"}, {{"a", "Zed"}}, existing, {{"b", {"1", "2", "3", "4"}}}),
              (Folders{{"a", "Zed"}, {"b", "Amy"}}));
    // A chat without media in this export takes no part in the votes.
    EXPECT_EQ(assign({"j"}, {}, existing, {{"j", {}}}).at("j"), "j");

    // Identifier-named folders go only to that identifier.
    const FolderAllocator::ExistingFolders named = {{"1@lid", {"x"}}, {"2@LID", {"x"}}};
    EXPECT_EQ(assign({"2@lid"}, {}, named, {{"2@lid", {"x"}}}).at("2@lid"), "2@LID");
    EXPECT_EQ(assign({"3@lid"}, {}, named, {{"3@lid", {"x"}}}, {}, {{"3@lid", {"1@lid"}}}).at("3@lid"),
              "3@lid");

    // A desired name whose key is an existing folder's: that folder, spelled as on disk.
    EXPECT_EQ(assign({"j"}, {}, {{"ANA", {}}}, {}, {{"j", "ana"}}).at("j"), "ANA");
    // A kept folder is not handed out by name.
    EXPECT_EQ(FolderAllocator::assign(
                  {"j"}, {}, {{"Ana", {}}}, {}, [](const std::string&) { return std::string("Ana"); },
                  [](const std::string&) { return std::vector<std::string>{"Ana"}; }, {}, {"ana"}),
              (Folders{{"j", "Ana-2"}}));
    EXPECT_TRUE(assign({"", "a"}, {}, {}, {}).count("") == 0);
}

TEST(FolderAllocator, HistoricalNamesAndFolderNameRules) {
    const auto snapshot = snapshotOf({{1, ana, "  Ana / Bia "}}, true);
    const std::vector<std::string> expected = {
        "Ana / Bia", "Ana - Bia", ana, anaLID, "+55 11 98765-4321", "+55\u00A011\u00A098765-4321",
    };
    EXPECT_EQ(FolderAllocator::historicalNames(ana, snapshot), expected);

    EXPECT_TRUE(FolderAllocator::isAdoptableFolder("Ana", ana));
    EXPECT_TRUE(FolderAllocator::isAdoptableFolder("5511987654321@S.whatsapp.net", ana));
    EXPECT_FALSE(FolderAllocator::isAdoptableFolder("Chat 999@g.us", ana));
    EXPECT_TRUE(FolderAllocator::isLegacyFolderName("+1 (555) 123-4567"));
    EXPECT_TRUE(FolderAllocator::isLegacyFolderName("x@LID"));
    EXPECT_FALSE(FolderAllocator::isLegacyFolderName("Ana 2024"));
}
