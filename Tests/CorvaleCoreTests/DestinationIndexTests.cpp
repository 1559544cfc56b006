/*
 * Checks DestinationIndex, an in-memory listing of an export's chat folders and their files. Each
 * test builds a real tree in a temporary folder, loads it and asks the index for folders, files,
 * media names and same-size variants of a name. Lookups ignore case but answer with the spelling
 * on disk. The later tests also change the index through addFile and removeFile, which must keep
 * every lookup in step without another load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DestinationTreeFixture.hpp"
#include "Export/DestinationIndex.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

// Of the top-level entries just Alice and the link to it become chat folders. "_viewer",
// "AVATARS", "messages", the hidden folder, the one whose name is not valid UTF-8 and the plain
// file are left out.
TEST(DestinationIndex, IndexesChatFoldersAndOnlyRegularFilesHaveSizes) {
    TempDir temp;
    buildTree(temp.path(), {
                               {"Alice/photo.jpg", "12345"},
                               {"Alice/.hidden.jpg", "h"},
                               {"Alice/_transcript.html", "html"},
                               {"Alice/_transcript.txt", "txt"},
                               {"Alice/.DS_Store", "ds"},
                               {"Alice/sub/", ""},
                               {"Alice/" + FileSystem::makeTemporaryName(), "half written"},
                               {std::string("Alice/bad\xFF.jpg"), "x"},
                               {"_viewer/data/chats.js", "js"},
                               {"AVATARS/a.jpg", "a"},
                               {"messages/m.jpg", "m"},
                               {".hidden/h.jpg", "h"},
                               {"\xFE"
                                "folder/f.jpg",
                                "f"},
                               {"note.txt", "a file, not a folder"},
                           });
    // The target is relative and resolves against the link's own folder, so it points to
    // Alice/photo.jpg.
    fs::create_symlink("photo.jpg", temp / "Alice" / "link.jpg");
    fs::create_directory_symlink(temp / "Alice", temp / "Linked");

    const DestinationIndex index = DestinationIndex::load(temp.path());
    EXPECT_EQ(index.destination, temp.path());
    EXPECT_EQ(index.folderByKey,
              (std::unordered_map<std::string, std::string>{{"alice", "Alice"}, {"linked", "Linked"}}));
    // The outer map is keyed by the folder's spelling on disk, unlike folderByKey, whose keys are
    // folded to "alice".
    const auto& alice = index.filesByFolder.at("Alice");
    // Alice holds nine entries with the link; the temporary name and the name with the invalid
    // byte 0xFF are skipped, which leaves seven.
    EXPECT_EQ(alice.size(), 7u);
    EXPECT_EQ(alice.at("photo.jpg"), (DestinationIndex::FileEntry{"photo.jpg", 5}));
    // -1 marks an entry that has no usable size because it is not a regular file. The link gets it
    // too, although its target has 5 bytes.
    EXPECT_EQ(alice.at("sub").size, -1);
    EXPECT_EQ(alice.at("link.jpg").size, -1);
    EXPECT_EQ(alice.at(".hidden.jpg").size, 1);

    const auto media = index.mediaNameSets();
    // Media leaves out transcripts, .DS_Store, the subfolder and the link, but keeps a hidden
    // picture.
    EXPECT_EQ(media.at("Alice"), (std::set<std::string>{".hidden.jpg", "photo.jpg"}));
    EXPECT_EQ(media.size(), 2u);
    // Unlike the media set, this covers all seven entries, so a name held by a transcript, a link
    // or a subfolder counts as taken.
    EXPECT_EQ(index.existingNameKeys("ALICE").size(), 7u);
    EXPECT_TRUE(index.existingNameKeys("Nobody").empty());

    // A folder is never the same file, whatever its size; a link is not either.
    EXPECT_EQ(index.existingSameSizeVariant("Alice", "sub", -1, {}), std::nullopt);
    // 5 is the size of the link's target, so a match here would mean that the link had been
    // followed.
    EXPECT_EQ(index.existingSameSizeVariant("Alice", "link.jpg", 5, {}), std::nullopt);
    EXPECT_EQ(index.existingSameSizeVariant("alice", "PHOTO.JPG", 5, {}), "photo.jpg");

    // Loading a folder that doesn't exist gives an empty index, not an exception.
    const DestinationIndex missing = DestinationIndex::load(temp / "missing");
    EXPECT_TRUE(missing.folderByKey.empty());
    EXPECT_TRUE(missing.filesByFolder.empty());
}

TEST(DestinationIndex, SameSizeVariantsFromTwoToSixtyFour) {
    TempDir temp;
    // The photo files have sizes of 10, 5, 4, 3 and 2 bytes, so the size asked for below decides
    // which single file could match.
    buildTree(temp.path(), {
                               {"A/photo.jpg", "other size"},
                               {"A/photo-2.jpg", "12345"},
                               {"A/photo-64.jpg", "1234"},
                               {"A/photo-65.jpg", "123"},
                               {"A/photo-07.jpg", "12"},
                               {"A/voice-3", "1"},
                               {"A/a.-2", "1"},
                           });
    const DestinationIndex index = DestinationIndex::load(temp.path());
    struct Case {
        const char* desired;
        std::int64_t size;
        // Names the caller has already given away; a variant listed here is passed over even if
        // its size fits.
        std::unordered_set<std::string> claimed;
        std::optional<std::string> expected;
    };
    // Photo.JPG with 5 bytes shows the search: photo.jpg has 10 bytes, so it goes on to
    // photo-2.jpg, which fits. "voice" finds voice-3 although neither voice nor voice-2 exists, so
    // gaps don't stop it. The dot that ends "a." starts no extension, so the number follows it.
    const Case cases[] = {
        {"photo.jpg", 10, {}, "photo.jpg"},
        {"Photo.JPG", 5, {}, "photo-2.jpg"},
        {"photo.jpg", 5, {"photo-2.jpg"}, std::nullopt},
        {"photo.jpg", 4, {}, "photo-64.jpg"},
        {"photo.jpg", 3, {}, std::nullopt}, // "-65" is beyond the search
        {"photo.jpg", 2, {}, std::nullopt}, // "-07" is not a variant
        {"voice", 1, {}, "voice-3"},
        {"a.", 1, {}, "a.-2"},
        {"photo.jpg", -1, {}, std::nullopt},
        {"missing.jpg", 5, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.existingSameSizeVariant("A", c.desired, c.size, c.claimed), c.expected)
            << c.desired << " " << c.size;
    EXPECT_EQ(index.existingSameSizeVariant("B", "photo.jpg", 10, {}), std::nullopt);

    // The lowest and the highest variant are tracked apart: forgetting one keeps the other.
    DestinationIndex updated = index;
    updated.removeFile("A", "photo-64.jpg");
    EXPECT_EQ(updated.existingSameSizeVariant("A", "photo.jpg", 5, {}), "photo-2.jpg");
    EXPECT_EQ(updated.existingSameSizeVariant("A", "photo.jpg", 4, {}), std::nullopt);
    // The same check from the other end: the highest variant comes back and the lowest goes.
    updated.addFile("A", "photo-64.jpg", 4);
    updated.removeFile("A", "photo-2.jpg");
    EXPECT_EQ(updated.existingSameSizeVariant("A", "photo.jpg", 4, {}), "photo-64.jpg");
    EXPECT_EQ(updated.existingSameSizeVariant("A", "photo.jpg", 5, {}), std::nullopt);
}

TEST(DestinationIndex, LookupsAndUpdates) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana Bia/photo.jpg", "123"}, {"Ana Bia/notes/", ""}});
    DestinationIndex index = DestinationIndex::load(temp.path());

    EXPECT_EQ(index.diskFolder("ANA BIA"), "Ana Bia");
    EXPECT_EQ(index.resolvedFolder("ana bia"), "Ana Bia");
    EXPECT_EQ(index.resolvedFolder("Nobody"), std::nullopt);
    EXPECT_EQ(index.file("ana bia", "PHOTO.jpg"), (DestinationIndex::FileEntry{"photo.jpg", 3}));
    // The path is put together from the spellings on disk, not from the arguments, so it also
    // opens on a case-sensitive file system.
    EXPECT_EQ(index.url("ana bia", "PHOTO.jpg"), temp / "Ana Bia" / "photo.jpg");
    EXPECT_EQ(index.url("ana bia", "none.jpg"), std::nullopt);

    struct Case {
        const char* path;
        bool contained;
    };
    // Leading, doubled and trailing slashes don't matter. The index is one level deep, so "Ana
    // Bia/notes/x" is not contained although "notes" is indexed.
    const Case cases[] = {
        {"Ana Bia", true},
        {"ana bia/photo.JPG", true},
        {"/Ana Bia//photo.jpg", true},
        {"Ana Bia/", true},
        {"Ana Bia/other.jpg", false},
        {"Nobody/photo.jpg", false},
        {"Ana Bia/notes/x", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.contains(c.path), c.contained) << c.path;

    // Adding to an unknown folder creates its entry under the given spelling.
    index.addFile("New Chat", "a.jpg", 7);
    EXPECT_EQ(index.diskFolder("new chat"), "New Chat");
    EXPECT_TRUE(index.contains("NEW CHAT/A.jpg"));
    // A known folder keeps its spelling: the file must land in "Ana Bia" and not in a second entry
    // named "ANA BIA".
    index.addFile("ANA BIA", "photo-2.jpg", 9);
    EXPECT_EQ(index.existingSameSizeVariant("Ana Bia", "photo.jpg", 9, {}), "photo-2.jpg");
    index.removeFile("ana bia", "PHOTO-2.JPG");
    EXPECT_EQ(index.existingSameSizeVariant("Ana Bia", "photo.jpg", 9, {}), std::nullopt);
    // Removing from an unknown folder does nothing; photo.jpg and notes are the two entries left
    // in "Ana Bia".
    index.removeFile("Nobody", "photo.jpg");
    EXPECT_EQ(index.filesByFolder.at("Ana Bia").size(), 2u);
}

// The two folders can exist side by side just on a case-sensitive file system. They share the key
// "ana", which holds one folder, while filesByFolder keeps both under their own names.
TEST(DestinationIndex, FoldersThatDifferOnlyInCaseKeepTheirOwnEntries) {
    TempDir temp;
    buildTree(temp.path(), {{"Ana/a.jpg", "a"}, {"ANA/b.jpg", "b"}});
    // The folder listed last takes the shared key. Directory order is unspecified, so the test
    // lists the tree itself to learn which one to expect.
    std::string listedLast;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        listedLast = entry.path().filename().string();
    const DestinationIndex index = DestinationIndex::load(temp.path());
    EXPECT_EQ(index.diskFolder("ana"), listedLast);
    const auto media = index.mediaNameSets();
    EXPECT_EQ(media.at("Ana"), std::set<std::string>{"a.jpg"});
    EXPECT_EQ(media.at("ANA"), std::set<std::string>{"b.jpg"});
}
