/*
 * Exercises the pass that finds two folders of one chat in an export and merges the duplicate into
 * the canonical one. Each test builds a destination in a temporary folder, runs the pass as a dry
 * run (false) or applied (true), and compares the summary, the folders, the archive data and the
 * folder manifest. The earlier tests use files that differ by size alone and check pairing,
 * counting and merging. The later ones run a shared table of destinations and check that links
 * still lead to the same bytes, even when the pass is killed halfway. Snapshots and link targets
 * have to be taken before the pass runs, since an applied pass changes the tree in place.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <sched.h>

#include "Archive/TranscriptWriter.hpp"
#include "ArchiveDataFixture.hpp"
#include "ChildProcess.hpp"
#include "DestinationTreeFixture.hpp"
#include "Export/ExportDeduper.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/Exporter.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace fs = std::filesystem;

namespace {

// Used both as a chat's identifier and as a folder name: a folder named after an identifier is one
// form the pass accepts as an older copy of the chat.
const std::string annaJID = "4915112345678@s.whatsapp.net";

// Files of equal length are also equal in content, so in the tests below the number is the file's
// identity: sized(5) twice is a pair of copies, sized(5) and sized(6) are two different files.
std::string sized(std::size_t n) { return std::string(n, 'x'); }

/// The identifier under which a test's folder manifest records a folder of a chat that the archive does
/// not list (a chat of an earlier export).
std::string recordedJID(const std::string& folder) { return folder + "@recorded"; }

/// An export root "export" whose content root "messages" holds the given entries and an empty "_viewer",
/// and, when folders are given, a folder manifest that records them.
struct ExportTree {
    // Members are initialised in the order they are declared, and root and content are each built
    // from the one before, so the three must stay in this order.
    TempDir dir;
    fs::path root = dir / "export";
    fs::path content = root / "messages";

    // Without recorded folders no manifest is written, and a test can then supply its own as an
    // entry named ".corvale-manifest.json". Passing both would write that file twice, with the
    // recorded folders last.
    explicit ExportTree(const std::map<std::string, std::string>& entries,
                        const std::vector<std::string>& recorded = {}) {
        buildTree(content, entries);
        fs::create_directories(content / "_viewer");
        writeFile(root / "index.html", "<html>");
        FolderManifest::Folders folders;
        // The identifier is the map key, so a name given twice is recorded once. PassOneTieRules
        // relies on this when a folder with two files puts its name on the list twice.
        for (const std::string& folder : recorded)
            folders[recordedJID(folder)] = folder;
        if (!folders.empty())
            FolderManifest::save(content, folders);
    }
};

// Runs the pass dry and hands back the error, so that a test can compare its case and text. When
// nothing is thrown the test is marked as failed, and the cancelled error is just a value to
// return. Exceptions of other types pass through to the test.
CorvaleError errorOf(const fs::path& destination) {
    try {
        ExportDeduper::run(destination, false);
    } catch (const CorvaleError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for " << destination;
    return CorvaleError::cancelled();
}

TEST(ExportDeduper, RefusesWhatIsNoExport) {
    TempDir dir;
    writeFile(dir / "file", "x");
    EXPECT_EQ(errorOf(dir / "missing"), CorvaleError::destinationNotWritable((dir / "missing").string()));
    EXPECT_EQ(errorOf(dir / "file"), CorvaleError::destinationNotWritable((dir / "file").string()));

    // A Desktop holding the user's own folders, which share files, is never taken for a content root.
    buildTree(dir / "Desktop", {{"Anna/a.jpg", sized(10)}, {"4915112345678/a.jpg", sized(10)}});
    // The two folders would make a perfect pair, one of them named like a phone number and both
    // holding the same a.jpg. What protects them is that nothing marks the Desktop as an export,
    // so the pass has to refuse before it compares any files.
    const auto before = snapshotTree(dir / "Desktop");
    const CorvaleError refused = errorOf(dir / "Desktop");
    EXPECT_EQ(refused.errorCase(), CorvaleError::Case::ioFailure);
    EXPECT_NE(refused.errorDescription().find((dir / "Desktop").string()), std::string::npos);
    // The applied run is checked as well, since a refusal that worked in the dry run alone would
    // still let the user's folders be merged.
    EXPECT_THROW(ExportDeduper::run(dir / "Desktop", true), CorvaleError);
    EXPECT_EQ(snapshotTree(dir / "Desktop"), before);
}

TEST(ExportDeduper, DesktopWithAnExportUsesItsContentRootOnly) {
    TempDir dir;
    const fs::path desktop = dir / "Desktop";
    buildTree(
        desktop,
        {{"Anna/a.jpg", sized(10)},
         {"4915112345678/a.jpg", sized(10)},
         {"messages/Maria/m.jpg", sized(5)},
         {"messages/4915199999999/m.jpg", sized(5)},
         {"messages/.corvale-manifest.json",
          R"({"folders":{"m@s.whatsapp.net":"Maria","4915199999999@s.whatsapp.net":"4915199999999"}})"}});
    // Goes through Exporter instead of calling ExportDeduper directly, which covers that way in
    // too. "messages" has a manifest but no chat list, so the pair is found from the recorded
    // folders: the identifier-like name is canonical and Maria is the duplicate.
    const DedupeSummary summary = Exporter("UTC", "en_US").dedupe(desktop, true);
    ASSERT_EQ(summary.pairs.size(), 1u);
    EXPECT_EQ(summary.pairs[0].canonicalFolder, "4915199999999");
    EXPECT_EQ(summary.pairs[0].duplicateFolder, "Maria");
    // The Desktop's own two folders share a file just like the pair inside "messages", and both
    // must still be there.
    EXPECT_EQ(sortedNames(desktop), (std::vector<std::string>{"4915112345678", "Anna", "messages"}));
    EXPECT_EQ(sortedNames(desktop / "Anna"), std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE(fs::exists(desktop / "messages" / "Maria"));
}

TEST(ExportDeduper, PassOnePairsAnArchivedChatWithTheFolderSharingItsFiles) {
    ExportTree tree({{"Anna/photo.jpg", sized(1000)},
                     {"Anna/_transcript.html", sized(7)},
                     {annaJID + "/photo.jpg", sized(1000)},
                     {annaJID + "/_transcript.txt", sized(3)},
                     {"Anna Maria/photo.jpg", sized(999)}});
    writeArchiveData(tree.content, {{annaJID, "Anna", "chat-1.js"}});
    // Given the export root: the chat folders come from "messages", the chat list from its viewer.
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    // Anna shares one file of 1000 bytes with the folder named after her identifier and has none
    // of her own, hence 1, 0 and 1000 in the pair. The transcripts are not counted, and "Anna
    // Maria" does not compete because its photo has 999 bytes. The totals after the pair are 0
    // ambiguous, 1 deleted, 0 moved, 1 folder removed and 1000 bytes.
    EXPECT_EQ(summary,
              (DedupeSummary{true, {{annaJID, "Anna", annaJID, 1, 0, 1000}}, 0, 1, 0, 1, 1000, true}));
    // The content root is accepted as a destination too and must give the same result. The second
    // run is comparable because the first one was dry.
    EXPECT_EQ(ExportDeduper::run(tree.content, false), summary);
}

TEST(ExportDeduper, PassOneTieRules) {
    // In each case the archived folder "Chat" holds a.jpg with 1 byte and b.jpg with 2, and the
    // case adds the folders that compete to be canonical. In "higher count" Zed shares both files
    // against one and wins despite its plain name. In "same size required" Zed's b.jpg has 3 bytes
    // and does not count, so it is one against one and the identifier-like name decides.
    const struct {
        const char* label;
        std::map<std::string, std::string> others;
        const char* canonical;
    } cases[] = {
        {"legacy name wins an equal count",
         {{"Zed/a.jpg", sized(1)}, {"4915100000000/a.jpg", sized(1)}},
         "4915100000000"},
        {"smaller name wins among names of one kind",
         {{"Zed/a.jpg", sized(1)}, {"Bea/a.jpg", sized(1)}},
         "Bea"},
        {"smaller name wins among legacy names",
         {{"4915199999999/a.jpg", sized(1)}, {"4915100000000@s.whatsapp.net/a.jpg", sized(1)}},
         "4915100000000@s.whatsapp.net"},
        {"higher count beats a legacy name",
         {{"Zed/a.jpg", sized(1)}, {"Zed/b.jpg", sized(2)}, {"4915100000000/a.jpg", sized(1)}},
         "Zed"},
        {"same size required",
         {{"Zed/a.jpg", sized(1)}, {"Zed/b.jpg", sized(3)}, {"4915100000000/a.jpg", sized(1)}},
         "4915100000000"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> entries = c.others;
        std::vector<std::string> recorded;
        // Takes the folder from the path, "Zed/a.jpg" giving "Zed". Candidates have to be recorded
        // in the manifest, because a folder with a plain name that is neither recorded nor listed
        // is treated as the user's own.
        for (const auto& [path, bytes] : c.others)
            recorded.push_back(path.substr(0, path.find('/')));
        entries["Chat/a.jpg"] = sized(1);
        entries["Chat/b.jpg"] = sized(2);
        ExportTree tree(entries, recorded);
        writeArchiveData(tree.content, {{"1@g.us", "Chat", "chat-1.js"}});
        const DedupeSummary summary = ExportDeduper::run(tree.root, false);
        ASSERT_EQ(summary.pairs.size(), 1u) << c.label;
        EXPECT_EQ(summary.pairs[0].canonicalFolder, c.canonical) << c.label;
        EXPECT_EQ(summary.pairs[0].duplicateFolder, "Chat") << c.label;
    }
}

TEST(ExportDeduper, ArchivedFoldersAreNeverMergedWithEachOther) {
    ExportTree tree({{"Anna/shared.jpg", sized(5)},
                     {"Anna/own.jpg", sized(6)},
                     {"Bob/shared.jpg", sized(5)},
                     {"Carl/c.jpg", sized(9)},
                     {"4915100000000/own.jpg", sized(6)},
                     {"4915100000001/c.jpg", sized(9)}},
                    {"4915100000000", "4915100000001"});
    writeArchiveData(tree.content, {{"a@s.whatsapp.net", "Anna", "chat-a.js"},
                                    {"b@s.whatsapp.net", "Bob", "chat-b.js"},
                                    {"c@s.whatsapp.net", "Carl", "chat-c.js"},
                                    {"c2@s.whatsapp.net", "carl", "chat-c2.js"}});
    // Anna shares own.jpg with 4915100000000 and shared.jpg with Bob. Bob's folder belongs to
    // another chat of the archive, so it is no partner for her, and shared.jpg counts as her one
    // unique file. Bob shares nothing with a folder outside the archive and stays unpaired.
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    EXPECT_EQ(summary.skippedAmbiguousCount, 1);
    // Anna still pairs with the folder no archived chat uses; of the two chats naming Carl only the first.
    EXPECT_EQ(summary.pairs,
              (std::vector<DedupePair>{{"4915100000000", "Anna", "a@s.whatsapp.net", 1, 1, 6},
                                       {"4915100000001", "Carl", "c@s.whatsapp.net", 1, 0, 9}}));
}

TEST(ExportDeduper, NamesMatchByKeyAndOnlyMediaCounts) {
    // Both spell "José.jpg". C3 A9 is é as one code point, while e followed by CC 81 is a plain e
    // with a combining accent. The bytes differ, so only a comparison by normalised name finds
    // them equal.
    const std::string precomposed = "Jos\xC3\xA9.jpg", decomposed = "Jose\xCC\x81.jpg";
    ExportTree tree({{"Anna/Foto.JPG", sized(4)},
                     {"Anna/" + precomposed, sized(5)},
                     {"Anna/_transcript.html", sized(1)},
                     {"Anna/_transcript.txt", sized(1)},
                     {"Anna/.DS_Store", sized(1)},
                     {"Anna/" + FileSystem::makeTemporaryName(), sized(8)},
                     {"Anna/sub/", ""},
                     {"4915100000000/foto.jpg", sized(4)},
                     {"4915100000000/" + decomposed, sized(5)},
                     {"4915100000000/_transcript.html", sized(1)},
                     {"4915100000000/_transcript.txt", sized(1)},
                     {"4915100000000/.DS_Store", sized(1)},
                     {"4915100000000/" + FileSystem::makeTemporaryName(), sized(8)},
                     {"4915100000000/sub/", ""}},
                    {"4915100000000"});
    writeArchiveData(tree.content, {{annaJID, "anna", "chat-1.js"}});
    // foto.jpg (4 bytes) and José.jpg (5 bytes) are shared, which makes 2 files and 9 bytes. The
    // one unique entry is "sub". Transcripts, .DS_Store and temporary files have equal sizes on
    // both sides and would raise the counts if they were not left out.
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    // The archive spells the folder "anna": found by key, reported as the archive spells it. A subfolder
    // is never "the same file".
    EXPECT_EQ(summary.pairs, (std::vector<DedupePair>{{"4915100000000", "anna", annaJID, 2, 1, 9}}));
}

TEST(ExportDeduper, PassTwoMatchesLegacyFoldersWhenNoArchiveListsChats) {
    const std::string lid = "123456789012345@lid";
    ExportTree tree({{"4915100000000/a.jpg", sized(3)},
                     {"Maria/a.jpg", sized(3)},
                     {"Maria/b.jpg", sized(4)},
                     {lid + "/x.jpg", sized(7)},
                     {"Zoe/x.jpg", sized(7)},
                     {"Anna/x.jpg", sized(7)},
                     {"Lone/z.jpg", sized(1)}},
                    {"4915100000000", "Maria", "Zoe", "Anna", "Lone"});
    // x.jpg lies in the lid folder, in Zoe and in Anna. A canonical folder takes one duplicate,
    // and Anna is the smaller name. Maria shares a.jpg (3 bytes) and would bring b.jpg along. That
    // makes 2 deleted, 1 moved, 2 folders removed and 7 + 3 = 10 bytes. The bare number yields no
    // chat identifier for its pair, while a folder named with a full identifier does.
    const DedupeSummary expected{
        true, {{lid, "Anna", lid, 1, 0, 7}, {"4915100000000", "Maria", std::nullopt, 1, 1, 3}},
        0,    2,
        1,    2,
        10,   false};
    EXPECT_EQ(ExportDeduper::run(tree.root, false), expected);
    // A chat list whose entries all lack "folder" lists no chats.
    writeArchiveData(tree.content, {{"x@s.whatsapp.net", std::nullopt, "chat-x.js"}});
    EXPECT_EQ(ExportDeduper::run(tree.root, false), expected);
}

TEST(ExportDeduper, DryRunChangesNothingAndSortsByDuplicateFolder) {
    ExportTree tree({{"beta/a.jpg", sized(1)},
                     {"4915100000001/a.jpg", sized(1)},
                     {"Alpha/b.jpg", sized(2)},
                     {"4915100000002/b.jpg", sized(2)},
                     {"gamma/c.jpg", sized(3)},
                     {"4915100000003/c.jpg", sized(3)},
                     {".corvale-manifest.json", R"({"folders":{"x@s.whatsapp.net":"beta","1@s.whatsapp.net":)"
                                                R"("4915100000001","2@s.whatsapp.net":"4915100000002",)"
                                                R"("3@s.whatsapp.net":"4915100000003"},"version":1})"}});
    // The chats are listed as beta, Alpha, gamma, and the canonical folders sort in that same
    // order. The expected Alpha, beta, gamma can therefore come only from sorting by the
    // duplicate's name.
    writeArchiveData(tree.content, {{"b@s.whatsapp.net", "beta", "chat-b.js", {"beta/a.jpg"}},
                                    {"a@s.whatsapp.net", "Alpha", "chat-a.js", {"Alpha/b.jpg"}},
                                    {"g@s.whatsapp.net", "gamma", "chat-g.js", {"gamma/c.jpg"}}});
    const auto before = snapshotTree(tree.root);
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    EXPECT_EQ(snapshotTree(tree.root), before);
    EXPECT_TRUE(summary.dryRun);
    // In a dry run the counts tell what an applied run would do: the snapshot above has just shown
    // that nothing was removed.
    EXPECT_EQ(summary.removedFolderCount, 3);
    EXPECT_EQ(summary.mergedFolderCount(), 3);
    ASSERT_EQ(summary.pairs.size(), 3u);
    EXPECT_EQ(summary.pairs[0].duplicateFolder, "Alpha");
    EXPECT_EQ(summary.pairs[1].duplicateFolder, "beta");
    EXPECT_EQ(summary.pairs[2].duplicateFolder, "gamma");
}

TEST(ExportDeduper, ApplyingMergesFilesRewritesTheArchiveAndSavesTheManifest) {
    const std::string canonical = "Anna Lima";
    // What happens to the files of "anna": A.JPG equals a.jpg by name key and size and is deleted.
    // b.jpg moves as it is. c.jpg has 120 bytes against 90 and becomes c-2.jpg. For d.jpg both
    // d.jpg and d-2.jpg are taken by other files, so it becomes d-3.jpg. Its transcripts take the
    // place of the older ones, and .DS_Store goes away with the folder. "Annabel" is there to
    // catch a path match that does not stop at the slash.
    ExportTree tree(
        {{canonical + "/a.jpg", sized(100)},
         {canonical + "/c.jpg", sized(90)},
         {canonical + "/d.jpg", sized(5)},
         {canonical + "/d-2.jpg", sized(6)},
         {canonical + "/_transcript.html", "old transcript"},
         {"anna/A.JPG", sized(100)},
         {"anna/b.jpg", sized(10)},
         {"anna/c.jpg", sized(120)},
         {"anna/d.jpg", sized(7)},
         {"anna/_transcript.html", "new transcript"},
         {"anna/_transcript.txt", "new text"},
         {"anna/.DS_Store", "finder"},
         {"Annabel/e.jpg", sized(1)},
         {".corvale-manifest.json", R"({"folders":{"alias@lid":"anna","other@s.whatsapp.net":"Annabel",)"
                                    R"("old@s.whatsapp.net":"Anna Lima"},"version":1})"}});
    // The duplicate shares a.jpg (as A.JPG) with "Anna Lima", which no archived chat uses.
    writeArchiveData(
        tree.content,
        {{annaJID, "anna", "chat-1.js", {"anna/A.JPG", "anna/b.jpg", "anna/c.jpg", "anna", "Annabel/e.jpg"}},
         {"other@s.whatsapp.net", "Annabel", "chat-2.js", {"Annabel/e.jpg", "anna/d.jpg"}},
         {"third@s.whatsapp.net", "Annabel", "chat-3.js", {"Annabel/e.jpg"}}});
    const fs::path data = archiveDataFolder(tree.content);
    // chat-3.js has no link into the merged folder, so its bytes must stay exactly as they are.
    // Its text is kept here because the pass rewrites data files in place.
    const std::string untouchedPayload = readFile(data / "chat-3.js");

    const DedupeSummary summary = ExportDeduper::run(tree.root, true);

    EXPECT_EQ(summary,
              (DedupeSummary{false, {{canonical, "anna", annaJID, 1, 3, 100}}, 0, 1, 5, 1, 100, true}));
    EXPECT_FALSE(fs::exists(tree.content / "anna"));
    EXPECT_EQ(sortedNames(tree.content / canonical),
              (std::vector<std::string>{"_transcript.html", "_transcript.txt", "a.jpg", "b.jpg", "c-2.jpg",
                                        "c.jpg", "d-2.jpg", "d-3.jpg", "d.jpg"}));
    // The transcript comes from the duplicate, which is the folder the archive uses now, and
    // replaces the older one instead of getting a "-2" name beside it.
    EXPECT_EQ(readFile(tree.content / canonical / "_transcript.html"), "new transcript");
    EXPECT_EQ(fs::file_size(tree.content / canonical / "c-2.jpg"), 120u);
    EXPECT_EQ(fs::file_size(tree.content / canonical / "d-3.jpg"), 7u);

    // "chats.js": two lines, "ARCHIVE" first, the chat moved to the canonical folder.
    const std::string chatList = readFile(data / "chats.js");
    // rfind with position 0 can match at the very start only, so this checks the prefix without
    // searching the rest of the text.
    EXPECT_EQ(chatList.rfind("window.ARCHIVE = ", 0), 0u);
    EXPECT_EQ(std::count(chatList.begin(), chatList.end(), '\n'), 2);
    EXPECT_NE(chatList.find("\nwindow.CHATS = "), std::string::npos);
    const auto chats = readAssignment(data / "chats.js", "CHATS");
    EXPECT_EQ(chats[0]["folder"], canonical);
    EXPECT_EQ(chats[0]["name"], "Chat " + annaJID);
    EXPECT_EQ(chats[1]["folder"], "Annabel");
    EXPECT_EQ(readAssignment(data / "chats.js", "ARCHIVE")["title"], "Chats");

    // Every link into the merged folder follows its file, also from a chat that lived elsewhere.
    EXPECT_EQ(payloadMediaPaths(data / "chat-1.js"),
              (std::vector<std::string>{canonical + "/a.jpg", canonical + "/b.jpg", canonical + "/c-2.jpg",
                                        canonical, "Annabel/e.jpg"}));
    // This chat lives in Annabel yet links a file of the merged folder. Links are therefore
    // rewritten by where they point and not by whose chat they belong to, and d.jpg has to follow
    // its new name d-3.jpg.
    EXPECT_EQ(payloadMediaPaths(data / "chat-2.js"),
              (std::vector<std::string>{"Annabel/e.jpg", canonical + "/d-3.jpg"}));
    EXPECT_EQ(readFile(data / "chat-3.js"), untouchedPayload);
    EXPECT_EQ(readAssignment(data / "chat-1.js", "__CHAT_PAYLOAD")["messages"][0]["text"], "hello");

    // The manifest names the canonical folder for the chat, its alias and the archive's chats.
    EXPECT_EQ(FolderManifest::loadFile(tree.content / ".corvale-manifest.json"),
              (FolderManifest::Folders{{"alias@lid", canonical},
                                       {annaJID, canonical},
                                       {"old@s.whatsapp.net", canonical},
                                       {"other@s.whatsapp.net", "Annabel"},
                                       {"third@s.whatsapp.net", "Annabel"}}));
    // The viewer keeps its own copy of the manifest, and the two must be the same byte for byte.
    EXPECT_EQ(readFile(tree.content / "_viewer" / "folders.json"),
              readFile(tree.content / ".corvale-manifest.json"));
}

TEST(ExportDeduper, ApplyingPassTwoPairsSavesIdentifierFolders) {
    const std::string lid = "123456789012345@lid";
    ExportTree tree({{lid + "/x.jpg", sized(7)}, {"Anna/x.jpg", sized(7)}, {"Anna/y.jpg", sized(8)}},
                    {"Anna"});
    // A chat list without folders lists no chats, yet its links into the merged folder are followed.
    writeArchiveData(tree.content,
                     {{"x@s.whatsapp.net", std::nullopt, "chat-x.js", {"Anna/y.jpg", "Anna/x.jpg"}}});
    const fs::path data = archiveDataFolder(tree.content);
    const std::string chatList = readFile(data / "chats.js");
    const DedupeSummary summary = ExportDeduper::run(tree.root, true);
    // The pair's chat identifier is the lid folder's own name. x.jpg is deleted as a copy, y.jpg
    // moves, and 7 bytes are freed. The last flag is false because no entry of the chat list has a
    // folder that could change, which the unchanged chats.js below confirms.
    EXPECT_EQ(summary, (DedupeSummary{false, {{lid, "Anna", lid, 1, 1, 7}}, 0, 1, 1, 1, 7, false}));
    EXPECT_EQ(sortedNames(tree.content / lid), (std::vector<std::string>{"x.jpg", "y.jpg"}));
    EXPECT_EQ(readFile(data / "chats.js"), chatList);
    EXPECT_EQ(payloadMediaPaths(data / "chat-x.js"),
              (std::vector<std::string>{lid + "/y.jpg", lid + "/x.jpg"}));
    // The folder named after an identifier is now recorded under that identifier, and the
    // identifier that pointed to Anna points to the folder her files went to.
    EXPECT_EQ(FolderManifest::loadFile(tree.content / ".corvale-manifest.json"),
              (FolderManifest::Folders{{lid, lid}, {recordedJID("Anna"), lid}}));
}

TEST(ExportDeduper, ApplyingWithoutPairsStillSavesTheArchivesFolders) {
    ExportTree tree({{"Anna/a.jpg", sized(1)}, {"Bob/b.jpg", sized(2)}});
    // Bob's entry has an empty identifier. An empty key could not be told from that of any other
    // chat without one, so the saved manifest holds Anna's folder alone.
    writeArchiveData(tree.content,
                     {{annaJID, "Anna", "chat-1.js", {"Anna/a.jpg"}}, {"", "Bob", "chat-2.js"}});
    const std::string chatList = readFile(archiveDataFolder(tree.content) / "chats.js");
    // With no pairs the counts stay zero and the chat list is not rewritten, but applying still
    // writes a manifest where there was none.
    EXPECT_EQ(ExportDeduper::run(tree.root, true), (DedupeSummary{false, {}, 0, 0, 0, 0, 0, false}));
    EXPECT_EQ(readFile(archiveDataFolder(tree.content) / "chats.js"), chatList);
    EXPECT_EQ(FolderManifest::loadFile(tree.content / ".corvale-manifest.json"),
              (FolderManifest::Folders{{annaJID, "Anna"}}));
}

TEST(ExportDeduper, AFailureAfterMergingLeavesTheManifestUnsaved) {
    ExportTree tree({{"4915100000000/a.jpg", sized(1)}, {"Anna/a.jpg", sized(1)}, {"Anna/b.jpg", sized(2)}},
                    {"4915100000000"});
    // Without the ARCHIVE part the chat list cannot be rewritten. That step comes after the files
    // have been moved, so the failure hits a destination that is already merged.
    writeArchiveData(tree.content, {{annaJID, "Anna", "chat-1.js", {"Anna/b.jpg"}}}, /*withArchive=*/false);
    const std::string manifest = readFile(tree.content / ".corvale-manifest.json");
    EXPECT_THROW(ExportDeduper::run(tree.root, true), CorvaleError);
    // The manifest is written last. As long as it still holds the earlier folders, it does not
    // claim a merge whose archive links were never updated.
    EXPECT_EQ(readFile(tree.content / ".corvale-manifest.json"), manifest);
    EXPECT_EQ(readFile(tree.content / "_viewer" / "folders.json"), manifest);
    // What was merged stays merged, and nothing was lost.
    EXPECT_EQ(sortedNames(tree.content / "4915100000000"), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(fs::exists(tree.content / "Anna"));
}

TEST(ExportDeduper, AFailedMoveLosesNothingAndLeavesTheManifestUnsaved) {
    // The canonical folder holds a file of that name with another size, and its "-2" variant is longer
    // than a name may be, so that move fails after the others may have been done.
    const std::string longName = std::string(251, 'n') + ".jpg";
    // The long name has 251 + 4 = 255 bytes, the most that common file systems accept. It exists
    // on both sides with different sizes, so the move has to try the "-2" variant, which needs 257
    // bytes and fails.
    std::map<std::string, std::string> entries = {{"4915100000000/a.jpg", sized(1)},
                                                  {"4915100000000/" + longName, sized(2)},
                                                  {"Anna/a.jpg", sized(1)},
                                                  {"Anna/" + longName, sized(3)}};
    // Twenty files that can be moved, each with a size of its own from 10 to 29, so that a lost or
    // swapped one shows up below wherever the failure strikes.
    for (int i = 0; i < 20; ++i)
        entries["Anna/moved-" + std::to_string(i) + ".jpg"] = sized(10 + i);
    ExportTree tree(entries, {"4915100000000", "Anna"});
    const std::string manifest = readFile(tree.content / ".corvale-manifest.json");
    EXPECT_THROW(ExportDeduper::run(tree.root, true), std::system_error);
    EXPECT_EQ(readFile(tree.content / ".corvale-manifest.json"), manifest);

    // Gathers the duplicate's files from both folders, since how many were moved before the
    // failure is left open. a.jpg is left out because the canonical folder has a copy, and so is
    // that folder's own file with the long name. The 20 movable files and the long one make 21.
    std::map<std::string, std::uintmax_t> sizes; // every file of the duplicate, wherever it is now
    for (const char* folder : {"4915100000000", "Anna"})
        for (const std::string& name : sortedNames(tree.content / folder))
            if (name != "a.jpg" && !(folder == std::string("4915100000000") && name == longName))
                sizes[name] = fs::file_size(tree.content / folder / name);
    ASSERT_EQ(sizes.size(), 21u);
    EXPECT_EQ(sizes[longName], 3u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sizes["moved-" + std::to_string(i) + ".jpg"], 10u + i);
    EXPECT_TRUE(fs::exists(tree.content / "Anna" / longName));
    EXPECT_EQ(fs::file_size(tree.content / "4915100000000" / longName), 2u);
}

TEST(ExportDeduper, KeepsWhatIsNotAnIdenticalFile) {
    const std::string temporary = FileSystem::makeTemporaryName();
    ExportTree tree({{"4915100000000/a.jpg", sized(1)},
                     {"4915100000000/sub/inner.txt", "canonical"},
                     {"Anna/a.jpg", sized(1)},
                     {"Anna/sub/inner.txt", "duplicate"},
                     {"Anna/" + temporary, "being written"}},
                    {"4915100000000", "Anna"});
    // a.jpg is the one deleted copy. "sub" exists on both sides, and folders are not compared as
    // copies, so the duplicate's moves as a whole to "sub-2" and counts as one entry.
    const DedupeSummary summary = ExportDeduper::run(tree.root, true);
    EXPECT_EQ(summary.deletedDuplicateCount, 1);
    EXPECT_EQ(summary.movedUniqueCount, 1);
    // The folder still holds the export's file being written: it stays, and is not counted.
    EXPECT_EQ(summary.removedFolderCount, 0);
    // The temporary file is neither moved nor deleted, because another run may still be writing
    // it. As long as it is there, its folder cannot go.
    EXPECT_EQ(sortedNames(tree.content / "Anna"), std::vector<std::string>{temporary});
    EXPECT_EQ(readFile(tree.content / "4915100000000" / "sub" / "inner.txt"), "canonical");
    EXPECT_EQ(readFile(tree.content / "4915100000000" / "sub-2" / "inner.txt"), "duplicate");
}

// ---------------------------------------------------------------------------------------------------
// Destinations that hold more than the export wrote

const std::string groupJID = "120363000000000001@g.us";
const std::string brunoJID = "4915199999999@s.whatsapp.net";

/// `size` bytes made of `tag`: two files are copies of each other exactly when tag and size agree.
std::string content(const std::string& tag, std::size_t size) {
    // Repeats the tag with a semicolon and cuts the text at the size: content("a", 5) gives
    // "a;a;a". A size of 0 gives an empty text.
    std::string bytes;
    while (bytes.size() < size)
        bytes += tag + ";";
    bytes.resize(size);
    return bytes;
}

/// One folder of a fixture: its files in order and, with a title, the transcripts an export writes for
/// them, one attachment per file.
struct FixtureFolder {
    // Leaving out the title gives a folder as a user would make it, with files but no transcripts.
    // writeFolders and linkTargets both treat it that way.
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string title = {};
};

void writeFolders(const fs::path& contentRoot, const std::vector<FixtureFolder>& folders) {
    for (const FixtureFolder& folder : folders) {
        // Created explicitly so that a folder without files exists too.
        fs::create_directories(contentRoot / folder.name);
        std::vector<TranscriptWriter::Line> lines;
        for (const auto& [name, bytes] : folder.files) {
            writeFile(contentRoot / folder.name / name, bytes);
            lines.push_back({std::nullopt, folder.title, std::nullopt, name, MediaKind::photos});
        }
        // The transcripts are rendered with the export's own writer, so the pass has to rewrite
        // real pages and not an imitation of them.
        if (folder.title.empty())
            continue;
        writeFile(
            contentRoot / folder.name / "_transcript.html",
            TranscriptWriter::renderHTML(folder.title, lines, TranscriptStyle::english(), "UTC", "en_US"));
        writeFile(contentRoot / folder.name / "_transcript.txt",
                  TranscriptWriter::renderText(folder.title, lines, "UTC", "en_US"));
    }
}

// Files of the chats: photos "a" and "b" that an older export wrote too, a photo whose name the older
// export gave another photo, and one of the newer export alone.
const std::string photoA = "2024-05-01_120000_Party pic.jpg";
const std::string photoB = "2024-05-01_120100_IMG_0002.jpg";
const std::string photoC = "2024-05-02_090000_IMG_0003.jpg";
// The space and the ampersand have to be escaped in the page's links, so a pass that compares or
// rewrites links without decoding them would miss this file.
const std::string photoD = "2024-05-03_180000_Cake & candles.jpg";

// Against olderAnnaFiles, photos A and B are copies, photo C has the same name but other bytes (43
// against 42), and D is new. Merging this folder into the older one thus deletes two files, gives
// C a new name and moves D as it is.
std::vector<std::pair<std::string, std::string>> annaFiles() {
    return {{photoA, content("a", 40)},
            {photoB, content("b", 41)},
            {photoC, content("c new", 43)},
            {photoD, content("d", 44)}};
}

std::vector<std::pair<std::string, std::string>> olderAnnaFiles() {
    return {{photoA, content("a", 40)}, {photoB, content("b", 41)}, {photoC, content("c old", 42)}};
}

// Links are built from the newer folder's files, one for each, in the order the transcripts list
// them.
std::vector<std::string> linksInto(const std::string& folder) {
    std::vector<std::string> links;
    for (const auto& [name, bytes] : annaFiles())
        links.push_back(folder + "/" + name);
    return links;
}

/// A destination to run the pass on: what to write into a fresh folder (answering the destination), the
/// pairs (canonical, duplicate) the pass finds in it, and the user's folders in it, which must come out
/// byte for byte as they went in. Without pairs, nothing at all may change.
struct DestinationCase {
    // Printed with each failure, since one test body runs through the whole table.
    const char* label;
    std::function<fs::path(const fs::path& dir)> write;
    // Compared as a whole with what foldersOf returns, so the order must be the one the summary
    // uses.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Paths start at the temporary folder and not at the destination, for example
    // "export/Wedding", because they are looked up in a snapshot of that whole folder.
    std::vector<std::string> userFolders;
};

/// Anna's folder and an older one named after her identifier, and Bruno's folder "anna", which shares no
/// file with either.
void writeTwoSpellings(const fs::path& messages) {
    // The caller passes the content root, and the export root is the folder above it. "Anna" and
    // "anna" have to be two folders, so this fixture needs a file system that tells letter case
    // apart.
    writeFile(messages.parent_path() / "index.html", "<html>");
    writeFolders(messages, {{"Anna", annaFiles(), "Anna"},
                            {annaJID, olderAnnaFiles(), "Anna (2019)"},
                            {"anna", {{"w1.jpg", content("w1", 50)}}, "Bruno"}});
    writeArchiveData(messages, {{annaJID, "Anna", "chat-a.js", linksInto("Anna")},
                                {brunoJID, "anna", "chat-b.js", {"anna/w1.jpg"}}});
    FolderManifest::save(messages, {{annaJID, "Anna"}, {brunoJID, "anna"}});
}

/// A chat's folder, an older folder named after its identifier, and a symbolic link to the older folder
/// whose name has the chat folder's name key.
DestinationCase spelledTwice(const char* label, std::string folder, std::string link) {
    // The lambda captures both names by value, because it runs long after this function has
    // returned and its parameters are gone.
    return {label,
            [folder, link](const fs::path& dir) {
                const fs::path messages = dir / "export" / "messages";
                writeFile(dir / "export" / "index.html", "<html>");
                writeFolders(messages, {{folder, annaFiles(), "Jos\xC3\xA9"},
                                        {annaJID, olderAnnaFiles(), "Jos\xC3\xA9 (2019)"}});
                // The link's target is relative and resolves inside "messages". The link is listed
                // among the user's folders, so the pass may neither follow it in place of the
                // chat's folder nor remove it.
                fs::create_directory_symlink(annaJID, messages / link);
                writeArchiveData(messages, {{annaJID, folder, "chat-a.js", linksInto(folder)}});
                FolderManifest::save(messages, {{annaJID, folder}});
                return dir / "export";
            },
            {{annaJID, folder}},
            {"export/messages/" + link}};
}

const std::vector<DestinationCase>& destinationCases() {
    // Built once and shared by two tests. That works because a case holds a recipe and no files:
    // each call of write fills a new folder.
    static const std::vector<DestinationCase> cases = {
        {"flat layout without an archive: a user's folder holding copies of a chat's photos",
         [](const fs::path& dir) {
             // Wedding holds copies of both of Bruno's photos and would be a full match by
             // content. It is neither recorded in the manifest nor named after an identifier,
             // which is what marks it as the user's.
             const fs::path root = dir / "export";
             writeFolders(
                 root, {{annaJID, olderAnnaFiles(), "Anna (2019)"},
                        {"Anna", annaFiles(), "Anna"},
                        {brunoJID, {{"w1.jpg", content("w1", 50)}, {"w2.jpg", content("w2", 51)}}, "Bruno"},
                        {"Wedding",
                         {{"w1.jpg", content("w1", 50)},
                          {"w2.jpg", content("w2", 51)},
                          {"notes.txt", "bring the rings"},
                          {"seating plan.txt", "table 1"}}}});
             FolderManifest::save(root, {{annaJID, "Anna"}});
             return root;
         },
         {{annaJID, "Anna"}},
         {"export/Wedding"}},
        {"messages with an archive: the user's folders holding copies of chats' photos",
         [](const fs::path& dir) {
             // "Best of" shares g1 with the group and "My Photos" shares photo A with Anna, one
             // copy each. The archive lists neither folder and the manifest records neither, so a
             // shared file alone must not turn them into partners.
             const fs::path messages = dir / "export" / "messages";
             writeFile(dir / "export" / "index.html", "<html>");
             writeFolders(messages, {{"Group 0",
                                      {{"g1.jpg", content("g1", 60)},
                                       {"g2.jpg", content("g2", 61)},
                                       {"g3.jpg", content("g3", 62)}},
                                      "Group 0"},
                                     {"Best of", {{"g1.jpg", content("g1", 60)}}},
                                     {"Anna", annaFiles(), "Anna"},
                                     {annaJID, olderAnnaFiles(), "Anna (2019)"},
                                     {"My Photos", {{photoA, content("a", 40)}}}});
             writeArchiveData(
                 messages,
                 {{groupJID, "Group 0", "chat-g.js", {"Group 0/g1.jpg", "Group 0/g2.jpg", "Group 0/g3.jpg"}},
                  {annaJID, "Anna", "chat-a.js", linksInto("Anna")}});
             FolderManifest::save(messages, {{groupJID, "Group 0"}, {annaJID, "Anna"}});
             return dir / "export";
         },
         {{annaJID, "Anna"}},
         {"export/messages/Best of", "export/messages/My Photos"}},
        {"a second chat holding a copy of a photo in the folder the first chat is merged into",
         [](const fs::path& dir) {
             // Bruno's copy of photo C has the same bytes as the one in the older Anna folder, so
             // he shares one file with it where Anna shares two. The folder goes to Anna. Once
             // merged it is her chat's folder, so Bruno must not be paired with it on a second
             // pass either.
             const fs::path messages = dir / "export" / "messages";
             writeFile(dir / "export" / "index.html", "<html>");
             writeFolders(
                 messages,
                 {{"Anna", annaFiles(), "Anna"},
                  {annaJID, olderAnnaFiles(), "Anna (2019)"},
                  {"Bruno", {{photoC, content("c old", 42)}, {"w1.jpg", content("w1", 50)}}, "Bruno"}});
             writeArchiveData(messages,
                              {{annaJID, "Anna", "chat-a.js", linksInto("Anna")},
                               {brunoJID, "Bruno", "chat-b.js", {"Bruno/" + photoC, "Bruno/w1.jpg"}}});
             FolderManifest::save(messages, {{annaJID, "Anna"}, {brunoJID, "Bruno"}});
             return dir / "export";
         },
         {{annaJID, "Anna"}},
         {}},
        {"two names in one folder that differ only in letter case (a case-sensitive volume)",
         [](const fs::path& dir) {
             // Both names have the same name key but hold 10 and 11 bytes. The first is a copy of
             // the older folder's file and may be deleted, whereas the second must be kept under a
             // free name. Treating them as one entry would lose it.
             const fs::path messages = dir / "export" / "messages";
             writeFile(dir / "export" / "index.html", "<html>");
             writeFolders(
                 messages,
                 {{"Anna", {{"IMG_1.jpg", content("one", 10)}, {"img_1.JPG", content("two", 11)}}, "Anna"},
                  {annaJID, {{"IMG_1.jpg", content("one", 10)}}, "Anna (2019)"}});
             writeArchiveData(messages,
                              {{annaJID, "Anna", "chat-a.js", {"Anna/IMG_1.jpg", "Anna/img_1.JPG"}}});
             FolderManifest::save(messages, {{annaJID, "Anna"}});
             return dir / "export";
         },
         {{annaJID, "Anna"}},
         {}},
        // One of the two comes first in any listing: the link must never stand in for the folder.
        spelledTwice("the chat's folder spelled precomposed, a link to the older folder decomposed",
                     "Jos\xC3\xA9", "Jose\xCC\x81"),
        spelledTwice("the chat's folder spelled decomposed, a link to the older folder precomposed",
                     "Jose\xCC\x81", "Jos\xC3\xA9"),
        {"two chats' folders whose names differ only in letter case (a case-sensitive volume)",
         [](const fs::path& dir) {
             writeTwoSpellings(dir / "export" / "messages");
             return dir / "export";
         },
         {{annaJID, "Anna"}},
         {"export/messages/anna"}},
        {"symbolic links to a chat folder, one named after a chat identifier and one recorded",
         [](const fs::path& dir) {
             // Seen through the link, the folder named after the identifier holds all of Anna's
             // files. Taking it for an older copy would delete them from the one place where they
             // exist. The recorded link shows that an entry in the manifest does not make a link
             // acceptable.
             const fs::path messages = dir / "export" / "messages";
             writeFolders(messages, {{"Anna", annaFiles(), "Anna"}});
             fs::create_directory_symlink("Anna", messages / annaJID);
             fs::create_directory_symlink("Anna", messages / "Anna (old)");
             writeArchiveData(messages, {{annaJID, "Anna", "chat-a.js", linksInto("Anna")}});
             FolderManifest::save(messages, {{annaJID, "Anna"}, {"old@s.whatsapp.net", "Anna (old)"}});
             return dir / "export";
         },
         {},
         {}},
        {"a folder named after a chat identifier that is not one safe path component",
         [](const fs::path& dir) {
             // The backslash is an ordinary character in a Linux file name but a separator
             // elsewhere. The name ends in a real identifier and the files match, yet the folder
             // must not be taken for one named after a chat.
             const fs::path messages = dir / "export" / "messages";
             writeFolders(messages, {{"Anna", annaFiles(), "Anna"},
                                     {"old\\" + annaJID, olderAnnaFiles(), "Anna (2019)"}});
             writeArchiveData(messages, {{annaJID, "Anna", "chat-a.js", linksInto("Anna")}});
             FolderManifest::save(messages, {{annaJID, "Anna"}});
             return dir / "export";
         },
         {},
         {}},
    };
    return cases;
}

// A dead link becomes the text "<nothing>" and not an exception, so it can be compared like any
// other target. symlink_status does not follow a link at the end of the path, so a symbolic link
// also counts as nothing. The error code keeps a path that cannot be read from throwing.
std::string bytesAt(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return "<nothing>";
    return readFile(path);
}

// Undoes the two layers in reverse: HTML escaping was applied last, so it goes first, then the
// percent codes. "Cake%20&amp;%20candles.jpg" becomes "Cake & candles.jpg". The search continues
// one character after each replacement, so the & just written is not read as the start of another
// entity.
std::string decodedLinkTarget(std::string target) {
    for (std::size_t at = target.find("&amp;"); at != std::string::npos; at = target.find("&amp;", at + 1))
        target.replace(at, 5, "&");
    std::string name;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // A percent sign is decoded only when two more characters follow. With "%20" at the very
        // end, i + 2 is the last index and still passes. A sign too close to the end is copied as
        // it is, while two characters that are not hexadecimal make stoi throw and fail the test.
        if (target[i] == '%' && i + 2 < target.size()) {
            name += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += target[i];
        }
    }
    return name;
}

/// What every link of an export leads to, as the bytes of the file at its end: each archive data file's
/// media links, and each transcript's attachments (found by the transcript's title, wherever it is).
struct LinkTargets {
    // The archive's links are keyed by data file name and the transcripts' by title, because a
    // merge changes neither, whereas it does change the folder. That is what makes the state
    // before and after comparable.
    std::map<std::string, std::vector<std::string>> archive;
    std::map<std::string, std::vector<std::string>> transcripts;
    /// Folder name to the title of its transcripts.
    std::map<std::string, std::string> titles;
};

LinkTargets linkTargets(const fs::path& contentRoot) {
    LinkTargets targets;
    const fs::path data = archiveDataFolder(contentRoot);
    // The flat destination has no archive, and its archive map simply stays empty.
    if (fs::exists(data / "chats.js"))
        for (const auto& chat : readAssignment(data / "chats.js", "CHATS"))
            if (chat.contains("file"))
                for (const std::string& path : payloadMediaPaths(data / chat["file"].get<std::string>()))
                    targets.archive[chat["file"].get<std::string>()].push_back(bytesAt(contentRoot / path));
    for (const fs::path& folder : FileSystem::listFolder(contentRoot)) {
        const fs::path html = folder / "_transcript.html", text = folder / "_transcript.txt";
        // Through a link to a folder the same transcripts would count twice.
        if (!fs::is_directory(fs::symlink_status(folder)) || !fs::is_regular_file(fs::symlink_status(html)))
            continue;
        const std::string page = readFile(html);
        // 7 is the length of "<title>". The title is kept as the page escapes it, which is enough
        // for a key that is compared only with other titles read the same way.
        const std::size_t titleStart = page.find("<title>") + 7;
        const std::string title = page.substr(titleStart, page.find("</title>") - titleStart);
        targets.titles[folder.filename().string()] = title;
        // The entry is created even if the page has no links, so expectLinksKept can tell from its
        // presence that the transcript still exists.
        auto& links = targets.transcripts[title + " (page)"];
        // The space before the name keeps longer attributes that merely end in src or href from
        // matching. A file that is both shown and linked is counted for each, in the same order
        // before and after.
        for (const char* attribute : {" src=\"", " href=\""})
            for (std::size_t at = page.find(attribute); at != std::string::npos;
                 at = page.find(attribute, at + 1)) {
                const std::size_t start = at + std::string(attribute).size();
                links.push_back(
                    bytesAt(folder / decodedLinkTarget(page.substr(start, page.find('"', start) - start))));
            }
        auto& named = targets.transcripts[title + " (text)"];
        const std::string lines = readFile(text);
        // An attachment stands in brackets at the end of a line. The search finds the closing
        // bracket with its line break and then looks back for the nearest opening one.
        for (std::size_t end = lines.find("]\n"); end != std::string::npos;
             end = lines.find("]\n", end + 1)) {
            const std::size_t open = lines.rfind('[', end);
            // "[undated]" has nine characters and stands where a date would, so it names no file
            // and is passed over.
            if (lines.compare(open, 9, "[undated]") != 0)
                named.push_back(bytesAt(folder / lines.substr(open + 1, end - open - 1)));
        }
    }
    return targets;
}

/// Every link leads to the file it led to before; the archive lost no link, and no merged chat its
/// transcripts.
void expectLinksKept(const LinkTargets& before, const LinkTargets& after, const DestinationCase& c,
                     const std::string& when) {
    // The transcripts are walked from the state after the pass, because the canonical folder's
    // older ones, such as "Anna (2019)", are replaced and may vanish. A title that remains must
    // have existed before and lead to the same bytes. The duplicate's title must remain, wherever
    // its transcripts are now.
    EXPECT_EQ(after.archive, before.archive) << c.label << when;
    for (const auto& [title, links] : after.transcripts) {
        ASSERT_TRUE(before.transcripts.count(title)) << c.label << when << ": " << title;
        EXPECT_EQ(links, before.transcripts.at(title)) << c.label << when << ": " << title;
    }
    for (const auto& [canonical, duplicate] : c.pairs)
        EXPECT_TRUE(after.transcripts.count(before.titles.at(duplicate) + " (page)"))
            << c.label << when << ": the transcripts of " << duplicate;
}

// Reduces the summary to what a DestinationCase states, leaving file counts and sizes to the tests
// that pin them.
std::vector<std::pair<std::string, std::string>> foldersOf(const DedupeSummary& summary) {
    std::vector<std::pair<std::string, std::string>> folders;
    for (const DedupePair& pair : summary.pairs)
        folders.emplace_back(pair.canonicalFolder, pair.duplicateFolder);
    return folders;
}

/// The entries of a snapshot at and below one folder.
std::map<std::string, std::string> subtree(const std::map<std::string, std::string>& tree,
                                           const std::string& folder) {
    // The slash in the prefix keeps neighbours out: "export/messages/anna" does not take in
    // "export/messages/annabel".
    std::map<std::string, std::string> entries;
    for (const auto& [path, bytes] : tree)
        if (path == folder || path.rfind(folder + "/", 0) == 0)
            entries.emplace(path, bytes);
    return entries;
}

// Works on its own copy, so the caller's snapshot stays complete. A killed pass can leave
// half-written files under temporary names, and these are no part of the merged result.
std::map<std::string, std::string> withoutTemporaryFiles(std::map<std::string, std::string> tree) {
    std::erase_if(tree, [](const auto& entry) {
        return FileSystem::isTemporaryName(fs::path(entry.first).filename().string());
    });
    return tree;
}

TEST(ExportDeduper, TouchesOnlyTheFoldersTheExportWrote) {
    for (const DestinationCase& c : destinationCases()) {
        TempDir dir;
        const fs::path destination = c.write(dir.path());
        // Resolved before the pass runs and used again afterwards, so both sets of link targets
        // are read from the same folder.
        const fs::path contentRoot = ExportLayout::resolveContentRoot(destination);
        const auto before = snapshotTree(dir.path());
        const LinkTargets linksBefore = linkTargets(contentRoot);
        // Checks the fixture itself. A link that was dead from the start would be "<nothing>"
        // before and after, and the comparison below would pass without showing anything.
        for (const auto& [file, targets] : linksBefore.archive)
            for (const std::string& target : targets)
                ASSERT_NE(target, "<nothing>") << c.label << ": the fixture's " << file;
        for (const auto& [title, targets] : linksBefore.transcripts)
            for (const std::string& target : targets)
                ASSERT_NE(target, "<nothing>") << c.label << ": the fixture's " << title;

        const DedupeSummary dryRun = ExportDeduper::run(destination, false);
        EXPECT_EQ(foldersOf(dryRun), c.pairs) << c.label;
        EXPECT_EQ(snapshotTree(dir.path()), before) << c.label << ", dry run";

        const DedupeSummary applied = ExportDeduper::run(destination, true);
        EXPECT_EQ(foldersOf(applied), c.pairs) << c.label;
        const auto after = snapshotTree(dir.path());
        // A case without pairs allows no change at all, and that includes the manifest, which an
        // applied pass writes even then. It has to come out with the bytes the fixture saved.
        if (c.pairs.empty()) {
            EXPECT_EQ(after, before) << c.label << ", applied";
        }
        for (const std::string& folder : c.userFolders)
            EXPECT_EQ(subtree(after, folder), subtree(before, folder)) << c.label << ": " << folder;
        expectLinksKept(linksBefore, linkTargets(contentRoot), c, ", applied");

        // A finished merge has to be stable: the second pass must find no new pair in what the
        // first one left, and must rewrite its files to the same bytes.
        const DedupeSummary second = ExportDeduper::run(destination, true);
        EXPECT_TRUE(second.pairs.empty()) << c.label;
        EXPECT_EQ(snapshotTree(dir.path()), after) << c.label << ", second pass";
    }
}

TEST(ExportDeduper, APassKilledAtAnyStepIsFinishedByTheNextOne) {
    for (const DestinationCase& c : destinationCases()) {
        TempDir reference;
        const fs::path referenceDestination = c.write(reference.path());
        ExportDeduper::run(referenceDestination, true);
        // The result of a pass that was not interrupted. Each interrupted pass, once finished, has
        // to arrive at the same tree.
        const auto merged = snapshotTree(reference.path());

        int change = 1;
        // Each round kills the child one change later, starting from a new destination because the
        // previous one is already altered. The loop ends when the child finishes before it reaches
        // the given change, so each step of the pass has been an interruption point once. The
        // check after the loop makes sure that there were enough such steps.
        for (;; ++change) {
            TempDir dir;
            const fs::path destination = c.write(dir.path());
            const fs::path contentRoot = ExportLayout::resolveContentRoot(destination);
            const LinkTargets linksBefore = linkTargets(contentRoot);
            const KilledChild outcome =
                runKilledAtChange(change, [&] { ExportDeduper::run(destination, true); });
            if (outcome == KilledChild::untraceable)
                GTEST_SKIP() << "this system lets no process trace its child";
            ASSERT_NE(outcome, KilledChild::failed) << c.label << ", change " << change;
            // The parent plays the user who starts the pass again. It sees nothing but what the
            // killed child left on disk, as the child's memory is gone.
            if (outcome == KilledChild::killed)
                ExportDeduper::run(destination, true);
            const std::string when = ", killed before change " + std::to_string(change);
            EXPECT_EQ(withoutTemporaryFiles(snapshotTree(dir.path())), merged) << c.label << when;
            expectLinksKept(linksBefore, linkTargets(contentRoot), c, when);
            // Stops at the first failure too, since the later steps would most likely repeat it
            // for each remaining change.
            if (outcome == KilledChild::finished || ::testing::Test::HasFailure())
                break;
        }
        // Even a pass that merges nothing saves the manifest.
        EXPECT_GT(change, c.pairs.empty() ? 1 : 10) << c.label;
    }
}

TEST(ExportDeduper, TwoSpellingsOfOneNameAreTwoFolders) {
    TempDir dir;
    const fs::path messages = dir / "export" / "messages";
    writeTwoSpellings(messages);
    const DedupeSummary summary = ExportDeduper::run(dir / "export", true);
    EXPECT_EQ(foldersOf(summary), (std::vector<std::pair<std::string, std::string>>{{annaJID, "Anna"}}));
    // Bruno's chat stays in its folder, which the merge of Anna's did not touch.
    const auto chats = readAssignment(archiveDataFolder(messages) / "chats.js", "CHATS");
    // Anna's chat moves to the folder named after her identifier. Folding letter case when
    // rewriting the list would send Bruno's "anna" there as well, and his link would lead nowhere.
    EXPECT_EQ(chats[0]["folder"], annaJID);
    EXPECT_EQ(chats[1]["folder"], "anna");
    EXPECT_EQ(FolderManifest::loadFile(messages / ".corvale-manifest.json"),
              (FolderManifest::Folders{{annaJID, annaJID}, {brunoJID, "anna"}}));
}

TEST(ExportDeduper, TwoNamesOfOneFolderAreNeverAPair) {
    // A folder mounted a second time under an identifier's name looks like an older copy of the chat
    // holding all its files; merging it would delete every one of them.
    ExportTree tree({{"Anna/a.jpg", sized(10)}, {"Anna/b.jpg", sized(11)}, {annaJID + "/", ""}});
    writeArchiveData(tree.content, {{annaJID, "Anna", "chat-a.js", {"Anna/a.jpg", "Anna/b.jpg"}}});
    FolderManifest::save(tree.content, {{annaJID, "Anna"}});
    // Taken outside the child. The mount exists only in the child's namespace, so the snapshot at
    // the end reads the real folder and shows whether its files survived.
    const auto before = snapshotTree(tree.root);
    // The exit code tells the cases apart: 77 when the mount cannot be made, 2 when it has no
    // effect, 3 when the pass finds a pair or a.jpg is gone, and 0 when all is well. Making the
    // mounts private first keeps the second mount from spreading to the parent's namespace.
    const int code = runInChild([&] {
        // A mount namespace of its own, so the second name goes with the child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((tree.content / "Anna").c_str(), (tree.content / annaJID).c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
            return 77;
        // Without this check a mount that silently did nothing would leave an empty folder, and
        // the pass would find no pair for the wrong reason.
        if (!fs::exists(tree.content / annaJID / "a.jpg"))
            return 2;
        const DedupeSummary dryRun = ExportDeduper::run(tree.root, false);
        const DedupeSummary applied = ExportDeduper::run(tree.root, true);
        return dryRun.pairs.empty() && applied.pairs.empty() && fs::exists(tree.content / "Anna" / "a.jpg")
                   ? 0
                   : 3;
    });
    // Creating the namespace needs privileges that a test run often lacks, which says nothing
    // about the pass, so the test is skipped and not failed.
    if (code == 77)
        GTEST_SKIP() << "no mount namespace here (it needs root)";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(snapshotTree(tree.root), before);
}

TEST(ExportDeduper, ATranscriptThatCannotBeRewrittenStaysWhereItIs) {
    // A regular page that links c.jpg. Two cases use it, once behind a symbolic link and once with
    // a folder blocking its new place, so what stops the move there is not the page's content.
    const std::string page = TranscriptWriter::renderHTML(
        "Anna",
        std::vector<TranscriptWriter::Line>{{std::nullopt, "Anna", std::nullopt, "c.jpg", MediaKind::photos}},
        TranscriptStyle::english(), "UTC", "en_US");
    // Four reasons to leave a page alone. "%zz" is no valid percent code, so the link cannot be
    // read with certainty. A symbolic link is not the export's own file. The third page links
    // b.jpg, which Anna lacks: moved into Old, the dead link would suddenly show Old's b.jpg. In
    // the last case a folder already occupies the page's new place.
    const struct {
        const char* label;
        std::map<std::string, std::string> entries;
        bool link;
    } cases[] = {
        {"a page edited by hand",
         {{"Anna/_transcript.html", "<p><img src=\"c%zz.jpg\" alt=\"c\"></p>"},
          {"Old/_transcript.html", "old page"}},
         false},
        {"a symbolic link", {{"Old/_transcript.html", "old page"}}, true},
        {"a page linking a file the merged folder lacks and the canonical folder holds",
         {{"Anna/_transcript.html",
           TranscriptWriter::renderHTML("Anna",
                                        std::vector<TranscriptWriter::Line>{
                                            {std::nullopt, "Anna", std::nullopt, "c.jpg", MediaKind::photos},
                                            {std::nullopt, "Anna", std::nullopt, "b.jpg", MediaKind::photos}},
                                        TranscriptStyle::english(), "UTC", "en_US")},
          {"Old/b.jpg", sized(4)},
          {"Old/_transcript.html", "old page"}},
         false},
        {"a folder in the canonical folder's place",
         {{"Anna/_transcript.html", page}, {"Old/_transcript.html/", ""}},
         false},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> entries = c.entries;
        // The part common to the four cases. a.jpg is a copy and gets deleted, while c.jpg has 3
        // bytes against 2 and must become c-2.jpg. That new name is what a page or text has to be
        // rewritten for when it moves.
        entries.insert({{"Old/a.jpg", sized(1)},
                        {"Old/c.jpg", sized(2)},
                        {"Old/_transcript.txt", "old text"},
                        {"Anna/a.jpg", sized(1)},
                        {"Anna/c.jpg", sized(3)},
                        {"Anna/_transcript.txt", "[c.jpg]\n"},
                        {"Elsewhere/page.html", page}});
        ExportTree tree(entries, {"Old"});
        // The target is relative to the Anna folder, so it would lead elsewhere from most other
        // places. Elsewhere is not recorded in the manifest and stays out of the pass.
        if (c.link)
            fs::create_symlink("../Elsewhere/page.html", tree.content / "Anna" / "_transcript.html");
        writeArchiveData(tree.content, {{annaJID, "Anna", "chat-a.js", {"Anna/a.jpg", "Anna/c.jpg"}}});
        const auto before = snapshotTree(tree.content);

        const DedupeSummary summary = ExportDeduper::run(tree.root, true);
        ASSERT_EQ(foldersOf(summary), (std::vector<std::pair<std::string, std::string>>{{"Old", "Anna"}}))
            << c.label;
        // The page stays with the merged chat's folder, which stays for it; the canonical folder keeps its
        // own. Everything else is merged, the text transcript renamed to the moved file's new name.
        EXPECT_EQ(sortedNames(tree.content / "Anna"), std::vector<std::string>{"_transcript.html"})
            << c.label;
        EXPECT_EQ(snapshotTree(tree.content).at("Anna/_transcript.html"), before.at("Anna/_transcript.html"))
            << c.label;
        EXPECT_EQ(snapshotTree(tree.content).at("Old/_transcript.html"), before.at("Old/_transcript.html"))
            << c.label;
        EXPECT_EQ(readFile(tree.content / "Old" / "_transcript.txt"), "[c-2.jpg]\n") << c.label;
        // Anna still holds its page, so the folder is not removed and must not be counted,
        // although its other files have been merged.
        EXPECT_EQ(summary.removedFolderCount, 0) << c.label;
        // The archive's links follow the files although the page stayed behind: a.jpg now leads to
        // Old's copy and c.jpg to its new name.
        EXPECT_EQ(payloadMediaPaths(archiveDataFolder(tree.content) / "chat-a.js"),
                  (std::vector<std::string>{"Old/a.jpg", "Old/c-2.jpg"}))
            << c.label;
    }
}

} // namespace
