/*
 * Checks what ExportPlanner decides for media requests against small trees built in a temporary
 * folder: which file answers a request, under which name, and whether it is to be copied, moved or
 * left where it is. A test builds a tree, loads it into a DestinationIndex, calls plan with the
 * requests, a folder lookup and the leftover folders per owner, and compares the plans by
 * position, since plan i answers request i. Leftovers are worked out from the index before plan
 * runs, because plan takes a moved file out of that index. No planned copy is carried out here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Chats/ChatStorageSnapshot.hpp"
#include "DestinationTreeFixture.hpp"
#include "Export/ExportPlanner.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// The default owner of a request. The two identifiers belong to one person only where a snapshot
// links them, as linkedSnapshot() does.
const std::string phone = "5511987654321@s.whatsapp.net";
const std::string lid = "81234@lid";

// Builds a request that differs from the others only in what decides a plan: name, size, owner and
// link-only flag. The source path and the key are the same for each, so a plan that points
// elsewhere or has no key shows that the planner changed it. The size is given twice, as the size
// to look for and as the plaintext size.
ExportPlanner::Request request(std::string desired, std::int64_t size, std::string jid = phone,
                               bool linkOnly = false) {
    // Braced initializers run from left to right, so the path is put together from jid and desired
    // before the two lines below move them away. With the moves first it would be built from
    // moved-from strings.
    return ExportPlanner::Request{"/backup/ab/abcdef",
                                  "Message/Media/" + jid + "/" + desired,
                                  std::move(desired),
                                  std::move(jid),
                                  MediaKind::photos,
                                  size,
                                  Date{1700000000},
                                  std::vector<std::uint8_t>{1, 2, 3},
                                  size,
                                  linkOnly};
}

// The lookup owns its map, so it can outlive the call that made it. An identifier without an entry
// gives "Unknown" instead of failing.
ExportPlanner::FolderNameFunction folders(std::map<std::string, std::string> byJID) {
    return [byJID = std::move(byJID)](const std::string& jid) {
        const auto it = byJID.find(jid);
        return it == byJID.end() ? std::string("Unknown") : it->second;
    };
}

// Both directions are filled in, so the link is found from the phone identifier as well as from
// the linked one.
ChatStorageSnapshot linkedSnapshot() {
    ChatStorageSnapshot snapshot;
    snapshot.directory.phoneToLID.insertOrAssign(phone, lid);
    snapshot.directory.lidToPhoneJID.insertOrAssign(lid, phone);
    return snapshot;
}

} // namespace

TEST(ExportPlanner, EmptyDestinationCopiesEverythingUnderItsDesiredName) {
    TempDir temp;
    // The folder "messages" is never made, so this also covers loading an index for a destination
    // that does not exist yet: it comes out empty.
    DestinationIndex index = DestinationIndex::load(temp / "messages");
    const auto copies = ExportPlanner::plan({request("a.jpg", 3), request("a.jpg", 4)}, temp / "messages",
                                            folders({{phone, "Ana"}}), {}, index);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], (ExportPlanner::PlannedCopy{"/backup/ab/abcdef", temp / "messages" / "Ana" / "a.jpg",
                                                     Date{1700000000}, "Message/Media/" + phone + "/a.jpg",
                                                     "a.jpg", phone, MediaKind::photos, 3, false,
                                                     std::vector<std::uint8_t>{1, 2, 3}, 3}));
    // Both requests want "a.jpg" and nothing is on disk, so it is the name given to the first
    // request within this same plan that pushes the second to number 2.
    EXPECT_EQ(copies[1].exportedName, "a-2.jpg");
    EXPECT_TRUE(index.filesByFolder.empty()); // the copy step registers what it places
}

TEST(ExportPlanner, PresentFilesDifferentSizesAndRepeatedNames) {
    TempDir temp;
    // Sizes are the lengths of these strings: a.jpg has 3 bytes, b.jpg 4 and b-2.jpg 2. The names
    // c-64 and d-65 lie on either side of the highest number that is still looked at for an
    // earlier copy.
    buildTree(temp.path(), {{"Ana/a.jpg", "123"},
                            {"Ana/b.jpg", "1234"},
                            {"Ana/b-2.jpg", "12"},
                            {"Ana/c-64.jpg", "12345"},
                            {"Ana/d-65.jpg", "12345"},
                            {"Ana/_transcript.html", "x"}});
    DestinationIndex index = DestinationIndex::load(temp.path());
    // Each file answers one request: the first a.jpg of 3 bytes takes the file there, the second
    // becomes a-2.jpg. For b.jpg with 5 bytes neither b.jpg nor b-2.jpg fits, so number 3 is the
    // first free one. c-64.jpg is found, but d-65.jpg is not, so d.jpg is copied anew under its
    // plain name.
    const auto copies =
        ExportPlanner::plan({request("a.jpg", 3), request("a.jpg", 3), request("b.jpg", 5),
                             request("c.jpg", 5), request("d.jpg", 5), request("_transcript.html", 9)},
                            temp.path(), folders({{phone, "ana"}}), {}, index);
    struct Expected {
        const char* name;
        bool present;
    };
    // _transcript.html is there with 1 byte while the request has 9, so the media file steps aside
    // to number 2 and the transcript is not overwritten.
    const Expected expected[] = {{"a.jpg", true},    {"a-2.jpg", false}, {"b-3.jpg", false},
                                 {"c-64.jpg", true}, {"d.jpg", false},   {"_transcript-2.html", false}};
    ASSERT_EQ(copies.size(), std::size(expected));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].exportedName, expected[i].name) << i;
        EXPECT_EQ(copies[i].alreadyPresent, expected[i].present) << i;
        // A file already present still names the backup as its source and keeps its key; only a
        // move out of a leftover folder replaces them.
        EXPECT_EQ(copies[i].source, "/backup/ab/abcdef") << i;
        EXPECT_TRUE(copies[i].encryptionKey.has_value()) << i;
        // The destination is spelled as the folder lookup gives it, "ana", although the tree has
        // "Ana": the index matches folders without regard to case, but the plan does not take over
        // the spelling on disk.
        EXPECT_EQ(copies[i].dest, temp / "ana" / expected[i].name) << i;
    }
    // Planning must not touch the tree, so the b.jpg of another size still has its bytes.
    EXPECT_EQ(readFile(temp / "Ana" / "b.jpg"), "1234");
}

TEST(ExportPlanner, LeftoverFileMovesInsteadOfBeingCopiedTwice) {
    TempDir temp;
    // The folder named by the bare identifier holds the wanted 3 bytes, while the a.jpg in the
    // current folder has 5 and is another file.
    buildTree(temp.path(), {{phone + "/a.jpg", "123"}, {"Ana/a.jpg", "other"}});
    DestinationIndex index = DestinationIndex::load(temp.path());
    const auto folderName = folders({{phone, "Ana"}});
    // No folder has been persisted for this owner. The folder counts as a leftover because its
    // name is the owner's identifier and the allocated one is "Ana".
    const auto leftovers = ExportPlanner::leftoverFoldersByOwner({phone}, {}, {{phone, "Ana"}}, {},
                                                                 ChatStorageSnapshot{}, folderName, index);
    ASSERT_EQ(leftovers, (ExportPlanner::LeftoversByOwner{{phone, {phone}}}));

    // The first request is met by moving the leftover file, renamed to a-2.jpg because Ana/a.jpg
    // is taken. The second finds that file used up and is copied from the backup as a-3.jpg.
    const auto copies = ExportPlanner::plan({request("a.jpg", 3), request("a.jpg", 3)}, temp.path(),
                                            folderName, leftovers, index);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].source, temp / phone / "a.jpg");
    EXPECT_EQ(copies[0].exportedName, "a-2.jpg");
    EXPECT_FALSE(copies[0].alreadyPresent);
    // A file in the destination is plaintext already, so a move carries neither key nor plaintext
    // size; with a key, the copy step would decrypt it once more.
    EXPECT_FALSE(copies[0].encryptionKey.has_value());
    EXPECT_FALSE(copies[0].plaintextSize.has_value());
    EXPECT_TRUE(copies[0].movedFromLeftover);
    EXPECT_EQ(copies[1].source, "/backup/ab/abcdef"); // the leftover file is spoken for
    EXPECT_FALSE(copies[1].movedFromLeftover);
    EXPECT_EQ(copies[1].plaintextSize, 3);
    EXPECT_EQ(copies[1].exportedName, "a-3.jpg");
    // The moved file leaves the index while planning, before it leaves the disk, so a later lookup
    // cannot hand it out again.
    EXPECT_FALSE(index.file(phone, "a.jpg").has_value());
}

TEST(ExportPlanner, LeftoverFoldersOfAnOwner) {
    TempDir temp;
    // A name that ends in a slash makes an empty folder. Leftovers are found by folder, so no
    // files are needed.
    buildTree(temp.path(), {{"Ana/", ""},
                            {"Old Ana/", ""},
                            {phone + "/", ""},
                            {"81234@lid/", ""},
                            {"Path Chat/", ""},
                            {"Bob/", ""}});
    const DestinationIndex index = DestinationIndex::load(temp.path());
    const ChatStorageSnapshot snapshot = linkedSnapshot();
    const std::string bob = "5599@s.whatsapp.net";
    // Both of the owner's identifiers are allocated the same folder, so "Ana" is current whichever
    // of the two is looked up.
    const FolderManifest::Folders allocated = {{phone, "Ana"}, {lid, "Ana"}, {bob, "Bob"}};
    const FolderManifest::Folders persisted = {
        {phone, "Old Ana"}, // the owner's own earlier folder: a leftover now
        {lid, " ana "},     // the current folder, by key after trimming: never a leftover
        {"x@g.us", "Path Chat"},
        {bob, "Ana"}, // Bob's earlier folder, Ana's now: still Bob's leftover
    };
    const auto folderName = folders({{phone, "Ana"}, {bob, "Bob"}});
    // The path identifiers of the first owner cover three cases: one with a persisted folder, one
    // with no folder at all, and the owner's own identifier, which must not add its folder a
    // second time.
    const auto leftovers =
        ExportPlanner::leftoverFoldersByOwner({phone, bob}, {{phone, {"x@g.us", "missing@g.us", phone}}},
                                              allocated, persisted, snapshot, folderName, index);
    // The order is part of the result: the persisted folder, the one named by the owner's
    // identifier, those of the path identifiers, then the one named by the linked identity. No
    // folder carries Bob's identifier, so he has just the one he used before.
    EXPECT_EQ(leftovers, (ExportPlanner::LeftoversByOwner{
                             {phone, {"Old Ana", phone, "Path Chat", "81234@lid"}}, {bob, {"Ana"}}}));
}

// A chat's earlier folder that another chat now writes to: what that chat finds there stays, by its exact
// name or another date stamp, even for a move planned ahead of it; the rest moves out.
TEST(ExportPlanner, NoMoveTakesAFileAnotherRequestFindsPresent) {
    TempDir temp;
    buildTree(temp.path(),
              {{"Ana/a.jpg", "123"}, {"Ana/a-2.jpg", "123"}, {"Ana/2024-01-01_120000_s.jpg", "12"}});
    const std::string bob = "5599@s.whatsapp.net";
    DestinationIndex index = DestinationIndex::load(temp.path());
    // Bob's requests stand ahead of Ana's, so a planner that served them strictly in turn would
    // give him Ana/a.jpg. What Ana's requests find present has to be settled before any file is
    // moved.
    const auto copies = ExportPlanner::plan(
        {request("a.jpg", 3, bob), request("2024-01-01_120000_s.jpg", 2, bob), request("a.jpg", 3, bob),
         request("a.jpg", 3), request("2024-01-01_125900_s.jpg", 2)},
        temp.path(), folders({{phone, "Ana"}, {bob, "Bob"}}), {{bob, {"Ana"}}}, index);
    struct Expected {
        fs::path source;
        std::string name;
        bool present;
    };
    // Ana/a.jpg is held for Ana's exact name, so Bob's first request moves Ana/a-2.jpg and drops
    // the number in his own folder. His second a.jpg finds nothing left to move and comes from the
    // backup.
    const std::vector<Expected> expected{
        {temp / "Ana" / "a-2.jpg", "a.jpg", false},
        {"/backup/ab/abcdef", "2024-01-01_120000_s.jpg", false}, // Ana's under another stamp
        {"/backup/ab/abcdef", "a-2.jpg", false},                 // the only other one is Ana's
        {"/backup/ab/abcdef", "a.jpg", true},
        {"/backup/ab/abcdef", "2024-01-01_120000_s.jpg", true},
    };
    ASSERT_EQ(copies.size(), expected.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].source, expected[i].source) << i;
        EXPECT_EQ(copies[i].exportedName, expected[i].name) << i;
        EXPECT_EQ(copies[i].alreadyPresent, expected[i].present) << i;
    }
}

// An export in another time zone or language stamps the same files differently: a same-size file whose
// name differs only in its stamp is the file, the nearest stamp first, once exact names are settled.
TEST(ExportPlanner, FilesUnderAnotherDateStampAreAlreadyPresent) {
    TempDir temp;
    // Sizes again decide which files can match: the two a.jpg files have 3 bytes each, b-2.jpg has
    // 4 and c.jpg 5. The long escape is 2024-01-01_120000 written in Arabic-Indic digits.
    buildTree(temp.path(),
              {{"Ana/2024-01-01_120000_a.jpg", "123"},
               {"Ana/2024-01-01_130000_a.jpg", "123"},
               {"Ana/2024-01-02_090000_b-2.jpg", "1234"},
               {"Ana/2024-01-01_100000_c.jpg", "12345"},
               {"Ana/\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0661_\u0661\u0662\u0660\u0660\u0660\u0660_"
                "d.jpg",
                "12"},
               {"Ana/undated_e.jpg", "1"}});
    DestinationIndex index = DestinationIndex::load(temp.path());
    // For a.jpg at 12:59 the file of 13:00 is one minute away and that of 12:00 is 59, so the
    // nearer one is taken. Ignoring the number as well as the stamp lets b.jpg at 23:00 match
    // b-2.jpg ten hours later.
    const auto copies =
        ExportPlanner::plan({request("2024-01-01_125900_a.jpg", 3), request("2024-01-01_120000_a.jpg", 3),
                             request("2024-01-01_230000_b.jpg", 4), request("2024-01-01_100100_c.jpg", 3),
                             request("2024-01-01_150000_d.jpg", 2), request("2024-01-01_150000_e.jpg", 1),
                             request("2024-01-01_140000_a.jpg", 3)},
                            temp.path(), folders({{phone, "Ana"}}), {}, index);
    struct Expected {
        std::string name;
        bool present;
    };
    const std::vector<Expected> expected{
        {"2024-01-01_130000_a.jpg", true}, // 12:00 goes to the request that names it exactly
        {"2024-01-01_120000_a.jpg", true},
        {"2024-01-02_090000_b-2.jpg", true},
        {"2024-01-01_100100_c.jpg", false}, // another size
        {"\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0661_\u0661\u0662\u0660\u0660\u0660\u0660_d.jpg",
         true},
        {"2024-01-01_150000_e.jpg", false}, // an undated name has no stamp to differ in
        {"2024-01-01_140000_a.jpg", false}, // both files are spoken for
    };
    ASSERT_EQ(copies.size(), expected.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].exportedName, expected[i].name) << i;
        EXPECT_EQ(copies[i].alreadyPresent, expected[i].present) << i;
        // A match under another stamp keeps the name on disk, so the destination points at the
        // existing file and not at the name that was asked for.
        EXPECT_EQ(copies[i].dest, temp / "Ana" / expected[i].name) << i;
    }
}

// Another stamp is the same file only within what a change of time zone moves a clock: 26 hours. A file
// of the same name and size from further away is another one (next month's invoice).
TEST(ExportPlanner, AnotherDateStampCountsOnlyWithinADay) {
    struct Case {
        const char* desired;
        bool present;
    };
    // The file is stamped 2024-01-01 12:00:00. The limit itself still counts and one second beyond
    // it does not, on both sides. 26 hours is the distance between the offsets UTC-12 and UTC+14.
    const Case cases[] = {
        {"2024-01-02_140000_invoice.pdf", true},  // 26 hours later
        {"2023-12-31_100000_invoice.pdf", true},  // 26 hours earlier
        {"2024-01-02_140001_invoice.pdf", false}, // a second more
        {"2023-12-31_095959_invoice.pdf", false}, // a second less
        {"2024-02-01_120000_invoice.pdf", false}, // a month later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desired);
        TempDir temp;
        // Each case gets a folder and an index of its own, so a file claimed in one case cannot be
        // missing in the next.
        buildTree(temp.path(), {{"Ana/2024-01-01_120000_invoice.pdf", "1234"}});
        DestinationIndex index = DestinationIndex::load(temp.path());
        const auto copies =
            ExportPlanner::plan({request(c.desired, 4)}, temp.path(), folders({{phone, "Ana"}}), {}, index);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].alreadyPresent, c.present);
        EXPECT_EQ(copies[0].exportedName, c.present ? "2024-01-01_120000_invoice.pdf" : c.desired);
    }
}

// A file of a kind the export does not copy is found where it already is, and nothing else happens.
TEST(ExportPlanner, LinkOnlyRequestsAreFoundButNeverCopiedOrMoved) {
    TempDir temp;
    // a.jpg lies in the current folder, b.jpg only in a leftover one, and c.jpg, requested below,
    // is nowhere.
    buildTree(temp.path(), {{"Ana/a.jpg", "123"}, {phone + "/b.jpg", "1234"}});
    DestinationIndex index = DestinationIndex::load(temp.path());
    const ExportPlanner::LeftoversByOwner leftovers{{phone, {phone}}};
    const auto copies =
        ExportPlanner::plan({request("a.jpg", 3, phone, true), request("b.jpg", 4, phone, true),
                             request("c.jpg", 5, phone, true)},
                            temp.path(), folders({{phone, "Ana"}}), leftovers, index);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[0].alreadyPresent && copies[0].linkOnly);
    EXPECT_EQ(copies[0].dest, temp / "Ana" / "a.jpg");
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(copies[i].alreadyPresent) << i;
        EXPECT_TRUE(copies[i].linkOnly) << i;
        // Without a file in the current folder there is nothing to point at, so name and
        // destination stay empty. A caller has to check for that before using either.
        EXPECT_EQ(copies[i].exportedName, "") << i;
        EXPECT_EQ(copies[i].dest, fs::path()) << i;
        EXPECT_FALSE(copies[i].movedFromLeftover) << i;
    }
    EXPECT_TRUE(index.file(phone, "b.jpg").has_value()); // the leftover file stays where it is
}

TEST(ExportPlanner, LeftoversOfPathIdentifiersComeInSortedOrder) {
    TempDir temp;
    // The identifiers are deliberately unsorted and each has a folder of the same name, so the
    // sorted result cannot come from the order in which they are passed.
    const std::vector<std::string> pathJIDs = {"e@g.us", "b@g.us", "d@g.us", "a@g.us", "c@g.us"};
    for (const std::string& jid : pathJIDs)
        fs::create_directories(temp / jid);
    const DestinationIndex index = DestinationIndex::load(temp.path());
    // Nothing is persisted and the owner's own identifier has no folder, so the five path folders
    // are the whole result.
    const auto leftovers = ExportPlanner::leftoverFoldersByOwner(
        {phone}, {{phone, {pathJIDs.begin(), pathJIDs.end()}}}, {{phone, "Ana"}}, {}, ChatStorageSnapshot{},
        folders({{phone, "Ana"}}), index);
    EXPECT_EQ(leftovers,
              (ExportPlanner::LeftoversByOwner{{phone, {"a@g.us", "b@g.us", "c@g.us", "d@g.us", "e@g.us"}}}));
}
