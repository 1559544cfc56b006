/*
 * Checks ExportDeduper, which merges two folders of one chat in an export. Pass one starts from
 * the chats listed in the viewer's data and looks for another folder that shares their media; pass
 * two, used when no chats are listed, starts from folders named by a number or identifier. A run
 * either reports its plan or carries it out: it merges files, rewrites links in the viewer data
 * and saves the folder manifest last. The tests build a tree, run the deduper and compare the
 * summary and the files on disk.
 */
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveDataFixture.hpp"
#include "DestinationTreeFixture.hpp"
#include "Export/ExportDeduper.hpp"
#include "Export/Exporter.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace fs = std::filesystem;

namespace {

const std::string annaJID = "4915112345678@s.whatsapp.net";

// Content depends on the length alone, so files of equal n are identical and a different n is
// enough to make them differ.
std::string sized(std::size_t n) { return std::string(n, 'x'); }

/// An export root "export" whose content root "messages" holds the given entries and an empty "_viewer".
struct ExportTree {
    // Members are initialised in the order of declaration, so dir has to stay first: root is built
    // from it, and content from root.
    TempDir dir;
    fs::path root = dir / "export";
    fs::path content = root / "messages";

    // The viewer folder starts without a chat list; tests that need one call writeArchiveData on
    // the content root afterwards.
    explicit ExportTree(const std::map<std::string, std::string>& entries) {
        buildTree(content, entries);
        fs::create_directories(content / "_viewer");
        writeFile(root / "index.html", "<html>");
    }
};

// Runs the deduper without applying and hands back the error for comparison. An exception of
// another type isn't caught here and fails the test by itself.
CorvaleError errorOf(const fs::path& destination) {
    try {
        ExportDeduper::run(destination, false);
    } catch (const CorvaleError& e) {
        return e;
    }
    // ASSERT macros return without a value and can't be used in this function, so the failure is
    // recorded and a filler error is returned. None of the callers expects cancelled, so their
    // comparisons fail too.
    ADD_FAILURE() << "no error for " << destination;
    return CorvaleError::cancelled();
}

TEST(ExportDeduper, RefusesWhatIsNoExport) {
    TempDir dir;
    writeFile(dir / "file", "x");
    // A missing path and a plain file give the same case, with the path as the payload.
    EXPECT_EQ(errorOf(dir / "missing"), CorvaleError::destinationNotWritable((dir / "missing").string()));
    EXPECT_EQ(errorOf(dir / "file"), CorvaleError::destinationNotWritable((dir / "file").string()));

    // A Desktop holding the user's own folders, which share files, is never taken for a content root.
    buildTree(dir / "Desktop", {{"Anna/a.jpg", sized(10)}, {"4915112345678/a.jpg", sized(10)}});
    // The snapshot is compared after a dry run and an applying run, both of which must refuse
    // before touching a file.
    const auto before = snapshotTree(dir / "Desktop");
    const CorvaleError refused = errorOf(dir / "Desktop");
    EXPECT_EQ(refused.errorCase(), CorvaleError::Case::ioFailure);
    EXPECT_NE(refused.errorDescription().find((dir / "Desktop").string()), std::string::npos);
    EXPECT_THROW(ExportDeduper::run(dir / "Desktop", true), CorvaleError);
    EXPECT_EQ(snapshotTree(dir / "Desktop"), before);
}

TEST(ExportDeduper, DesktopWithAnExportUsesItsContentRootOnly) {
    TempDir dir;
    const fs::path desktop = dir / "Desktop";
    // Both levels hold a pair of the same shape: a named folder and a numbered one that share a
    // file. The pair beside "messages" must stay as it is, and the one inside must merge.
    buildTree(desktop, {{"Anna/a.jpg", sized(10)},
                        {"4915112345678/a.jpg", sized(10)},
                        {"messages/Maria/m.jpg", sized(5)},
                        {"messages/4915199999999/m.jpg", sized(5)},
                        {"messages/.corvale-manifest.json", "{}"}});
    const DedupeSummary summary = Exporter("UTC", "en_US").dedupe(desktop, true);
    // ASSERT, because the next lines read pairs[0], which would be out of range if no pair was
    // found.
    ASSERT_EQ(summary.pairs.size(), 1u);
    // The numbered folder is the one that stays, and Maria's files go into it.
    EXPECT_EQ(summary.pairs[0].canonicalFolder, "4915199999999");
    EXPECT_EQ(summary.pairs[0].duplicateFolder, "Maria");
    EXPECT_EQ(sortedNames(desktop), (std::vector<std::string>{"4915112345678", "Anna", "messages"}));
    EXPECT_EQ(sortedNames(desktop / "Anna"), std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE(fs::exists(desktop / "messages" / "Maria"));
}

// The archived chat's folder is the duplicate and the folder that matches it is canonical, even
// though the archive names the former.
TEST(ExportDeduper, PassOnePairsAnArchivedChatWithTheFolderSharingItsFiles) {
    ExportTree tree({{"Anna/photo.jpg", sized(1000)},
                     {"Anna/_transcript.html", sized(7)},
                     {annaJID + "/photo.jpg", sized(1000)},
                     {annaJID + "/_transcript.txt", sized(3)},
                     {"Anna Maria/photo.jpg", sized(999)}});
    writeArchiveData(tree.content, {{annaJID, "Anna", "chat-1.js"}});
    // Given the export root: the chat folders come from "messages", the chat list from its viewer.
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    // One shared file of 1000 bytes, nothing unique. "Anna Maria" has a photo of the same name
    // with 999 bytes, so it is no match, and the transcripts add nothing to the counts.
    EXPECT_EQ(summary,
              (DedupeSummary{true, {{annaJID, "Anna", annaJID, 1, 0, 1000}}, 0, 1, 0, 1, 1000, true}));
    // The content root given directly must lead to the same plan as the export root above it.
    EXPECT_EQ(ExportDeduper::run(tree.content, false), summary);
}

// Each row sets rival folders against "Chat", which the archive lists, and names the one that must
// win. The order of the rules is: more shared files, then a legacy name, then the smaller name.
TEST(ExportDeduper, PassOneTieRules) {
    const struct {
        // Streamed into failures to show which rule broke.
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
        // "Chat" gets a.jpg with 1 byte and b.jpg with 2. In the fourth row Zed therefore shares
        // two files against one and wins. In the last row Zed's b.jpg has 3 bytes and doesn't
        // count, so both rivals share one file and the legacy name decides.
        entries["Chat/a.jpg"] = sized(1);
        entries["Chat/b.jpg"] = sized(2);
        ExportTree tree(entries);
        writeArchiveData(tree.content, {{"1@g.us", "Chat", "chat-1.js"}});
        const DedupeSummary summary = ExportDeduper::run(tree.root, false);
        ASSERT_EQ(summary.pairs.size(), 1u) << c.label;
        EXPECT_EQ(summary.pairs[0].canonicalFolder, c.canonical) << c.label;
        EXPECT_EQ(summary.pairs[0].duplicateFolder, "Chat") << c.label;
    }
}

// Anna and Bob share a file, but the archive uses both folders, so neither may be merged into the
// other. Bob has no other match and ends without a pair.
TEST(ExportDeduper, ArchivedFoldersAreNeverMergedWithEachOther) {
    ExportTree tree({{"Anna/shared.jpg", sized(5)},
                     {"Anna/own.jpg", sized(6)},
                     {"Bob/shared.jpg", sized(5)},
                     {"Carl/c.jpg", sized(9)},
                     {"4915100000000/own.jpg", sized(6)},
                     {"4915100000001/c.jpg", sized(9)}});
    // "Carl" and "carl" name the same folder by key, and the folder can be merged into another
    // just once.
    writeArchiveData(tree.content, {{"a@s.whatsapp.net", "Anna", "chat-a.js"},
                                    {"b@s.whatsapp.net", "Bob", "chat-b.js"},
                                    {"c@s.whatsapp.net", "Carl", "chat-c.js"},
                                    {"c2@s.whatsapp.net", "carl", "chat-c2.js"}});
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    EXPECT_EQ(summary.skippedAmbiguousCount, 1);
    // Anna still pairs with the folder no archived chat uses; of the two chats naming Carl only the first.
    EXPECT_EQ(summary.pairs,
              (std::vector<DedupePair>{{"4915100000000", "Anna", "a@s.whatsapp.net", 1, 1, 6},
                                       {"4915100000001", "Carl", "c@s.whatsapp.net", 1, 0, 9}}));
}

TEST(ExportDeduper, NamesMatchByKeyAndOnlyMediaCounts) {
    // The same name in two encodings: é as one code point, and e followed by U+0301. The bytes
    // differ, so the two files match through a normalised key.
    const std::string precomposed = "Jos\xC3\xA9.jpg", decomposed = "Jose\xCC\x81.jpg";
    // Foto.JPG and the accented name match, with 4 and 5 bytes, which gives the 9 in the pair. The
    // entry "sub" exists on both sides and is counted as unique; transcripts, .DS_Store and
    // temporary files are left out.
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
                     {"4915100000000/sub/", ""}});
    writeArchiveData(tree.content, {{annaJID, "anna", "chat-1.js"}});
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    // The archive spells the folder "anna": found by key, reported as the archive spells it. A subfolder
    // is never "the same file".
    EXPECT_EQ(summary.pairs, (std::vector<DedupePair>{{"4915100000000", "anna", annaJID, 2, 1, 9}}));
}

// Pass two starts from the legacy folders, here a bare number and an "@lid" identifier, and looks
// for a named folder to merge into each.
TEST(ExportDeduper, PassTwoMatchesLegacyFoldersWhenNoArchiveListsChats) {
    const std::string lid = "123456789012345@lid";
    ExportTree tree({{"4915100000000/a.jpg", sized(3)},
                     {"Maria/a.jpg", sized(3)},
                     {"Maria/b.jpg", sized(4)},
                     {lid + "/x.jpg", sized(7)},
                     {"Zoe/x.jpg", sized(7)},
                     {"Anna/x.jpg", sized(7)},
                     {"Lone/z.jpg", sized(1)}});
    // The identifier matches Anna and Zoe equally, and the smaller name wins. Its pair carries a
    // chat identifier because the folder name is one; a bare number gives nullopt. The totals add
    // up both pairs: 7 and 3 bytes make 10. "Lone" shares nothing and is not mentioned.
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

// The chat list below is written in the order beta, Alpha, gamma, so the sorted pairs can't come
// from list order.
TEST(ExportDeduper, DryRunChangesNothingAndSortsByDuplicateFolder) {
    ExportTree tree({{"beta/a.jpg", sized(1)},
                     {"4915100000001/a.jpg", sized(1)},
                     {"Alpha/b.jpg", sized(2)},
                     {"4915100000002/b.jpg", sized(2)},
                     {"gamma/c.jpg", sized(3)},
                     {"4915100000003/c.jpg", sized(3)},
                     {".corvale-manifest.json", R"({"folders":{"x@s.whatsapp.net":"beta"},"version":1})"}});
    writeArchiveData(tree.content, {{"b@s.whatsapp.net", "beta", "chat-b.js", {"beta/a.jpg"}},
                                    {"a@s.whatsapp.net", "Alpha", "chat-a.js", {"Alpha/b.jpg"}},
                                    {"g@s.whatsapp.net", "gamma", "chat-g.js", {"gamma/c.jpg"}}});
    // Taken over the whole export, so the viewer data and the manifest are covered as well as the
    // chat folders.
    const auto before = snapshotTree(tree.root);
    const DedupeSummary summary = ExportDeduper::run(tree.root, false);
    EXPECT_EQ(snapshotTree(tree.root), before);
    EXPECT_TRUE(summary.dryRun);
    // In a dry run the counts describe what applying would do, although all folders are still
    // there.
    EXPECT_EQ(summary.removedFolderCount, 3);
    EXPECT_EQ(summary.mergedFolderCount(), 3);
    ASSERT_EQ(summary.pairs.size(), 3u);
    EXPECT_EQ(summary.pairs[0].duplicateFolder, "Alpha");
    EXPECT_EQ(summary.pairs[1].duplicateFolder, "beta");
    EXPECT_EQ(summary.pairs[2].duplicateFolder, "gamma");
}

// Runs the whole path at once: merging files, renaming on conflict, rewriting the chat list and
// payloads, and saving the manifest. The links can be rewritten correctly just because the merge
// settles each file's final name first.
TEST(ExportDeduper, ApplyingMergesFilesRewritesTheArchiveAndSavesTheManifest) {
    const std::string canonical = "Anna Lima";
    // A.JPG equals a.jpg in key and size and is deleted. b.jpg moves under its own name. c.jpg has
    // 120 bytes against 90 and becomes c-2.jpg. d.jpg has 7 bytes, while d.jpg and d-2.jpg are
    // taken by files of 5 and 6 bytes, so it becomes d-3.jpg.
    ExportTree tree({{canonical + "/a.jpg", sized(100)},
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
                     {".corvale-manifest.json",
                      R"({"folders":{"alias@lid":"anna","other@s.whatsapp.net":"Annabel"},"version":1})"}});
    // The duplicate shares a.jpg (as A.JPG) with "Anna Lima", which no archived chat uses.
    writeArchiveData(
        tree.content,
        {{annaJID, "anna", "chat-1.js", {"anna/A.JPG", "anna/b.jpg", "anna/c.jpg", "anna", "Annabel/e.jpg"}},
         {"other@s.whatsapp.net", "Annabel", "chat-2.js", {"Annabel/e.jpg", "anna/d.jpg"}},
         {"third@s.whatsapp.net", "Annabel", "chat-3.js", {"Annabel/e.jpg"}}});
    const fs::path data = archiveDataFolder(tree.content);
    // This payload has no link into "anna". "Annabel" merely starts with the same letters, so it
    // must not be taken for the merged folder.
    const std::string untouchedPayload = readFile(data / "chat-3.js");

    // Five files are moved in total but the pair says three: the pair counts media, while the
    // total includes the two transcripts.
    const DedupeSummary summary = ExportDeduper::run(tree.root, true);

    EXPECT_EQ(summary,
              (DedupeSummary{false, {{canonical, "anna", annaJID, 1, 3, 100}}, 0, 1, 5, 1, 100, true}));
    EXPECT_FALSE(fs::exists(tree.content / "anna"));
    // .DS_Store is neither moved nor an obstacle to removing the emptied folder.
    EXPECT_EQ(sortedNames(tree.content / canonical),
              (std::vector<std::string>{"_transcript.html", "_transcript.txt", "a.jpg", "b.jpg", "c-2.jpg",
                                        "c.jpg", "d-2.jpg", "d-3.jpg", "d.jpg"}));
    // For transcripts the duplicate's version replaces the canonical one instead of getting a
    // numbered name.
    EXPECT_EQ(readFile(tree.content / canonical / "_transcript.html"), "new transcript");
    EXPECT_EQ(fs::file_size(tree.content / canonical / "c-2.jpg"), 120u);
    EXPECT_EQ(fs::file_size(tree.content / canonical / "d-3.jpg"), 7u);

    // "chats.js": two lines, "ARCHIVE" first, the chat moved to the canonical folder.
    const std::string chatList = readFile(data / "chats.js");
    // rfind with position 0 tests for a prefix, since it can't match further along.
    EXPECT_EQ(chatList.rfind("window.ARCHIVE = ", 0), 0u);
    EXPECT_EQ(std::count(chatList.begin(), chatList.end(), '\n'), 2);
    EXPECT_NE(chatList.find("\nwindow.CHATS = "), std::string::npos);
    const auto chats = readAssignment(data / "chats.js", "CHATS");
    EXPECT_EQ(chats[0]["folder"], canonical);
    // Just the folder changes in a chat's entry; its other values have to survive the rewrite.
    EXPECT_EQ(chats[0]["name"], "Chat " + annaJID);
    EXPECT_EQ(chats[1]["folder"], "Annabel");
    EXPECT_EQ(readAssignment(data / "chats.js", "ARCHIVE")["title"], "Chats");

    // Every link into the merged folder follows its file, also from a chat that lived elsewhere.
    EXPECT_EQ(payloadMediaPaths(data / "chat-1.js"),
              (std::vector<std::string>{canonical + "/a.jpg", canonical + "/b.jpg", canonical + "/c-2.jpg",
                                        canonical, "Annabel/e.jpg"}));
    // The link said d.jpg, a name that in the canonical folder belongs to another file of 5 bytes.
    // Replacing the folder part alone would show the wrong picture.
    EXPECT_EQ(payloadMediaPaths(data / "chat-2.js"),
              (std::vector<std::string>{"Annabel/e.jpg", canonical + "/d-3.jpg"}));
    // A payload without affected links stays the same byte for byte.
    EXPECT_EQ(readFile(data / "chat-3.js"), untouchedPayload);
    EXPECT_EQ(readAssignment(data / "chat-1.js", "__CHAT_PAYLOAD")["messages"][0]["text"], "hello");

    // The manifest names the canonical folder for the chat, its alias and the archive's chats.
    EXPECT_EQ(FolderManifest::loadFile(tree.content / ".corvale-manifest.json"),
              (FolderManifest::Folders{{"alias@lid", canonical},
                                       {annaJID, canonical},
                                       {"other@s.whatsapp.net", "Annabel"},
                                       {"third@s.whatsapp.net", "Annabel"}}));
    // The viewer keeps a second copy of the manifest, and both have to be written with the same
    // content.
    EXPECT_EQ(readFile(tree.content / "_viewer" / "folders.json"),
              readFile(tree.content / ".corvale-manifest.json"));
}

// Without listed chats, the folder name itself is the identifier that goes into the manifest.
TEST(ExportDeduper, ApplyingPassTwoPairsSavesIdentifierFolders) {
    const std::string lid = "123456789012345@lid";
    ExportTree tree({{lid + "/x.jpg", sized(7)}, {"Anna/x.jpg", sized(7)}, {"Anna/y.jpg", sized(8)}});
    // A chat list without folders lists no chats, yet its links into the merged folder are followed.
    writeArchiveData(tree.content,
                     {{"x@s.whatsapp.net", std::nullopt, "chat-x.js", {"Anna/y.jpg", "Anna/x.jpg"}}});
    const fs::path data = archiveDataFolder(tree.content);
    // Its one entry names no folder, so there is nothing to rewrite and the file must come out
    // unchanged.
    const std::string chatList = readFile(data / "chats.js");
    const DedupeSummary summary = ExportDeduper::run(tree.root, true);
    // The last flag is false because the pair was found by folder names and not through the chat
    // list.
    EXPECT_EQ(summary, (DedupeSummary{false, {{lid, "Anna", lid, 1, 1, 7}}, 0, 1, 1, 1, 7, false}));
    EXPECT_EQ(sortedNames(tree.content / lid), (std::vector<std::string>{"x.jpg", "y.jpg"}));
    EXPECT_EQ(readFile(data / "chats.js"), chatList);
    EXPECT_EQ(payloadMediaPaths(data / "chat-x.js"),
              (std::vector<std::string>{lid + "/y.jpg", lid + "/x.jpg"}));
    EXPECT_EQ(FolderManifest::loadFile(tree.content / ".corvale-manifest.json"),
              (FolderManifest::Folders{{lid, lid}}));
}

// With nothing to merge, applying still records which folder belongs to which chat, so the
// manifest appears although the summary is empty.
TEST(ExportDeduper, ApplyingWithoutPairsStillSavesTheArchivesFolders) {
    ExportTree tree({{"Anna/a.jpg", sized(1)}, {"Bob/b.jpg", sized(2)}});
    // The second chat has an empty identifier. It can't serve as a key, so Bob is missing from the
    // manifest expected below.
    writeArchiveData(tree.content,
                     {{annaJID, "Anna", "chat-1.js", {"Anna/a.jpg"}}, {"", "Bob", "chat-2.js"}});
    const std::string chatList = readFile(archiveDataFolder(tree.content) / "chats.js");
    EXPECT_EQ(ExportDeduper::run(tree.root, true), (DedupeSummary{false, {}, 0, 0, 0, 0, 0, false}));
    EXPECT_EQ(readFile(archiveDataFolder(tree.content) / "chats.js"), chatList);
    EXPECT_EQ(FolderManifest::loadFile(tree.content / ".corvale-manifest.json"),
              (FolderManifest::Folders{{annaJID, "Anna"}}));
}

// The chat list is written without its archive part, and the run throws once the files have been
// merged. The manifest is saved last, so neither copy of it may exist.
TEST(ExportDeduper, AFailureAfterMergingLeavesTheManifestUnsaved) {
    ExportTree tree({{"4915100000000/a.jpg", sized(1)}, {"Anna/a.jpg", sized(1)}, {"Anna/b.jpg", sized(2)}});
    writeArchiveData(tree.content, {{annaJID, "Anna", "chat-1.js", {"Anna/b.jpg"}}}, /*withArchive=*/false);
    EXPECT_THROW(ExportDeduper::run(tree.root, true), CorvaleError);
    EXPECT_FALSE(fs::exists(tree.content / ".corvale-manifest.json"));
    EXPECT_FALSE(fs::exists(tree.content / "_viewer" / "folders.json"));
    // What was merged stays merged, and nothing was lost.
    EXPECT_EQ(sortedNames(tree.content / "4915100000000"), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // The emptied duplicate was already removed when the error came.
    EXPECT_FALSE(fs::exists(tree.content / "Anna"));
}

TEST(ExportDeduper, AFailedMoveLosesNothingAndLeavesTheManifestUnsaved) {
    // The canonical folder holds a file of that name with another size, and its "-2" variant is longer
    // than a name may be, so that move fails after the others may have been done.
    const std::string longName = std::string(251, 'n') + ".jpg";
    // The long name has 255 bytes, the usual limit for one name; "-2" would make it 257. The sizes
    // of 2 and 3 bytes keep the two files from being taken as identical, which forces the
    // renaming.
    std::map<std::string, std::string> entries = {{"4915100000000/a.jpg", sized(1)},
                                                  {"4915100000000/" + longName, sized(2)},
                                                  {"Anna/a.jpg", sized(1)},
                                                  {"Anna/" + longName, sized(3)}};
    // Twenty more files with sizes from 10 to 29 give the run work besides the failing move, and
    // each can be recognised by its size afterwards.
    for (int i = 0; i < 20; ++i)
        entries["Anna/moved-" + std::to_string(i) + ".jpg"] = sized(10 + i);
    ExportTree tree(entries);
    // The file system's own error comes through; it isn't turned into a CorvaleError.
    EXPECT_THROW(ExportDeduper::run(tree.root, true), std::system_error);
    EXPECT_FALSE(fs::exists(tree.content / ".corvale-manifest.json"));

    std::map<std::string, std::uintmax_t> sizes; // every file of the duplicate, wherever it is now
    // How many files were moved before the failure isn't fixed, so both folders are searched.
    // a.jpg is skipped because it was shared, and the canonical folder's own file with the long
    // name because it didn't come from the duplicate.
    for (const char* folder : {"4915100000000", "Anna"})
        for (const std::string& name : sortedNames(tree.content / folder))
            if (name != "a.jpg" && !(folder == std::string("4915100000000") && name == longName))
                sizes[name] = fs::file_size(tree.content / folder / name);
    // Twenty moved files and the long-named one: fewer would mean that a file was lost on the way.
    ASSERT_EQ(sizes.size(), 21u);
    EXPECT_EQ(sizes[longName], 3u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sizes["moved-" + std::to_string(i) + ".jpg"], 10u + i);
    // The file that couldn't be moved is still in its old place, and the one it collided with has
    // kept its 2 bytes.
    EXPECT_TRUE(fs::exists(tree.content / "Anna" / longName));
    EXPECT_EQ(fs::file_size(tree.content / "4915100000000" / longName), 2u);
}

// Covers entries that must not be deleted as duplicates: a subfolder with the same name on both
// sides, and a temporary file.
TEST(ExportDeduper, KeepsWhatIsNotAnIdenticalFile) {
    const std::string temporary = FileSystem::makeTemporaryName();
    ExportTree tree({{"4915100000000/a.jpg", sized(1)},
                     {"4915100000000/sub/inner.txt", "canonical"},
                     {"Anna/a.jpg", sized(1)},
                     {"Anna/sub/inner.txt", "duplicate"},
                     {"Anna/" + temporary, "being written"}});
    const DedupeSummary summary = ExportDeduper::run(tree.root, true);
    EXPECT_EQ(summary.deletedDuplicateCount, 1);
    // The subfolder moves as one entry and counts once, whatever it contains.
    EXPECT_EQ(summary.movedUniqueCount, 1);
    // The folder still holds the export's file being written: it stays, and is not counted.
    EXPECT_EQ(summary.removedFolderCount, 0);
    // The temporary file is neither moved nor deleted, so it alone keeps the folder from being
    // empty.
    EXPECT_EQ(sortedNames(tree.content / "Anna"), std::vector<std::string>{temporary});
    // Folders of the same name aren't merged into each other: the duplicate's "sub" gets the next
    // free name, and both inner.txt files keep their content.
    EXPECT_EQ(readFile(tree.content / "4915100000000" / "sub" / "inner.txt"), "canonical");
    EXPECT_EQ(readFile(tree.content / "4915100000000" / "sub-2" / "inner.txt"), "duplicate");
}

} // namespace
