// Writes the seed corpus of every fuzz target: a few valid inputs of each shape, built by the fixture code.
//   FuzzSeeds <folder>   writes <folder>/<Target>/<name> for each target
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Archive/ChatArchiveJSON.hpp"
#include "Backup/PlistSupport.hpp"
#include "BackupFixture.hpp"
#include "DedupeTreeFixture.hpp"
#include "KeyBagFixture.hpp"
#include "KeyedArchiveFixture.hpp"
#include "PlistFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;
using namespace std::literals;

namespace {

fs::path root;

void seed(std::string_view target, std::string_view name, std::string_view bytes);

void seed(std::string_view target, std::string_view name, const Bytes& bytes) {
    seed(target, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void seed(std::string_view target, std::string_view name, std::string_view bytes) {
    const fs::path folder = root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + (folder / name).string());
}

void textSeeds() {
    const std::pair<std::string_view, std::string_view> texts[] = {
        {"ascii", "  Hello, World!\r\n\t"},
        {"decomposed", "Cafe\xCC\x81 \xE2\x80\xA8 Zoe\xCC\x88\0cafe\xCC\x81"sv},
        {"emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
                  "\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9"},
        {"cases", "\xCE\x91\xCE\xA3 \xC4\xB0stanbul \xC3\x9F \xEF\xAC\x81 \xE1\xBE\x88"},
        {"scripts",
         "\xED\x95\x9C\xEA\xB8\x80 \xE0\xA4\xA8\xE0\xA4\xBF \xD9\xA3\xD9\xA4 \xE2\x80\x8F\xE2\x80\x8E"},
        {"ill-formed", "ok \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82 \xFF end"},
    };
    for (const auto& [name, text] : texts)
        seed("FuzzText", name, text);
}

// A binary list of `levels` arrays, each holding the next one twice, around one text: libplist's writer
// never shares a container, so this is written byte by byte (one-byte offsets and references).
std::string sharedReferences(int levels) {
    std::string out = "bplist00";
    std::string offsets;
    for (int level = 0; level < levels; ++level) {
        offsets += static_cast<char>(out.size());
        out += '\xA2';
        out += static_cast<char>(level + 1);
        out += static_cast<char>(level + 1);
    }
    offsets += static_cast<char>(out.size());
    out += "\x54leaf";
    const std::size_t table = out.size();
    out += offsets;
    out += std::string(6, '\0');
    out += "\x01\x01";
    out += std::string(7, '\0') + static_cast<char>(levels + 1);
    out += std::string(8, '\0');
    out += std::string(7, '\0') + static_cast<char>(table);
    return out;
}

void plistSeeds() {
    const PlistDictionary info = DeviceInfo{"Ana’s iPhone",     "Ana",
                                            "iPhone14,2",       "17.1",
                                            Date{1700000000.5}, "00008110-001A2B3C4D5E6F70"}
                                     .dictionary();
    const PlistDictionary everything = {
        {"text", std::string("caf\xC3\xA9 \xF0\x9F\x98\x80")},
        {"integer", std::int64_t{-42}},
        {"real", 2.5},
        {"flag", true},
        {"date", Date{978307200.25}},
        {"data", Bytes{0x00, 0x01, 0xFE, 0xFF}},
        {"uid", PlistUID{7}},
        {"array", PlistArray{std::string("a"), PlistArray{}, PlistDictionary{}}},
    };
    const PlistDictionary openStepSafe = {
        {"text", std::string("quoted \"value\" \\ \n")},
        {"bare", std::string("/var/mobile-1.0")},
        {"data", Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x00}},
        {"nested", PlistArray{PlistDictionary{{"k", std::string("v")}}, PlistArray{std::string("x")}}},
    };
    seed("FuzzPlist", "info.xml", PlistFixture::encode(info, PlistFormat::xml));
    seed("FuzzPlist", "info.bplist", PlistFixture::encode(info, PlistFormat::binary));
    seed("FuzzPlist", "everything.xml", PlistFixture::encode(everything, PlistFormat::xml));
    seed("FuzzPlist", "everything.bplist", PlistFixture::encode(everything, PlistFormat::binary));
    seed("FuzzPlist", "manifest.bplist",
         PlistFixture::encode(BackupFixture::manifestDictionary(true), PlistFormat::binary));
    seed("FuzzPlist", "status.xml",
         PlistFixture::encode(BackupFixture::statusDictionary(Date{1700000000}), PlistFormat::xml));
    seed("FuzzPlist", "nested.openstep", PlistFixture::encode(openStepSafe, PlistFormat::openStep));
    // Near the limits: nesting within the reader's depth (the text forms less deep, as they indent each
    // level), and shared references that expand to a tree of 2^12 leaves.
    const auto nested = [](int depth) {
        PlistValue value = std::string("bottom");
        for (int level = 0; level < depth; ++level)
            value = PlistArray{value};
        return value;
    };
    seed("FuzzPlist", "deep.bplist", PlistFixture::encode(nested(250), PlistFormat::binary));
    seed("FuzzPlist", "deep.xml", PlistFixture::encode(nested(120), PlistFormat::xml));
    seed("FuzzPlist", "deep.openstep", PlistFixture::encode(nested(60), PlistFormat::openStep));
    seed("FuzzPlist", "shared.bplist", sharedReferences(12));
    seed("FuzzPlist", "strings.openstep",
         "/* comment */ \"key\" = \"\\U00e9\\Ud83d\\Ude00\\101\";\n// line\nbare;\nother = <0a0b 0c>;\n");
}

void chatArchiveSeeds() {
    const nlohmann::json chats = nlohmann::json::array(
        {{{"id", "491701234567@s.whatsapp.net"}, {"title", "Ana </script>"}, {"count", 12}, {"muted", false}},
         {{"id", "group@g.us"}, {"title", "Fam\xC3\xADlia \xE2\x80\xA8"}, {"members", {1, 2.5, nullptr}}}});
    const nlohmann::json archive = {{"language", "pt-BR"}, {"strings", {{"title", "Arquivo"}}}};
    seed("FuzzChatArchiveJSON", "chats.js", ChatArchiveJSON::assignment("CHATS", chats));
    seed("FuzzChatArchiveJSON", "archive.js",
         ChatArchiveJSON::assignment("ARCHIVE", archive) +
             ChatArchiveJSON::assignment("ARCHIVE_BASE", archive) +
             ChatArchiveJSON::assignment("__CHAT_PAYLOAD", chats));
    seed("FuzzChatArchiveJSON", "hand-written.js",
         "// edited\nwindow['CHATS'] = [{\"a\": \"}\\\"]\"}];\nwindow.ARCHIVE\n  =\n  {\"x\": [1, {}]}\n;\n"
         "window[\"__CHAT_PAYLOAD\"] = {\"m\": \"\\u00e9\"};");
}

void fileArchiveSeeds() {
    ArchivedFile withKey;
    withKey.encryptionKey = KeyedArchiveFixture::persistentKey(3);
    ArchivedFile withoutKey;
    withoutKey.size = std::nullopt;
    ArchivedFile shortKey;
    shortKey.encryptionKey = Bytes{1, 2, 3, 4};
    shortKey.size = -1;
    seed("FuzzMBFileArchive", "key.xml", KeyedArchiveFixture::xml(withKey));
    seed("FuzzMBFileArchive", "key.bplist", KeyedArchiveFixture::binary(withKey));
    seed("FuzzMBFileArchive", "no-key.xml", KeyedArchiveFixture::xml(withoutKey));
    seed("FuzzMBFileArchive", "short-key.bplist", KeyedArchiveFixture::binary(shortKey));
    // Odd shapes: the key as NS.bytes beside a real-number size and a root given as a bare number.
    const PlistArray objects = {std::string("$null"),
                                PlistDictionary{{"Size", 12.75}, {"EncryptionKey", std::int64_t{2}}},
                                PlistDictionary{{"NS.bytes", KeyedArchiveFixture::persistentKey(12)}}};
    seed("FuzzMBFileArchive", "odd.xml",
         KeyedArchiveFixture::encode(KeyedArchiveFixture::archive(objects, PlistValue(std::int64_t{1})),
                                     PlistFormat::xml));
    Bytes scanned = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
    const Bytes key = KeyedArchiveFixture::persistentKey(7);
    scanned.insert(scanned.end(), key.begin(), key.end());
    seed("FuzzMBFileArchive", "scanned.bin", scanned);
}

void keyBagSeeds() {
    // The fuzz target unlocks with "password" and iteration counts of 1, as these bags are written.
    const auto withPersistentKey = [](const KeyBagLayout& layout) {
        Bytes bag = KeyBagFixture::write(layout);
        const Bytes key =
            KeyBagFixture::persistentKey(1, layout.classKeys.front().key, KeyBagFixture::sampleKey(99));
        const Bytes trailer = KeyBagFixture::record("PKEY", key);
        bag.insert(bag.end(), trailer.begin(), trailer.end());
        return bag;
    };
    seed("FuzzKeyBag", "two-stage", withPersistentKey(KeyBagFixture::standardLayout("password", 1, 1, 4)));
    seed("FuzzKeyBag", "sha1-only",
         withPersistentKey(KeyBagFixture::standardLayout("password", 1, std::nullopt, 2)));
    KeyBagLayout odd = KeyBagFixture::standardLayout("password", 1, 1, 3);
    odd.classKeys[1].wrap = 1;
    odd.classKeys[1].wrappedKey = Bytes(40, 0x77);
    odd.classKeys[2].writeClass = false;
    seed("FuzzKeyBag", "odd-classes", KeyBagFixture::write(odd));
    seed("FuzzKeyBag", "wrong-password",
         KeyBagFixture::write(KeyBagFixture::standardLayout("other", 1, 1, 1)));
}

void dedupeSeeds() {
    using Tree = DedupeTree;
    const auto index = [](const auto& table, const auto& value) {
        std::size_t at = 0;
        while (at < table.size() && table[at] != value)
            ++at;
        return at;
    };
    const auto folder = [&](std::string_view name) { return index(Tree::folderNames(), name); };
    const auto file = [&](std::string_view name) { return index(Tree::fileNames(), name); };
    const auto jid = [&](std::string_view name) { return index(Tree::jids(), name); };
    const auto size = [&](std::size_t bytes) { return index(Tree::sizes(), bytes); };
    const auto photo = [&](std::string_view name, std::size_t bytes) {
        return Tree::Entry{file(name), size(bytes), Tree::EntryKind::file};
    };
    const auto link = [&](std::string_view folderName, std::string_view fileName) {
        return Tree::Link{folder(folderName), file(fileName)};
    };
    const std::string anna = "4915100000001@s.whatsapp.net", lid = "123456789012345@lid";
    const std::string phone = "4915100000002";

    // An archived chat's folder and an older folder named after its identifier share a photo.
    Tree onePair;
    onePair.folders = {
        {folder("Anna"), Tree::FolderShape::transcripts, 0, {photo("a.jpg", 5), photo("b.jpg", 3)}},
        {folder(anna), Tree::FolderShape::transcripts, 0, {photo("A.JPG", 5), photo("c.jpg", 2)}}};
    onePair.recorded = {{folder("Anna"), jid(anna)}};
    onePair.chats = {
        {folder("Anna"), jid(anna), {link("Anna", "a.jpg"), link("Anna", "b.jpg"), link(anna, "c.jpg")}}};
    seed("FuzzDedupe", "one-pair", encodeDedupeTree(onePair));

    // The chat's folder shares files with two older folders, and one of those with a third.
    Tree chain = onePair;
    chain.folders.push_back({folder("Anna Lima"),
                             Tree::FolderShape::transcriptsWithExtraLink,
                             file("a.jpg"),
                             {photo("b.jpg", 3), photo("c.jpg", 2), photo("noext", 1)}});
    chain.folders.push_back(
        {folder(lid), Tree::FolderShape::plain, 0, {photo("noext", 1), photo("c-2.jpg", 8)}});
    chain.recorded.push_back({folder("Anna Lima"), jid("4915100000009@s.whatsapp.net")});
    chain.chats[0].links.push_back(link("Anna Lima", "noext"));
    seed("FuzzDedupe", "chain-of-three", encodeDedupeTree(chain));

    // Without a chat list: folders named after a phone number or an identifier absorb named ones.
    Tree passTwo;
    passTwo.chatList = false;
    passTwo.folders = {
        {folder(phone), Tree::FolderShape::transcripts, 0, {photo("a.jpg", 1), photo("b.jpg", 2)}},
        {folder("Bob & Co #1 %20"),
         Tree::FolderShape::transcripts,
         0,
         {photo("a.jpg", 1), photo("x&y #%.jpg", 4), {file("b.jpg"), size(2), Tree::EntryKind::folder}}},
        {folder(lid), Tree::FolderShape::plain, 0, {photo("Foto \xC3\xA9.jpg", 6)}},
        {folder("Jose\xCC\x81"),
         Tree::FolderShape::transcripts,
         0,
         {photo("Foto e\xCC\x81.jpg", 6), {file("noext"), 0, Tree::EntryKind::finderMetadata}}}};
    passTwo.recorded = {{folder(phone), jid("5@s.whatsapp.net")},
                        {folder("Bob & Co #1 %20"), jid(anna)},
                        {folder("Jose\xCC\x81"), jid(lid)}};
    seed("FuzzDedupe", "pass-two", encodeDedupeTree(passTwo));

    // Folders beside the export's that are not its own: one holds copies of the chat's photos, the others
    // have names no chat folder has (not one path component, not UTF-8, reserved).
    Tree userFolders = onePair;
    userFolders.folders.push_back(
        {folder("My Photos"), Tree::FolderShape::transcripts, 0, {photo("a.jpg", 5), photo("b.jpg", 3)}});
    userFolders.folders.push_back(
        {folder("old\\4915100000003@s.whatsapp.net"), Tree::FolderShape::plain, 0, {photo("a.jpg", 5)}});
    userFolders.folders.push_back({folder("\xFF\xFE bad"), Tree::FolderShape::plain, 0, {photo("b.jpg", 3)}});
    userFolders.folders.push_back({folder("Avatars"), Tree::FolderShape::plain, 0, {photo("a.jpg", 5)}});
    userFolders.chats[0].links.push_back(link("My Photos", "a.jpg"));
    seed("FuzzDedupe", "user-folders", encodeDedupeTree(userFolders));

    // A symbolic link named after the chat's identifier that leads to its folder, and odd entries: a
    // link, a file being written, a subfolder.
    Tree links;
    links.folders = {{folder("Anna"),
                      Tree::FolderShape::transcripts,
                      0,
                      {photo("a.jpg", 5),
                       {file("b.jpg"), 0, Tree::EntryKind::link},
                       {file("c.jpg"), size(1), Tree::EntryKind::unfinishedWrite}}},
                     {folder(anna), Tree::FolderShape::link, 0},
                     {folder("anna"),
                      Tree::FolderShape::plain,
                      0,
                      {photo("a.jpg", 5), {file("c.jpg"), size(2), Tree::EntryKind::folder}}}};
    links.recorded = {{folder("Anna"), jid(anna)}, {folder("anna"), jid("5@s.whatsapp.net")}};
    links.chats = {{folder("Anna"),
                    jid(anna),
                    {link(anna, "a.jpg"), {folder("anna"), file("c.jpg") + Tree::fileNames().size()}}}};
    seed("FuzzDedupe", "link", encodeDedupeTree(links));

    // A run stopped midway left its record: one merge half done, one done to its end.
    Tree stopped = chain;
    stopped.interrupted = {{0, 1, false, {1, 0, 2, 1, 0}}, {2, 3, true, {}}};
    seed("FuzzDedupe", "interrupted", encodeDedupeTree(stopped));

    // A chat list without its "ARCHIVE" line, given as the content root.
    Tree noArchiveLine = onePair;
    noArchiveLine.archiveLine = false;
    noArchiveLine.fromExportRoot = false;
    seed("FuzzDedupe", "no-archive-line", encodeDedupeTree(noArchiveLine));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        root = argv[1];
        textSeeds();
        plistSeeds();
        chatArchiveSeeds();
        fileArchiveSeeds();
        keyBagSeeds();
        dedupeSeeds();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FuzzSeeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
