// Writes the seed corpus of every fuzz target: a few valid inputs of each shape, built by the fixture code.
//   FuzzSeeds <folder>   writes <folder>/<Target>/<name> for each target
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "Archive/ChatArchiveJSON.hpp"
#include "Archive/ChatArchiveWriter.hpp"
#include "Backup/ManifestStore.hpp"
#include "Backup/PlistSupport.hpp"
#include "BackupFixture.hpp"
#include "ChatStorageFixture.hpp"
#include "ContactsFixture.hpp"
#include "DedupeTreeFixture.hpp"
#include "Export/ExportPreferences.hpp"
#include "Export/FolderManifest.hpp"
#include "FuzzDatabase.hpp"
#include "KeyBagFixture.hpp"
#include "KeyedArchiveFixture.hpp"
#include "ManifestFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "PlistFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;
using namespace std::literals;

namespace {

// Base folder of the whole corpus. main() sets it from the command line before the first generator
// runs, and every path that seed() writes is built beneath it, so a call made earlier would write
// relative to the current folder.
fs::path root;

// Declared ahead because the overload for Bytes just below hands its work to this one, which is
// defined after it.
void seed(std::string_view target, std::string_view name, std::string_view bytes);

// Views the bytes as characters without copying them. The view is used only during the call, so a
// temporary argument is fine: it lives until the file has been handled.
void seed(std::string_view target, std::string_view name, const Bytes& bytes) {
    seed(target, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes one corpus file in binary mode, so that line ends and NUL bytes reach the file unchanged.
// A file of the same name from an earlier run is replaced, but files under other names stay: a
// renamed seed leaves its old file behind until the folder is emptied.
void seed(std::string_view target, std::string_view name, std::string_view bytes) {
    // The target's name is the folder's name, so a misspelt target makes a new folder instead of
    // failing.
    const fs::path folder = root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open already leaves the stream in its failed state and the write does not clear
    // that, so this one test covers the open as well. The exception ends the whole run through the
    // handler in main().
    if (!out)
        throw std::runtime_error("could not write " + (folder / name).string());
}

void textSeeds() {
    // Views need a length of their own where a text holds a NUL: the "decomposed" entry carries
    // the sv suffix for that, as a conversion from a plain pointer would end the text at the NUL
    // and drop the word after it. All the views point at literals, which live as long as the
    // program.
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
    // The layout is the eight-byte header, the objects, the offset table and a 32-byte trailer.
    // With 12 levels the arrays start at 8, 11, 14 and so on up to 41, the text at 44 and the
    // table at 49. The table has 13 one-byte entries, so the list takes 49 + 13 + 32 = 94 bytes
    // and still expands to 4096 leaves.
    std::string out = "bplist00";
    std::string offsets;
    // Object numbers follow the order of writing: array `level` refers twice to object level + 1,
    // and the last array refers to the text. Each offset must be noted before its object is
    // appended, since out.size() is then the object's first byte.
    for (int level = 0; level < levels; ++level) {
        offsets += static_cast<char>(out.size());
        // The high half of this marker says array and the low half gives its count, 2, so exactly
        // two one-byte references must follow.
        out += '\xA2';
        out += static_cast<char>(level + 1);
        out += static_cast<char>(level + 1);
    }
    offsets += static_cast<char>(out.size());
    // The marker 0x54 is an ASCII text of length 4, which has to match the four letters after it.
    out += "\x54leaf";
    // Taken before the offsets are appended, because the trailer has to point at the table's first
    // byte. The position is 13 + 3 * levels and is stored in a single byte below, so `levels` may
    // be at most 80, which gives 253; 81 would give 256 and wrap to 0.
    const std::size_t table = out.size();
    out += offsets;
    // Start of the trailer: six bytes left at zero, then the widths of an offset and of a
    // reference, one byte each. The runs of zeros are built with a count because a literal
    // converted to a string would end at its first NUL.
    out += std::string(6, '\0');
    out += "\x01\x01";
    // The trailer's last three fields are eight-byte big-endian numbers: the object count (the
    // arrays and the one text), the root's number, which is 0 for the outermost array, and the
    // table's position. Only the lowest byte is ever set, hence seven zeros before it.
    out += std::string(7, '\0') + static_cast<char>(levels + 1);
    out += std::string(8, '\0');
    out += std::string(7, '\0') + static_cast<char>(table);
    return out;
}

void plistSeeds() {
    // The realistic case: the dictionary that the fixture makes for a device, written below in
    // both XML and binary. Its name has a typographic apostrophe, so the text is not plain ASCII.
    const PlistDictionary info = DeviceInfo{"Ana’s iPhone",     "Ana",
                                            "iPhone14,2",       "17.1",
                                            Date{1700000000.5}, "00008110-001A2B3C4D5E6F70"}
                                     .dictionary();
    // One value of each kind the list type can hold, with an empty array and an empty dictionary
    // nested in the last one. It goes out as XML and binary only, since the text format has no
    // notation of its own for numbers, flags, dates or UIDs.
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
    // Holds nothing but texts, data, arrays and dictionaries, the four kinds the text format
    // knows. The values differ in what they ask of its syntax: quotes, a backslash and a line
    // break need escaping, while the path consists of characters that may stand without quotes.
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
        // Wraps from the inside out: the text is the innermost value and each pass puts one more
        // array around the value so far. nested(2) is [["bottom"]], and nested(0) would be the
        // text alone.
        PlistValue value = std::string("bottom");
        for (int level = 0; level < depth; ++level)
            value = PlistArray{value};
        return value;
    };
    seed("FuzzPlist", "deep.bplist", PlistFixture::encode(nested(250), PlistFormat::binary));
    seed("FuzzPlist", "deep.xml", PlistFixture::encode(nested(120), PlistFormat::xml));
    seed("FuzzPlist", "deep.openstep", PlistFixture::encode(nested(60), PlistFormat::openStep));
    seed("FuzzPlist", "shared.bplist", sharedReferences(12));
    // Key and value pairs without enclosing braces, as in a strings file. The text has both
    // comment styles, a character escaped as a surrogate pair, an octal escape, a key with no
    // value and hex data with a space inside. The doubled backslashes are for C++: the file holds
    // single ones, which the plist reader has to resolve.
    seed("FuzzPlist", "strings.openstep",
         "/* comment */ \"key\" = \"\\U00e9\\Ud83d\\Ude00\\101\";\n// line\nbare;\nother = <0a0b 0c>;\n");
}

void chatArchiveSeeds() {
    // The titles hold what is awkward inside a script: a closing script tag, which would end an
    // inline script early, and U+2028, which older JavaScript counts as a line end even within a
    // string. The member list mixes an integer, a real number and a null.
    const nlohmann::json chats = nlohmann::json::array(
        {{{"id", "491701234567@s.whatsapp.net"}, {"title", "Ana </script>"}, {"count", 12}, {"muted", false}},
         {{"id", "group@g.us"}, {"title", "Fam\xC3\xADlia \xE2\x80\xA8"}, {"members", {1, 2.5, nullptr}}}});
    const nlohmann::json archive = {{"language", "pt-BR"}, {"strings", {{"title", "Arquivo"}}}};
    seed("FuzzChatArchiveJSON", "chats.js", ChatArchiveJSON::assignment("CHATS", chats));
    // Three assignments follow one another in one file, and the name ARCHIVE is also the beginning
    // of ARCHIVE_BASE, so a search for the shorter name comes across the longer one too.
    seed("FuzzChatArchiveJSON", "archive.js",
         ChatArchiveJSON::assignment("ARCHIVE", archive) +
             ChatArchiveJSON::assignment("ARCHIVE_BASE", archive) +
             ChatArchiveJSON::assignment("__CHAT_PAYLOAD", chats));
    // Spellings an editor could leave: bracket access with either kind of quote, an assignment
    // spread over several lines and no line break at the end. The first value holds the text }"]
    // inside a string, so the end of the array cannot be found by counting brackets without
    // following strings and their escapes.
    seed("FuzzChatArchiveJSON", "hand-written.js",
         "// edited\nwindow['CHATS'] = [{\"a\": \"}\\\"]\"}];\nwindow.ARCHIVE\n  =\n  {\"x\": [1, {}]}\n;\n"
         "window[\"__CHAT_PAYLOAD\"] = {\"m\": \"\\u00e9\"};");
}

void fileArchiveSeeds() {
    ArchivedFile withKey;
    withKey.encryptionKey = KeyedArchiveFixture::persistentKey(3);
    ArchivedFile withoutKey;
    // An absent size is a different value from a size of 0, so this file states neither a key nor
    // a length.
    withoutKey.size = std::nullopt;
    ArchivedFile shortKey;
    // A key of only four bytes and a negative size: both members have the right type, and only
    // their content is out of the ordinary.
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
    // The numbers are positions in `objects`: the root 1 is the dictionary with the size, and its
    // EncryptionKey 2 is the dictionary with NS.bytes. Inserting or moving an entry changes what
    // they refer to. Keyed archives normally refer by UID, so plain integers are part of the
    // oddity.
    seed("FuzzMBFileArchive", "odd.xml",
         KeyedArchiveFixture::encode(KeyedArchiveFixture::archive(objects, PlistValue(std::int64_t{1})),
                                     PlistFormat::xml));
    // Plain words come first and the key's bytes directly after them. No key of any dictionary
    // leads to these bytes, so only a search through the raw data can come upon them.
    Bytes scanned = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
    const Bytes key = KeyedArchiveFixture::persistentKey(7);
    scanned.insert(scanned.end(), key.begin(), key.end());
    seed("FuzzMBFileArchive", "scanned.bin", scanned);
}

void keyBagSeeds() {
    // The fuzz target unlocks with "password" and iteration counts of 1, as these bags are written.
    const auto withPersistentKey = [](const KeyBagLayout& layout) {
        // The bag is written first and the record appended to it, so its own bytes are the same as
        // without the record. Both come from one layout, which ties the file key to a class that
        // the bag really contains.
        Bytes bag = KeyBagFixture::write(layout);
        // Uses the first class of the layout, so a layout passed in here must have at least one
        // class key: front() on an empty list is undefined.
        const Bytes key =
            KeyBagFixture::persistentKey(1, layout.classKeys.front().key, KeyBagFixture::sampleKey(99));
        const Bytes trailer = KeyBagFixture::record("PKEY", key);
        bag.insert(bag.end(), trailer.begin(), trailer.end());
        return bag;
    };
    // The arguments after the password are the iteration counts of the two derivation stages and
    // the number of classes. std::nullopt in the next seed leaves one stage out, which gives the
    // older kind of bag with a single stage.
    seed("FuzzKeyBag", "two-stage", withPersistentKey(KeyBagFixture::standardLayout("password", 1, 1, 4)));
    seed("FuzzKeyBag", "sha1-only",
         withPersistentKey(KeyBagFixture::standardLayout("password", 1, std::nullopt, 2)));
    // Three classes are asked for because the lines below change those at positions 1 and 2, while
    // the first stays regular. The changes are made to the layout before it is written, so the bag
    // around them is put together in the usual way.
    KeyBagLayout odd = KeyBagFixture::standardLayout("password", 1, 1, 3);
    odd.classKeys[1].wrap = 1;
    // Forty bytes is the length of a 32-byte key after AES key wrap, so this replacement has a
    // believable length and differs only in its content.
    odd.classKeys[1].wrappedKey = Bytes(40, 0x77);
    odd.classKeys[2].writeClass = false;
    seed("FuzzKeyBag", "odd-classes", KeyBagFixture::write(odd));
    // Well formed in every part, but made for another password than the one the target tries, so
    // the input gets as far as the unlocking. It is the one bag here made with a single class.
    seed("FuzzKeyBag", "wrong-password",
         KeyBagFixture::write(KeyBagFixture::standardLayout("other", 1, 1, 1)));
}

void folderManifestSeeds() {
    // Chat identifiers mapped to folder names, from no entry at all to texts that JSON has to
    // escape. The last identifier contains a NUL and therefore gives its length: n, u, l, NUL, @,
    // l, i, d are 8 bytes, and without the count the text would end after "nul".
    const std::pair<std::string_view, FolderManifest::Folders> maps[] = {
        {"empty.json", {}},
        {"three-domains.json",
         {{"5511987654321@s.whatsapp.net", "Alice"},
          {"120363012345678901@g.us", "Bob Silva"},
          {"98765432109876@lid", "Caf\xC3\xA9"}}},
        {"odd-texts.json",
         {{"55119/876\\54321@s.whatsapp.net", "Taxes 2025"},
          {"tab\t\"quoted\"@g.us", "Caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80"},
          {std::string("nul\0@lid", 8), "+55 11 98765-4321"}}},
    };
    for (const auto& [name, folders] : maps)
        seed("FuzzFolderManifest", name, FolderManifest::serialize(folders));
    // Hand-made: the flat form, unusable entries beside a usable one, another spelling of a folder, a
    // number among the folders (no manifest), a byte-order mark and a repeated key.
    seed("FuzzFolderManifest", "flat.json", R"({"1@s.whatsapp.net":"Alice","2@s.whatsapp.net":"Bob Silva"})");
    seed("FuzzFolderManifest", "unusable.json",
         R"({"folders":{"":"Alice","a@lid":"..","b@lid":"_Viewer","c@lid":".hidden","d@lid":"a\/b",)"
         R"("e@lid":"CAFE\u0301","f@lid":"Taxes 2025"},"version":7,"other":[1,null]})");
    seed("FuzzFolderManifest", "number.json", R"({"folders":{"a@lid":"Alice","n":3},"version":1})");
    seed("FuzzFolderManifest", "marked.json", "\xEF\xBB\xBF{\"a@lid\":\"Alice\",\"a@lid\":\"Bob Silva\"}");

    // The archive's chat list as the archive writer writes it.
    ArchiveMessage dated{.id = 1, .sender = "Ana", .timestamp = 1700000000.0, .text = "ol\xC3\xA1"};
    ArchiveMessage photo{.id = 2, .fromMe = true, .sender = "You", .timestamp = 1700000060.0};
    // The media path starts with the name of the chat's folder, matching the first chat below,
    // which is the one that contains this message. The message itself has no text.
    photo.media = ArchiveMedia{MediaKind::photos, "Alice/2023-11-14 photo.jpg", "2023-11-14 photo.jpg", true};
    const auto chat = [](const std::string& id, const std::string& name, const std::string& jid,
                         const std::string& folder, const std::vector<ArchiveMessage>& messages) {
        // Whether a chat is a group is derived from the end of its identifier, so the flag cannot
        // contradict it: of the three chats below only the second ends in @g.us and becomes a
        // group.
        return ArchiveChat{.id = id,
                           .name = name,
                           .jid = jid,
                           .folder = folder,
                           .isGroup = jid.ends_with("@g.us"),
                           .messages = messages,
                           .avatarRelativePath = std::nullopt};
    };
    // The chats cover two messages with one media file, a group with a single message, and a chat
    // with no messages at all, which still has to appear in the list.
    const std::vector<ArchiveChat> chats = {
        chat("5511987654321_s.whatsapp.net", "Alice", "5511987654321@s.whatsapp.net", "Alice",
             {dated, photo}),
        chat("120363012345678901_g.us", "Bob's group", "120363012345678901@g.us", "Bob Silva", {dated}),
        chat("98765432109876_lid", "Caf\xC3\xA9", "98765432109876@lid", "Caf\xC3\xA9", {}),
    };
    // The writer produces a whole archive on disk, of which only the chat list is kept as a seed.
    // The folder object has to stay in scope until that file has been read back.
    corvale::testing::TempDir temp;
    ChatArchiveWriter::write(temp.path(), chats, TranscriptStyle::brazilianPortuguese());
    seed("FuzzFolderManifest", "chats.js",
         corvale::testing::readFile(temp / "messages" / "_viewer" / "data" / "chats.js"));
    // Entries that are usable only in part: an empty identifier, a missing one, the same
    // identifier with two different folders, a folder named "..", and a number and an array where
    // objects belong.
    seed(
        "FuzzFolderManifest", "hand-written-chats.js",
        "window.ARCHIVE = {};\nwindow.CHATS=[{\"jid\":\"\",\"folder\":\"Taxes 2025\"},{\"folder\":\"Alice\"},"
        "{\"jid\":\"x@lid\",\"folder\":\"CAFE\\u0301\"},{\"jid\":\"x@lid\",\"folder\":\"Bob Silva\"},"
        "{\"jid\":\"y@lid\",\"folder\":\"..\"},7,[]];\n");
}

void preferencesSeeds() {
    // Lengths 0 to 4, so that base64 ends in each possible way: one byte leaves two padding signs,
    // two bytes leave one, three leave none. The bytes 0xFB and 0xFF also bring in the two
    // characters that are neither letters nor digits: in the standard alphabet 0xFB gives +w== and
    // 0xFB 0xFF gives +/8=.
    const std::vector<std::uint8_t> bookmarks[] = {
        {}, {0xFB}, {0xFB, 0xFF}, {0, 1, 0xFE}, {'b', 'o', 'o', 'k'}};
    // Every combination of present and absent fields, the bookmarks of each length of final group.
    for (unsigned mask = 0; mask < 16; ++mask) {
        // Each bit of `mask` stands for one field, and a new value starts every pass, so a field
        // whose bit is clear stays unset. Mask 0 gives the preferences with none of them, mask 15
        // those with all four.
        ExportPreferences value;
        if (mask & 1)
            value.lastBackupPath = "/Users/me/Library/Application Support/MobileSync/Backup/00008110-001A";
        if (mask & 2)
            value.lastDestinationPath = "/Users/me/Desktop/Exporta\xC3\xA7\xC3\xA3o \"chats\" \\ \t";
        // The index runs through all five bookmarks: the masks with this bit are 4 to 7 and 12 to
        // 15, whose remainders are 4, 0, 1, 2, 2, 3, 4, 0. Remainder 0 picks the empty bookmark,
        // so masks 5 and 15 have one that is set but holds no bytes.
        if (mask & 4)
            value.lastBackupBookmark = bookmarks[mask % std::size(bookmarks)];
        // Shifted by one, so that a mask with both bookmarks never uses the same one twice: mask
        // 12 takes number 2 above and number 3 here.
        if (mask & 8)
            value.lastDestinationBookmark = bookmarks[(mask + 1) % std::size(bookmarks)];
        seed("FuzzPreferences", "fields-" + std::to_string(mask) + ".json", value.encoded());
    }
    // Hand-made: spaced and reordered, unknown and null members, a byte-order mark, escapes, a bookmark
    // whose last group has bits to spare, a repeated key, and a wrong type.
    const std::pair<std::string_view, std::string_view> odd[] = {
        {"spaced.json", "{ \"lastDestinationBookmark\" : \"Zm8=\" ,\n \"other\": [1, null, {}],\n"
                        "  \"lastBackupPath\" : \"/b\" }"},
        {"null.json", R"({"lastBackupPath":"/b","lastBackupBookmark":null})"},
        {"marked.json", "\xEF\xBB\xBF{\"lastDestinationPath\":\"\\/d\"}"},
        {"escapes.json", R"({"lastBackupPath":"\u00e9\ud83d\ude00\u0000\u2028","lastDestinationPath":""})"},
        {"spare-bits.json", R"({"lastBackupBookmark":"Zm9=","lastDestinationBookmark":"Zh=="})"},
        {"repeated.json", R"({"lastBackupPath":"/a","lastBackupPath":"/b"})"},
        {"wrong-type.json", R"({"lastBackupPath":5,"lastDestinationPath":"/d"})"},
    };
    // For the spare-bits entry: Zm9= stands for the same two bytes as Zm8=, and Zh== for the same
    // byte as Zg==, because the last character has bits that no byte uses. Encoding the decoded
    // value again therefore gives a different text from the one read.
    for (const auto& [name, text] : odd)
        seed("FuzzPreferences", name, text);
}

void recordSeeds() {
    folderManifestSeeds();
    preferencesSeeds();
}

// SQL texts that build a chat database and an address book in one file, as FuzzChatDatabase reads it:
// the fixtures' tables of both column generations with rows, and shapes WhatsApp never writes.
std::string chatRows(ColumnChoice choice) {
    // The names are bound by position, so this list must keep the order in which the fixture
    // returns them. They are all used as text in the SQL below, so two that changed places would
    // put values under the wrong columns.
    const auto [chatJID, partner, memberName, memberJID, pushJID, pushName, date, text, fromMe, from, path] =
        ChatStorageFixture::columns(choice);
    // The keys tie the tables together. Messages 10 and 11 belong to chat 1 with the later key
    // bearing the earlier date, so ordering by key and by date differ. Message 12 has no text, but
    // a group member (7) and a media file; 13 has no date. The last media row names message 99,
    // which does not exist. The push name's identifier differs from the member's only in letter
    // case.
    return "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZSESSIONTYPE, " + chatJID + ", " + partner +
           ") VALUES (1, 1, 4, 0, '5511987654321@s.whatsapp.net', 'Ana'), (2, 1, 2, 1, "
           "'120363000000000001@g.us', 'Fam\u00edlia'), (3, 1, 1, 0, '100000000000001@lid', '+55 11 9');\n"
           "INSERT INTO ZWAGROUPMEMBER (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, " +
           memberName + ", ZFIRSTNAME, " + memberJID +
           ") VALUES (7, 2, 1, 2, 'Carla Dias', 'Carla', '5511922223333@s.whatsapp.net');\n"
           "INSERT INTO ZWAPROFILEPUSHNAME (Z_PK, Z_ENT, Z_OPT, " +
           pushJID + ", " + pushName + ") VALUES (1, 5, 1, '5511922223333@S.whatsapp.net', 'Carlinha');\n" +
           "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, " + date + ", " + text + ", " + fromMe +
           ", " + from +
           ", ZPUSHNAME, ZGROUPMEMBER) VALUES (10, 4, 1, 1, 100.5, 'hi', 0, '5511987654321@s.whatsapp.net', "
           "NULL, NULL), (11, 4, 1, 1, 50, 'earlier', 1, NULL, NULL, NULL), (12, 4, 1, 2, 10, NULL, 0, "
           "'120363000000000001@g.us', 'Carlinha', 7), (13, 4, 1, 3, NULL, 'lid', 0, '100000000000001@lid', "
           "NULL, NULL);\n"
           "INSERT INTO ZWAMEDIAITEM (Z_PK, Z_ENT, Z_OPT, ZMESSAGE, " +
           path +
           ") VALUES (1, 3, 1, 12, 'Media/120363000000000001@g.us/a/b/x.jpg'), (2, 3, 1, 13, "
           "'Media/100000000000001@lid/c/d/voice.opus'), (3, 3, 1, 99, 'Media/5511987654321@s.whatsapp.net/"
           "e/f/orphan.pdf');\n";
}

std::string contactRows(ColumnChoice choice) {
    // The first contact has the number of chat 3's @lid identifier, written without the suffix
    // here and with it in the other generation. The second has neither a full nor a given name,
    // only a business name, and its number is that of chat 1.
    if (choice == ColumnChoice::first)
        return "INSERT INTO ZWAADDRESSBOOKCONTACT (Z_ENT, Z_OPT, ZFULLNAME, ZGIVENNAME, ZBUSINESSNAME, "
               "ZWHATSAPPID, ZLID, ZPHONENUMBER, ZLOCALIZEDPHONENUMBER) VALUES (1, 1, 'Bruno Lima', 'Bruno', "
               "NULL, '5511911112222@s.whatsapp.net', '100000000000001', '+55 11 91111-2222', NULL), (1, 1, "
               "NULL, NULL, 'Padaria', '5511987654321', NULL, NULL, '(11) 98765-4321');\n";
    return "INSERT INTO ZWAADDRESSBOOKCONTACT (Z_ENT, Z_OPT, ZDISPLAYNAME, ZFIRSTNAME, ZCONTACTJID, ZLID, "
           "ZLOCALIZEDPHONENUMBER) VALUES (1, 1, 'Bruno Lima', 'Bruno', '5511911112222@s.whatsapp.net', "
           "'100000000000001@lid', '91111-2222');\n";
}

void chatDatabaseSeeds() {
    // Each text creates the tables before it fills them, for the chats and then for the contacts.
    // The same `choice` has to go to all four calls, or the rows would name columns that the
    // schema does not have.
    for (const ColumnChoice choice : {ColumnChoice::first, ColumnChoice::second})
        seed("FuzzChatDatabase", choice == ColumnChoice::first ? "first-columns.sql" : "second-columns.sql",
             ChatStorageFixture::schema(choice) + chatRows(choice) + ContactsFixture::schema(choice) +
                 contactRows(choice));
    // Typeless columns, blobs and numbers where texts belong, huge, negative and duplicate keys, NULLs and
    // media paths that several rows share.
    seed(
        "FuzzChatDatabase", "odd-values.sql",
        "CREATE TABLE ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME);\n"
        "INSERT INTO ZWACHATSESSION VALUES (9223372036854775807, CAST('a@g.us' AS BLOB), 42), "
        "(-9223372036854775808, ' 1@s.whatsapp.net ', X'FF'), ('7', 5511999999999, NULL), "
        "(2.5, 'same@g.us', 'A'), (2, 'same@g.us', 'B'), (NULL, 'x@g.us', 'none'), (3, '', '');\n"
        "CREATE TABLE ZWAGROUPMEMBER (Z_PK, ZCONTACTNAME, ZFIRSTNAME, ZMEMBERJID);\n"
        "INSERT INTO ZWAGROUPMEMBER VALUES (1, X'FFFE', CAST('Bea' AS BLOB), 7), (1, '12345', NULL, NULL);\n"
        "CREATE TABLE ZWAPROFILEPUSHNAME (ZJID, ZPUSHNAME);\n"
        "INSERT INTO ZWAPROFILEPUSHNAME VALUES ('Dup@s.whatsapp.net', ' First '), ('dup', 'Exact'), "
        "('', 'Nobody'), (3, CAST('Bia' AS BLOB)), ('4@lid', 'aB3dE5gH7jK9mN1pQr5tUv7x');\n"
        "CREATE TABLE ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZISFROMME, ZTEXT, ZGROUPMEMBER, "
        "ZFROMJID);\n"
        "INSERT INTO ZWAMESSAGE VALUES (1, 2, 'inf', '1', X'6869', 1, 'same@g.us'), (1, 2, 1e308, 2, 12, "
        "'1', NULL), (2, -9223372036854775808, ' 5', 0.5, 1.5, NULL, ''), (3, 2.9, '-1e3', 'yes', NULL, "
        "9223372036854775807, '@lid'), (4, NULL, 0, NULL, 'no chat', NULL, NULL), (5, 404, -1e300, 1, "
        "'lost', NULL, 'x');\n"
        "CREATE TABLE ZWAMEDIAITEM (ZMESSAGE, ZMEDIALOCALPATH);\n"
        "INSERT INTO ZWAMEDIAITEM VALUES (1, 'Media/same@g.us/f/doc.pdf'), (5, 'Media/same@g.us/f/doc.pdf'), "
        "(1, 'media/same@g.us/f/doc.pdf'), ('2', 'Media/a/caf\u00e9.jpg'), (3, 'Media/a/cafe\u0301.jpg'), "
        "(4, 'Media/ /x'), (NULL, 'Media/nokey.jpg'), (1, CAST('Media/blob.jpg' AS BLOB)), (2, 'Media/'), "
        "(2, 'Media//..'), (2, 'Media/a/b/.');\n"
        "CREATE TABLE ZWAADDRESSBOOKCONTACT (ZFULLNAME, ZWHATSAPPID, ZLID, ZPHONENUMBER);\n"
        "INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (42, '', '4', 5511), (' ', NULL, NULL, NULL), "
        "(CAST('Carla' AS BLOB), 'same@g.us', 'same', NULL), ('Lid', ' 7@s.whatsapp.net', '4@LID', '1');\n");
    // Names SQLite does not take for the ones the readers ask for: other letters, other letter case.
    seed(
        "FuzzChatDatabase", "other-letters.sql",
        "CREATE TABLE ZWACHATSESSION (z_pk, \"ZCONTACTJ\u0131D\", zjid, \"ZPARTNERNAME\", "
        "\"Z\u017fESSIONTYPE\");\n"
        "INSERT INTO ZWACHATSESSION VALUES (1, 'dotless@s.whatsapp.net', 'plain@s.whatsapp.net', 'Ana', 1);\n"
        "CREATE TABLE zwamessage (Z_PK, ZCHATSESSION, ZTEXT);\nINSERT INTO zwamessage VALUES (1, 1, "
        "'hidden');\n"
        "CREATE TABLE ZWAMEDIAITEM (ZMESSAGE, \"ZMEDIALOCALPATH\", \"ZLOCALPATH\" TEXT COLLATE NOCASE);\n"
        "INSERT INTO ZWAMEDIAITEM VALUES (1, NULL, 'Media/plain@s.whatsapp.net/x.jpg');\n"
        "CREATE TABLE ZWAADDRESSBOOKCONTACT (\"ZFULLNAME\", \"ZWHAT\u017fAPPID\", \"ZL\u0131D\", zlid);\n"
        "INSERT INTO ZWAADDRESSBOOKCONTACT VALUES ('Ana', 'a@s.whatsapp.net', '9', '8');\n");
    // Tables of other kinds: computed columns, keys that are texts, no row ids, strict types, unique columns.
    seed(
        "FuzzChatDatabase", "table-shapes.sql",
        "CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZCONTACTJID TEXT GENERATED ALWAYS AS ('g' || "
        "Z_PK || '@g.us'), ZPARTNERNAME AS (char(0x202E) || 'x' || Z_PK) STORED);\n"
        "INSERT INTO ZWACHATSESSION (Z_PK) VALUES (1), (2), (-3);\n"
        "CREATE TABLE ZWAMESSAGE (Z_PK TEXT PRIMARY KEY, ZCHATSESSION, ZTEXT UNIQUE) WITHOUT ROWID;\n"
        "INSERT INTO ZWAMESSAGE VALUES ('1', 1, 'a'), ('x', 2, 'b'), (' 3', 1, 'c');\n"
        "CREATE TABLE ZWAMEDIAITEM (ZMESSAGE INTEGER, ZMEDIALOCALPATH TEXT) STRICT;\n"
        "INSERT INTO ZWAMEDIAITEM VALUES (1, 'Media/g1@g.us/' || char(0x301) || 'x.jpg'), (1, "
        "'MEDIA/g1@g.us/y.jpg');\n"
        "CREATE TABLE ZWAADDRESSBOOKCONTACT (ZFULLNAME, ZWHATSAPPID UNIQUE, ZLID);\n"
        "INSERT OR IGNORE INTO ZWAADDRESSBOOKCONTACT SELECT 'n' || a.x, a.x || '@s.whatsapp.net', b.x FROM "
        "(SELECT 1 AS "
        "x UNION ALL SELECT 2) a, (SELECT 1 AS x UNION ALL SELECT 2) b;\n");
    // Titles and file names that the naming rules must clean: marks, controls, separators, reserved and
    // dotted names, long names, names that only spell a number.
    seed("FuzzChatDatabase", "names.sql",
         ChatStorageFixture::schema() +
             "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, 'a@s.whatsapp.net', "
             "'\u200fAna/\u202eB:C\\\\'), (2, 'b@g.us', '..'), (3, 'c@s.whatsapp.net', 'messages'), (4, "
             "'d@s.whatsapp.net', ' -. ' || char(9) || ' .- '), (5, 'e@g.us', char(0x1F469, 0x200D, 0x1F467) "
             "|| "
             "'" +
             std::string(190, 'x') +
             "'), (6, '5511900000000@s.whatsapp.net', '+55 (11) 90000-0000'), (7, 'f@s.whatsapp.net', "
             "'Quem vem? \"*<>|'), (8, 'g@s.whatsapp.net', 'Avatars');\n"
             "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT) VALUES (1, 1, 1, 'a'), (2, 2, "
             "2, "
             "'b'), (3, 3, 3, 'c'), (4, 4, -63113904000, 'd'), (5, 5, 5, 'e'), (6, 6, 6, 'f'), (7, 7, 7, "
             "'g'), "
             "(8, 8, 8, 'h');\n"
             "INSERT INTO ZWAMEDIAITEM (ZMESSAGE, ZMEDIALOCALPATH) VALUES (1, 'Media/a@s.whatsapp.net/x/"
             "\u200e:name\\\\.jpg'), (2, 'Media/b@g.us/x/ '), (3, 'Media/c@s.whatsapp.net/x/" +
             std::string(250, 'y') +
             ".jpeg'), (4, 'Media/d@s.whatsapp.net/x/..'), (5, 'Media/e@g.us/x/"
             "a?b*c<d>e|f\".jpg. '), (6, 'Media/6/x/' || char(1, 0x85, 0x2028) || '.mp4');\n");
}

void dedupeSeeds() {
    using Tree = DedupeTree;
    // Trees are described by positions in DedupeTree's tables and not by the values themselves, so
    // that any bytes can be read as a tree. This linear search turns a readable value into its
    // position. A value the table lacks gives table.size(), so the names and sizes used below have
    // to be in the tables exactly as spelt.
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
    // The byte count is looked up like the name: photo("a.jpg", 5) stores the position of 5 in the
    // table of sizes, not the number 5. Where entries are written out without this helper, a bare
    // 0 is likewise the first position and not a length of zero.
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
    // The photo the two folders share has 5 bytes in both, but its name differs in letter case.
    // The third field is 0 for these shapes; the tree after this one uses it to say which file the
    // extra link leads to.
    onePair.folders = {
        {folder("Anna"), Tree::FolderShape::transcripts, 0, {photo("a.jpg", 5), photo("b.jpg", 3)}},
        {folder(anna), Tree::FolderShape::transcripts, 0, {photo("A.JPG", 5), photo("c.jpg", 2)}}};
    onePair.recorded = {{folder("Anna"), jid(anna)}};
    // The chat's last link leads into the older folder, so it has to be rewritten if that folder's
    // files move into the chat's own.
    onePair.chats = {
        {folder("Anna"), jid(anna), {link("Anna", "a.jpg"), link("Anna", "b.jpg"), link(anna, "c.jpg")}}};
    seed("FuzzDedupe", "one-pair", encodeDedupeTree(onePair));

    // The chat's folder shares files with two older folders, and one of those with a third.
    Tree chain = onePair;
    // Has b.jpg in common with the chat's folder and c.jpg with the one named after the
    // identifier, each with the same size. Its "noext" file is what connects it to the folder
    // added next.
    chain.folders.push_back({folder("Anna Lima"),
                             Tree::FolderShape::transcriptsWithExtraLink,
                             file("a.jpg"),
                             {photo("b.jpg", 3), photo("c.jpg", 2), photo("noext", 1)}});
    // Shares only "noext" with the folder before it and nothing with the first two, so it can be
    // reached solely through that third folder.
    chain.folders.push_back(
        {folder(lid), Tree::FolderShape::plain, 0, {photo("noext", 1), photo("c-2.jpg", 8)}});
    // Recorded under a different identifier from the chat's, so the shared files and the record
    // point to different owners.
    chain.recorded.push_back({folder("Anna Lima"), jid("4915100000009@s.whatsapp.net")});
    chain.chats[0].links.push_back(link("Anna Lima", "noext"));
    seed("FuzzDedupe", "chain-of-three", encodeDedupeTree(chain));

    // Without a chat list: folders named after a phone number or an identifier absorb named ones.
    Tree passTwo;
    passTwo.chatList = false;
    // Two pairs. The first two folders share a.jpg, while b.jpg is a file in one and a subfolder
    // in the other; one name holds characters that a link must escape. The last two share a photo
    // of 6 bytes whose accented letter is one character in one name and a letter with a combining
    // mark in the other.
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
    // The chat also links into this folder, although no record names it as a chat's folder, so the
    // link and the record disagree about whom it belongs to.
    userFolders.chats[0].links.push_back(link("My Photos", "a.jpg"));
    seed("FuzzDedupe", "user-folders", encodeDedupeTree(userFolders));

    // A symbolic link named after the chat's identifier that leads to its folder, and odd entries: a
    // link, a file being written, a subfolder.
    Tree links;
    // The folder that is a link lists no entries of its own. The last folder's name differs from
    // the first's only in letter case and it holds a photo of the same name and size, yet it is
    // recorded for another chat.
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
    // The second link's file number is one whole table length above that of c.jpg: it lies outside
    // the table, but dividing by the table's size leaves the position of c.jpg.
    links.chats = {{folder("Anna"),
                    jid(anna),
                    {link(anna, "a.jpg"), {folder("anna"), file("c.jpg") + Tree::fileNames().size()}}}};
    seed("FuzzDedupe", "link", encodeDedupeTree(links));

    // A run stopped midway left its record: one merge half done, one done to its end.
    Tree stopped = chain;
    // The third field tells the merges apart: false, with a list of values, for the one that was
    // interrupted, and true, with an empty list, for the one that had finished.
    stopped.interrupted = {{0, 1, false, {1, 0, 2, 1, 0}}, {2, 3, true, {}}};
    seed("FuzzDedupe", "interrupted", encodeDedupeTree(stopped));

    // A chat list without its "ARCHIVE" line, given as the content root.
    Tree noArchiveLine = onePair;
    noArchiveLine.archiveLine = false;
    noArchiveLine.fromExportRoot = false;
    seed("FuzzDedupe", "no-archive-line", encodeDedupeTree(noArchiveLine));
}

} // namespace

// Manifest.db seeds are SQL text: the statements that rebuild a database the fixture wrote.
namespace manifestSeeds {

// Quotes a table or column name for SQL, with a quote inside it doubled: a"b becomes "a""b". Names
// are read out of the database and cannot be bound as parameters where they stand as identifiers,
// so they must pass through here.
std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    // Takes two digits at a time: "4A42" gives 0x4A and 0x42, and an empty text gives no bytes. A
    // single digit left at the end would be ignored, but SQLite's hex() writes two for each byte.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// One value as an SQL literal; a text holding NUL or ill-formed UTF-8 becomes a blob cast to text, the
// one literal that keeps its bytes.
std::string literal(const std::string& type, const std::string& hex, const std::string& quoted) {
    // Tested first because a NULL has no bytes: its hex text is empty, which would otherwise read
    // as an empty text or blob.
    if (type == "null")
        return "NULL";
    if (type == "blob")
        return "X'" + hex + "'";
    // Only integers and real numbers are left here, and for them the text from SQLite's quote() is
    // already a literal.
    if (type != "text")
        return quoted;
    // The text is rebuilt from its hex digits and not taken from quote(), since hex() also covers
    // the bytes that follow a NUL.
    const Bytes bytes = fromHex(hex);
    const std::string text(bytes.begin(), bytes.end());
    if (text.find('\0') != std::string::npos || !Text::isValidUTF8(text))
        return "CAST(X'" + hex + "' AS TEXT)";
    // An ordinary text stays readable in the seed, with single quotes doubled: it's becomes
    // 'it''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Every table as SQLite keeps its definition, then one INSERT per row.
std::string sqlOf(const fs::path& database) {
    const auto db = SQLiteDB::open(database.string(), SQLiteDB::OpenMode::readOnly);
    std::vector<std::pair<std::string, std::string>> tables;
    // The table list is read completely before any table is queried. Asking for a definition that
    // is not NULL is also what allows the dereference of the sql column. Indexes, views and
    // triggers are of other types and are not carried over.
    db->forEachRow("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL", {},
                   [&](const SQLiteRow& row) { tables.emplace_back(*row.text("name"), *row.text("sql")); });
    std::string sql;
    for (const auto& entry : tables) {
        const std::string& table = entry.first;
        // SQLite keeps a definition without its closing semicolon, so one is added before the next
        // statement.
        sql += entry.second + ";\n";
        std::vector<std::string> columns;
        db->forEachRow("SELECT name FROM pragma_table_info(?)", {SQLiteDB::Bind::text(table)},
                       [&](const SQLiteRow& row) { columns.push_back(*row.text("name")); });
        std::string select, names;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Each column is asked for three times, as its type, its bytes in hex and its quoted
            // form. For a first column fileID that is typeof("fileID") AS t0, hex("fileID") AS h0
            // and quote("fileID") AS q0. The numbered aliases let the row callback find them
            // whatever the column is called.
            const std::string n = std::to_string(i), c = quotedName(columns[i]);
            select += (i ? ", " : "") + ("typeof(" + c + ") AS t" + n + ", hex(" + c + ") AS h" + n +
                                         ", quote(" + c + ") AS q" + n);
            names += (i ? ", " : "") + c;
        }
        db->forEachRow("SELECT " + select + " FROM " + quotedName(table), {}, [&](const SQLiteRow& row) {
            std::string values;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const std::string n = std::to_string(i);
                // typeof() answers for every value, even NULL, so it is dereferenced directly. The
                // other two fall back to an empty text, which literal() does not look at when the
                // type is null.
                values += (i ? ", " : "") + literal(*row.text("t" + n), row.text("h" + n).value_or(""),
                                                    row.text("q" + n).value_or(""));
            }
            sql += "INSERT INTO " + quotedName(table) + " (" + names + ") VALUES (" + values + ");\n";
        });
    }
    return sql;
}

// The store, or the failure's description.
std::variant<ManifestStore, std::string> outcome(const fs::path& backup) {
    try {
        return ManifestStore::load(backup, std::nullopt, false);
    } catch (const CorvaleError& error) {
        // A failure becomes a value too, so two databases that both fail to load count as equal
        // only if they fail with the same description. Exceptions of other types are not caught
        // here and end the run.
        return error.errorDescription();
    }
}

// Writes the fixture's database, and as the seed the SQL that rebuilds it; the fuzz target's build of
// that SQL must read as the fixture's own database does, or the seed would not be of its shape. With
// `inLog` the seed asks the target to leave the rows in a write-ahead log.
void seed(std::string_view name, const std::vector<ManifestRow>& rows, const ManifestLayout& layout = {},
          bool inLog = false) {
    // Both databases must be called Manifest.db, because outcome() is given a folder and not a
    // file, so each gets a folder of its own.
    const TempDir scratch;
    fs::create_directories(scratch / "fixture");
    fs::create_directories(scratch / "rebuilt");
    ManifestFixture::write(scratch / "fixture" / "Manifest.db", rows, layout);
    const std::string sql = sqlOf(scratch / "fixture" / "Manifest.db");
    fuzzing::buildDatabase(scratch / "rebuilt" / "Manifest.db", sql);
    // Compared before anything is written: on a difference no seed file appears and the run stops.
    // The "--wal" line is added only afterwards, so the comparison concerns the rows and their
    // layout alone. The call that follows is qualified because this function hides the other
    // overloads of the same name.
    if (outcome(scratch / "rebuilt") != outcome(scratch / "fixture"))
        throw std::runtime_error("the seed " + std::string(name) + " does not read as its fixture does");
    ::seed("FuzzManifestDatabase", name, (inLog ? "--wal\n" : "") + sql);
}

ManifestRow odd(SQLiteValue fileID, SQLiteValue domain, SQLiteValue relativePath, SQLiteValue flags = {},
                SQLiteValue file = {}) {
    // Flags that are left out, or given as NULL, become 1, so a row made here differs from a
    // normal one only where the caller says so. For the same reason this helper cannot produce a
    // row with NULL flags; `file`, by contrast, stays NULL when omitted.
    return ManifestRow{std::move(fileID), std::move(domain), std::move(relativePath),
                       flags.is<SQLiteNull>() ? SQLiteValue(std::int64_t{1}) : std::move(flags),
                       std::move(file)};
}

void write() {
    using ManifestFixture::businessDomain;
    using ManifestFixture::whatsAppDomain;
    const auto sized = [](std::int64_t size) {
        ArchivedFile file;
        file.size = size;
        return KeyedArchiveFixture::binary(file);
    };
    // A media folder's own row, which differs from the file rows by its flags value of 2 and has
    // no archived file data passed to it.
    ManifestRow folder = ManifestFixture::row(whatsAppDomain, "Message/Media/491701234567@s.whatsapp.net");
    folder.flags = std::int64_t{2};
    // The regular contents, shared by several seeds below: the databases with their side files,
    // one of them of size 0, media and profile pictures with and without thumbnails, a row of the
    // business domain and one of a domain that belongs to neither.
    const std::vector<ManifestRow> plain = {
        ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite", sized(4096)),
        ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite-wal", sized(0)),
        ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite-shm", sized(32768)),
        ManifestFixture::row(whatsAppDomain, "ContactsV2.sqlite", sized(2048)),
        folder,
        ManifestFixture::row(whatsAppDomain, "Message/Media/491701234567@s.whatsapp.net/1/a/photo.jpg",
                             sized(1234)),
        ManifestFixture::row(whatsAppDomain, "Message/Media/491701234567@s.whatsapp.net/1/a/photo.thumb",
                             sized(80)),
        ManifestFixture::row(whatsAppDomain, "Media/Profile/491701234567-1700000000.jpg", sized(900)),
        ManifestFixture::row(businessDomain, "Message/Media/group@g.us/2/b/voice.opus", sized(5000)),
        ManifestFixture::row("HomeDomain", "Library/SMS/sms.db", sized(10)),
    };
    // The same rows in four forms, as they are, left in the log, with other column names and
    // without the file column, so what differs between these seeds is the form of the database and
    // not its contents.
    seed("plain.sql", plain);
    seed("plain-in-log.sql", plain, {}, true);
    seed("plain-upper-case.sql", plain, ManifestLayout::upperCase());
    seed("no-file-column.sql", plain, ManifestLayout::withoutFileColumn());

    // Makes the file data of an encrypted entry, in XML or binary. Together the rows below use
    // protection classes 1 to 4 and both encodings, and the sizes all differ, so a mix-up between
    // rows would show.
    const auto keyed = [](std::int64_t size, std::uint32_t protectionClass, bool xml) {
        ArchivedFile file;
        file.size = size;
        file.encryptionKey = KeyedArchiveFixture::persistentKey(protectionClass);
        return xml ? KeyedArchiveFixture::xml(file) : KeyedArchiveFixture::binary(file);
    };
    seed("encrypted.sql",
         {ManifestFixture::row(whatsAppDomain, "ChatStorage.sqlite", keyed(4096, 3, false)),
          ManifestFixture::row(whatsAppDomain, "ContactsV2.sqlite-wal", keyed(100, 4, true)),
          ManifestFixture::row(whatsAppDomain, "Message/Media/a@s.whatsapp.net/c/d/clip.mp4",
                               keyed(77, 3, true)),
          ManifestFixture::row(whatsAppDomain, "Message/Media/a@s.whatsapp.net/c/d/link.favicon",
                               keyed(5, 2, false)),
          ManifestFixture::row(businessDomain, "Media/Profile/a-1.thumb", keyed(12, 1, false))});

    const std::string d(whatsAppDomain);
    // The same characters as the domain, but as a blob. SQLite never treats a blob as equal to a
    // text, so a row with this value does not match a comparison with the domain's name.
    const Bytes domainBytes(d.begin(), d.end());
    const Bytes key = KeyedArchiveFixture::persistentKey(7);
    Bytes scanned = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
    scanned.insert(scanned.end(), key.begin(), key.end());
    ManifestLayout untyped;
    // Without declared types SQLite stores each value in the type it was given. In a TEXT column
    // the number 42 would turn into the text '42', and in an INTEGER column the text ' 1' would
    // become the number 1, and those oddities would be gone before a reader saw them.
    untyped.declareTypes = false;
    // Each row departs from a regular one in its own way: ids of other types, ids that mean
    // something as a path such as ".." or "ab/cd", ids with combining marks, ill-formed bytes or
    // 300 characters, flags that are 1 only after conversion, and file data that is empty or no
    // property list. The id with a NUL states its length of 5, or it would end after "ab".
    seed("odd-rows.sql",
         {odd(SQLiteValue(), d, std::string("Message/Media/null-id.jpg")),
          odd(std::string("blob-domain"), domainBytes, std::string("Message/Media/x.jpg")),
          odd(Bytes{'i', 'd'}, d, std::string("Message/Media/blob-id.jpg")),
          odd(std::int64_t{42}, d, std::string("Message/Media/int-id.jpg")),
          odd(2.5, d, std::string("Message/Media/real-id.jpg"), 1.0),
          odd(std::string(".."), d, std::string("ChatStorage.sqlite")),
          odd(std::string("../../etc/passwd"), d, std::string("Message/Media/up.jpg")),
          odd(std::string("ab/cd"), d, std::string("Media/Profile/slash.jpg")),
          odd(std::string("ab\0cd", 5), d, std::string("Message/Media/nul.jpg")),
          odd(std::string(".\xCC\x81x"), d, std::string("Message/Media/dot-mark.jpg")),
          odd(std::string("e\xCC\x81\xC3\xA9x"), d, std::string("Message/Media/marks.jpg")),
          odd(std::string(300, 'f'), d, std::string("Message/Media/long.jpg")),
          odd(std::string("\xFF\xFE"), d, std::string("Message/Media/ill-formed\xC0.jpg")),
          odd(std::string("text-flags"), d, std::string("Message/Media/t.jpg"), std::string("1")),
          odd(std::string("padded-flags"), d, std::string("Message/Media/p.jpg"), std::string(" 1")),
          odd(std::string("lower-prefix"), d, std::string("message/media/q.jpg")),
          odd(std::string("trailing-slash"), d, std::string("Message/Media/r.thumb/")),
          odd(std::string("scanned-key"), d, std::string("Message/Media/s.jpg"), {}, scanned),
          odd(std::string("zero-blob"), d, std::string("Message/Media/z.jpg"), {}, Bytes{})},
         untyped);

    ManifestLayout noFlags;
    // Takes the column out of the layout altogether, which is a different case from a flags column
    // whose values are NULL.
    noFlags.flags.reset();
    seed("no-flags-column.sql", plain, noFlags);
    ManifestLayout lowerTable;
    // SQLite compares table names without regard to ASCII letter case, so a query on Files finds
    // this table too, whereas a comparison of the stored name as plain text would not.
    lowerTable.table = "files";
    seed("lower-case-table.sql", plain, lowerTable);

    // Table shapes no fixture writes: collations that make SQLite's tests looser than the reader's,
    // a table without row ids, a generated `file` column, and rows copied from rows.
    ::seed("FuzzManifestDatabase", "collations.sql",
           "CREATE TABLE Files (fileID TEXT PRIMARY KEY COLLATE NOCASE, domain TEXT COLLATE NOCASE, "
           "relativePath TEXT COLLATE RTRIM, flags TEXT COLLATE RTRIM, file BLOB) WITHOUT ROWID;\n"
           "INSERT INTO Files VALUES ('AB12', 'AppDomainGroup-group.net.whatsapp.WhatsApp.shared', "
           "'ChatStorage.sqlite  ', '1 ', NULL);\n"
           "INSERT INTO Files VALUES ('ab13', 'APPDOMAINGROUP-GROUP.NET.WHATSAPP.WHATSAPPSMB.SHARED', "
           "'Message/Media/' || char(0x131, 0x301) || '.THUMB', 1, zeroblob(64));\n"
           "INSERT INTO Files SELECT fileID || '.x', domain, 'Media/Profile/' || relativePath, flags, file "
           "FROM Files;\n");
    // A dotless ı and a long ſ are other letters to SQLite, so these columns are not fileID and flags.
    ::seed(
        "FuzzManifestDatabase", "dotless-columns.sql",
        "CREATE TABLE Files (f\u0131leID TEXT, domain TEXT, relativePath TEXT, flag\u017f INTEGER, file);\n"
        "INSERT INTO Files VALUES ('ab12', 'AppDomainGroup-group.net.whatsapp.WhatsApp.shared', "
        "'ChatStorage.sqlite', 1, NULL);\n");
    ::seed("FuzzManifestDatabase", "generated.sql",
           "CREATE TABLE Files (fileID, domain TEXT, relativePath TEXT, flags INTEGER, size INTEGER, "
           "file BLOB AS (CAST(char(3, 0, 0, 0) AS BLOB) || zeroblob(size)) VIRTUAL);\n"
           "INSERT INTO Files (fileID, domain, relativePath, flags, size) VALUES ('0a/..', "
           "'AppDomainGroup-group.net.whatsapp.WhatsApp.shared', 'Message/Media/a.jpg', 1, 40), "
           "(1e300, 'AppDomainGroup-group.net.whatsapp.WhatsApp.shared', 'Message/Media/b.jpg/', 1.0, 3);\n"
           "INSERT INTO Files SELECT fileID, domain, relativePath, flags, size + 1 FROM Files;\n");
}

} // namespace manifestSeeds

// Returns 2 for wrong usage, 1 when a generator fails and 0 when the corpus is complete. Scripts
// can therefore tell a bad call from a failed run.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        // Has to come before the generators, which all write below it. They do not depend on one
        // another, so their order is free, but the first exception skips the rest: after a failure
        // the folder holds the seeds written up to that point.
        root = argv[1];
        textSeeds();
        plistSeeds();
        chatArchiveSeeds();
        fileArchiveSeeds();
        keyBagSeeds();
        recordSeeds();
        chatDatabaseSeeds();
        manifestSeeds::write();
        dedupeSeeds();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FuzzSeeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
