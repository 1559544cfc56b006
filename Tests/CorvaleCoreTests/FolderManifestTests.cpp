/*
 * Pins down how the map from chat identifiers to folder names is written, parsed and found again.
 * Saving is checked byte for byte, in the main file and in the viewer's copy. Parsing one file
 * gives either a map or nullopt, and load builds on that difference: an empty map ends its search,
 * while nullopt lets another source answer. The last test covers the fallback to the archive's
 * chat list when no manifest can be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DestinationTreeFixture.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

TEST(FolderManifest, SavesTheExactTextAndAnIdenticalCopyInTheViewer) {
    TempDir temp;
    const FolderManifest::Folders folders = {
        {"55119/876\\54321@s.whatsapp.net", "Ana Bia"},
        {"120363@g.us", "Caf\u00E9 \"Group\""},
        {"1@lid", "Tab\tand \u2028"},
    };
    const std::string expected = "{\n"
                                 "  \"folders\" : {\n"
                                 "    \"120363@g.us\" : \"Caf\u00E9 \\\"Group\\\"\",\n"
                                 "    \"1@lid\" : \"Tab\\tand \u2028\",\n"
                                 "    \"55119\\/876\\\\54321@s.whatsapp.net\" : \"Ana Bia\"\n"
                                 "  },\n"
                                 "  \"version\" : 1\n"
                                 "}";
    EXPECT_EQ(FolderManifest::serialize(folders), expected);
    // An empty map still gets the full frame, with a blank line between the inner braces.
    EXPECT_EQ(FolderManifest::serialize({}), "{\n  \"folders\" : {\n\n  },\n  \"version\" : 1\n}");

    FolderManifest::save(temp.path(), folders);
    // Without a _viewer directory only the main file is written, and saving does not create the
    // directory. The exact listings here and below would also expose a leftover temporary file.
    EXPECT_EQ(sortedNames(temp.path()), (std::vector<std::string>{".corvale-manifest.json"}));
    EXPECT_EQ(readFile(temp / ".corvale-manifest.json"), expected);

    fs::create_directory(temp / "_viewer");
    FolderManifest::save(temp.path(), folders);
    EXPECT_EQ(readFile(temp / "_viewer" / "folders.json"), expected);
    EXPECT_EQ(sortedNames(temp.path()), (std::vector<std::string>{".corvale-manifest.json", "_viewer"}));
    EXPECT_EQ(sortedNames(temp / "_viewer"), (std::vector<std::string>{"folders.json"}));
    EXPECT_EQ(FolderManifest::load(temp.path()), folders);

    // A copy that cannot be written fails the save after the main file is written.
    const FolderManifest::Folders changed = {{"1@lid", "Other"}};
    // A directory in the copy's place makes that write fail, while the main file can still be
    // replaced.
    fs::remove(temp / "_viewer" / "folders.json");
    fs::create_directory(temp / "_viewer" / "folders.json");
    EXPECT_THROW(FolderManifest::save(temp.path(), changed), std::system_error);
    EXPECT_EQ(FolderManifest::loadFile(temp / ".corvale-manifest.json"), changed);

    // The byte 0xFF cannot occur in UTF-8, so serializing refuses the name.
    EXPECT_THROW(FolderManifest::serialize({{"a", "\xFF"}}), CorvaleError);
    EXPECT_THROW(FolderManifest::save(temp / "missing", folders), std::system_error);
}

TEST(FolderManifest, ReadsBothFormsAndDropsUnusableEntries) {
    struct Case {
        const char* text;
        std::optional<FolderManifest::Folders> expected;
    };
    // An empty key or an unusable folder name costs only its own entry, but a value that is not a
    // string, trailing text or a top-level array rejects the whole file. The version number is not
    // checked: 7 loads too. In the last case names with path separators, a leading dot or a
    // reserved word are dropped, which leaves "u".
    const Case cases[] = {
        {R"({"folders":{"a@lid":"A","":"B","c@lid":""},"version":7,"other":[1]})",
         FolderManifest::Folders{{"a@lid", "A"}}},
        {R"({"a@lid":"A","b@lid":"B"})", FolderManifest::Folders{{"a@lid", "A"}, {"b@lid", "B"}}},
        {"{}", FolderManifest::Folders{}},
        {R"({"folders":{"a@lid":"A","n":3}})", std::nullopt},
        {R"({"folders":{"a@lid":"A"},"version":1,"n":3} trailing)", std::nullopt},
        {R"(["a","b"])", std::nullopt},
        {"not json", std::nullopt},
        {R"({"x":"..","y":"a/b","z":".hidden","v":"_viewer","w":"Avatars","u":"ok","t":"a\\b"})",
         FolderManifest::Folders{{"u", "ok"}}},
    };
    TempDir temp;
    for (const auto& c : cases) {
        writeFile(temp / "m.json", c.text);
        EXPECT_EQ(FolderManifest::loadFile(temp / "m.json"), c.expected) << c.text;
    }
    // A missing file and a directory both give nullopt instead of an exception.
    EXPECT_EQ(FolderManifest::loadFile(temp / "missing.json"), std::nullopt);
    EXPECT_EQ(FolderManifest::loadFile(temp.path()), std::nullopt);
}

TEST(FolderManifest, LoadTakesTheFirstManifestAmongItsCandidates) {
    TempDir temp;
    const fs::path x = temp / "X";
    writeFile(x / ".corvale-manifest.json", R"({"a":"FromRoot"})");
    // The number under "n" makes this copy unusable as a whole, so its valid entry "a" must not
    // surface and the parent directory's manifest answers.
    writeFile(x / "messages" / "_viewer" / "folders.json", R"({"folders":{"a":"FromCopy","n":1}})");
    EXPECT_EQ(FolderManifest::load(x / "messages"), (FolderManifest::Folders{{"a", "FromRoot"}}));
    writeFile(x / "messages" / ".corvale-manifest.json", R"({"a":"FromContentRoot"})");
    EXPECT_EQ(FolderManifest::load(x / "messages"), (FolderManifest::Folders{{"a", "FromContentRoot"}}));
    // Dot segments in the path must not change which manifest is found.
    EXPECT_EQ(FolderManifest::load(x / "messages" / "." / ".." / "messages"),
              (FolderManifest::Folders{{"a", "FromContentRoot"}}));
    // An empty manifest is a manifest: it hides everything after it.
    writeFile(x / "messages" / ".corvale-manifest.json", "{}");
    EXPECT_EQ(FolderManifest::load(x / "messages"), FolderManifest::Folders{});
    // From the export root, the content root's manifest is found.
    fs::remove(x / ".corvale-manifest.json");
    writeFile(x / "messages" / ".corvale-manifest.json", R"({"a":"Here"})");
    EXPECT_EQ(FolderManifest::load(x), (FolderManifest::Folders{{"a", "Here"}}));
    // A root that does not exist gives an empty map, so a first export needs no special case.
    EXPECT_EQ(FolderManifest::load(temp / "nowhere"), FolderManifest::Folders{});
}

TEST(FolderManifest, ArchiveChatListStandsInWhenBothCopiesAreLost) {
    TempDir temp;
    // The list is a script, so the array has to be picked out between the assignment and the
    // semicolon. Bad items are skipped one by one, unlike in a manifest: "..", the empty
    // identifier, the name whose "\/" decodes to a slash, the missing identifier and the bare 7
    // all go, and only Alice remains.
    writeFile(temp / "_viewer" / "data" / "chats.js",
              "window.ARCHIVE = {};\nwindow.CHATS = [{\"jid\":\"1@s.whatsapp.net\",\"folder\":\"Alice\"},"
              "{\"jid\":\"2@s.whatsapp.net\",\"folder\":\"..\"},{\"jid\":\"\",\"folder\":\"Nobody\"},"
              "{\"jid\":\"3@g.us\",\"folder\":\"Team \\/ Work\"},{\"folder\":\"NoJid\"},7];\n");
    EXPECT_EQ(FolderManifest::load(temp.path()), (FolderManifest::Folders{{"1@s.whatsapp.net", "Alice"}}));
    // A readable viewer copy replaces the chat list entirely; the two are not merged, so Alice is
    // gone.
    writeFile(temp / "_viewer" / "folders.json", R"({"9@lid":"Kept"})");
    EXPECT_EQ(FolderManifest::load(temp.path()), (FolderManifest::Folders{{"9@lid", "Kept"}}));
    // With both sources broken, load returns an empty map and does not throw.
    writeFile(temp / "_viewer" / "folders.json", "broken");
    writeFile(temp / "_viewer" / "data" / "chats.js", "window.CHATS = [broken");
    EXPECT_EQ(FolderManifest::load(temp.path()), FolderManifest::Folders{});
}
