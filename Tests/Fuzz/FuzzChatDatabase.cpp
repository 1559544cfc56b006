// WhatsApp's chat and contacts databases built from SQL text (only the statements that make and fill
// tables run), read as a scan and an export read them, and named as the export names chats, senders,
// folders and media files. The readers fail only where a plain "SELECT *" of a table they read fails
// too; every text they give is valid UTF-8; folder and file names keep the naming rules; every media
// entry is found under its own key, every chat under its own identifier.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include "Chats/ChatStorageReader.hpp"
#include "Chats/ChatStorageSnapshot.hpp"
#include "Chats/ContactsReader.hpp"
#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Export/DestinationIndex.hpp"
#include "Export/FolderAllocator.hpp"
#include "FuzzCheck.hpp"
#include "FuzzDatabase.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// Past this the statements only make more rows of the same shapes, and runs slow down.
constexpr std::size_t maxInputBytes = 16 * 1024;
// Names are made for this many chats, messages and media entries; every text is still checked.
constexpr std::size_t namedLimit = 256;

// The tables each reader reads, under the exact names it asks for.
constexpr std::string_view chatTables[] = {"ZWACHATSESSION", "ZWAGROUPMEMBER", "ZWAPROFILEPUSHNAME",
                                           "ZWAMEDIAITEM", "ZWAMESSAGE"};
constexpr std::string_view contactTables[] = {"ZWAADDRESSBOOKCONTACT"};

// Whether a plain "SELECT *" of one of the tables fails, every row stepped and every value read. Only a
// table whose name the schema holds exactly, letter case included, counts: the readers pass over any
// other as missing. A schema that cannot be listed counts as failing, as every query fails then.
bool plainSelectFails(const fs::path& database, std::span<const std::string_view> tables) {
    sqlite3* db = nullptr;
    FUZZ_REQUIRE(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
    const auto run = [&](const std::string& sql, std::vector<std::string>* firstColumn) {
        sqlite3_stmt* statement = nullptr;
        bool failed = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK;
        int rc = SQLITE_DONE;
        while (!failed && (rc = sqlite3_step(statement)) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const int type = sqlite3_column_type(statement, i);
                if (type == SQLITE_TEXT)
                    (void)sqlite3_column_text(statement, i);
                else if (type == SQLITE_BLOB)
                    (void)sqlite3_column_blob(statement, i);
                if (firstColumn && i == 0 && type == SQLITE_TEXT)
                    firstColumn->emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            }
        failed = failed || rc != SQLITE_DONE;
        sqlite3_finalize(statement);
        return failed;
    };
    std::vector<std::string> names;
    bool fails = run("SELECT name FROM sqlite_master WHERE type = 'table'", &names);
    for (const std::string& name : names)
        if (std::find(std::begin(tables), std::end(tables), name) != std::end(tables))
            fails = fails || run("SELECT * FROM " + name, nullptr);
    sqlite3_close(db);
    return fails;
}

void requireText(std::string_view text) { FUZZ_REQUIRE(Text::isValidUTF8(text)); }
void requireOptionalText(const std::optional<std::string>& text) {
    if (text)
        requireText(*text);
}

void requireTexts(const AddressBookContact& contact) {
    for (const auto* field : {&contact.fullName, &contact.givenName, &contact.businessName,
                              &contact.whatsAppID, &contact.lid, &contact.phoneNumber})
        requireOptionalText(*field);
}

void requireTexts(const MessageRecord& message) {
    requireOptionalText(message.text);
    requireOptionalText(message.fromJID);
    requireOptionalText(message.pushName);
    requireOptionalText(message.mediaLocalPath);
    if (message.date)
        FUZZ_REQUIRE(std::isfinite(message.date->secondsSince1970));
}

void requireTexts(const ChatStorageSnapshot& snapshot) {
    for (const auto& [pk, chat] : snapshot.chats) {
        FUZZ_REQUIRE(chat.pk == pk);
        requireText(chat.jid);
        requireText(chat.name);
    }
    for (const auto& [jid, chat] : snapshot.chatsByJID) {
        FUZZ_REQUIRE(!jid.empty() && Text::equal(jid, chat.jid));
        requireText(jid);
    }
    for (const auto& [chat, messages] : snapshot.messagesByChat) {
        // Undated messages first, then by date.
        const auto order = [](const MessageRecord& m) {
            return m.date ? m.date->secondsSince1970 : -HUGE_VAL;
        };
        FUZZ_REQUIRE(std::is_sorted(messages.begin(), messages.end(),
                                    [&](const auto& a, const auto& b) { return order(a) < order(b); }));
        for (const MessageRecord& message : messages) {
            FUZZ_REQUIRE(message.chatPK == chat);
            requireTexts(message);
        }
    }
    for (const auto& [path, message] : snapshot.mediaByRelativePath) {
        requireText(path);
        requireTexts(message);
    }
    const ContactDirectory& directory = snapshot.directory;
    for (const auto& [pk, member] : directory.groupMembers) {
        requireOptionalText(member.jid);
        requireOptionalText(member.contactName);
        requireOptionalText(member.firstName);
    }
    for (const auto* map : {&directory.profilePushName, &directory.lidToPhoneJID, &directory.phoneToLID})
        for (const auto& [key, value] : *map) {
            requireText(key);
            requireText(value);
        }
    for (const auto* map : {&directory.contactsByWhatsAppID, &directory.contactsByLID})
        for (const auto& [key, contact] : *map) {
            requireText(key);
            requireTexts(contact);
        }
}

bool isReplaced(char32_t c) {
    return c == U'/' || c == U':' || c == U'\\' || Text::isControl(c) || NameResolver::isBidiOrFormatMark(c);
}

bool holdsReplaced(std::string_view name) {
    const std::u32string points = Text::toUTF32(name);
    return std::any_of(points.begin(), points.end(), isReplaced);
}

// What FileNaming's header promises of every name it cleans, beyond the portable form's own rule.
void requireCleanName(const std::string& name, std::size_t characterLimit, FileNaming::NameForm form) {
    requireText(name);
    FUZZ_REQUIRE(!name.empty() && name != "." && name != "..");
    FUZZ_REQUIRE(name.size() <= FileNaming::maxNameBytes - FileNaming::suffixRoomBytes);
    FUZZ_REQUIRE(Text::graphemeCount(name) <= characterLimit);
    FUZZ_REQUIRE(!holdsReplaced(name));
    if (form == FileNaming::NameForm::portable)
        FUZZ_REQUIRE(FileNaming::portableName(name) == name);
}

void requireFolderName(const std::string& name, FileNaming::NameForm form) {
    requireCleanName(name, FileNaming::folderNameCharacterLimit, form);
    FUZZ_REQUIRE(name.front() != '.' && name.front() != '-');
    // A clean name may still be reserved ("messages"): the folder allocation keeps chats out of those.
    FUZZ_REQUIRE(FolderAllocator::isSafeFolderName(name) || FolderAllocator::isReservedFolderName(name));
}

const FileNaming::StampFormatter& stampFormatter() {
    // As the export makes its stamps.
    static const FileNaming::StampFormatter formatter("America/Sao_Paulo",
                                                      "en_US_POSIX@calendar=gregorian;numbers=latn");
    return formatter;
}

void requireFileNames(const std::optional<Date>& date, std::string_view relativePath) {
    const std::string original = PathText::lastPathComponent(relativePath);
    const std::string clean = FileNaming::sanitizeFileName(original);
    requireText(clean);
    FUZZ_REQUIRE(!clean.empty() && clean.find('/') == std::string::npos && !holdsReplaced(clean));
    FUZZ_REQUIRE(Text::graphemeCount(clean) <= FileNaming::fileNameCharacterLimit);
    FUZZ_REQUIRE(clean.size() <= FileNaming::maxNameBytes - FileNaming::suffixRoomBytes);
    FUZZ_REQUIRE(clean.starts_with(Text::trim(clean)));

    const std::string stamp = FileNaming::stamp(date, stampFormatter());
    for (const auto form : {FileNaming::NameForm::asGiven, FileNaming::NameForm::portable}) {
        const std::string name = FileNaming::exportFileName(date, original, stampFormatter(), form);
        requireCleanName(name, FileNaming::fileNameCharacterLimit + Text::graphemeCount(stamp) + 1, form);
        FUZZ_REQUIRE(name.starts_with(stamp + "_"));
    }
}

// The lookups a scan makes and the export makes again with the address book: every media entry is found
// under its key and under the path the chat database stores, every chat under its own identifier.
void requireLookups(const ChatStorageSnapshot& snapshot) {
    std::size_t count = 0;
    for (const auto& [key, message] : snapshot.mediaByRelativePath) {
        if (++count > namedLimit)
            break;
        FUZZ_REQUIRE(message.mediaLocalPath && Text::equal(key, "Message/" + *message.mediaLocalPath));
        FUZZ_REQUIRE(snapshot.mediaMessage(key) == message);
        FUZZ_REQUIRE(snapshot.mediaMessage(*message.mediaLocalPath) == message);
        const std::string owner = snapshot.ownerJID(key, FileNaming::chatJID(key));
        requireText(owner);
        FUZZ_REQUIRE(owner == snapshot.ownerJID(*message.mediaLocalPath, FileNaming::chatJID(key)));
    }
    count = 0;
    for (const auto& [pk, chat] : snapshot.chats) {
        if (++count > namedLimit)
            break;
        FUZZ_REQUIRE(snapshot.chat(chat.jid));
        requireText(snapshot.canonicalChatJID(chat.jid));
        requireText(NameResolver::chatTitle(chat.name, chat.jid, snapshot.directory));
    }
}

void requireContactLookups(const std::vector<AddressBookContact>& contacts,
                           const ContactDirectory& directory) {
    std::size_t count = 0;
    for (const AddressBookContact& contact : contacts) {
        if (++count > namedLimit)
            break;
        for (const auto* identifier : {&contact.whatsAppID, &contact.lid})
            if (NameResolver::trimmedNonEmpty(*identifier))
                FUZZ_REQUIRE(directory.contact(**identifier));
        if (const auto name = contact.bestName())
            requireText(*name);
    }
}

std::string chatKey(std::int64_t pk) { return "chat-" + std::to_string(pk); }

// What the export names once the address book is in: owners of media and chats, folders, senders, files.
// The folders are allocated in the given form, as the destination's volume asks.
void requireExportNames(const ChatStorageSnapshot& snapshot, FileNaming::NameForm form) {
    std::vector<std::string> owners;
    std::unordered_set<std::string> ownerSet;
    FolderAllocator::ExportFileNames fileNames;
    std::size_t count = 0;
    for (const auto& [key, message] : snapshot.mediaByRelativePath) {
        if (++count > namedLimit)
            break;
        const std::optional<MessageRecord> found = snapshot.mediaMessage(key);
        const std::optional<Date> date = found ? found->date : std::nullopt;
        requireFileNames(date, key);
        const std::string owner = snapshot.ownerJID(key, FileNaming::chatJID(key));
        if (ownerSet.insert(owner).second)
            owners.push_back(owner);
        fileNames[owner].push_back(
            FileNaming::exportFileName(date, PathText::lastPathComponent(key), stampFormatter()));
    }

    count = 0;
    for (const auto& [pk, chat] : snapshot.chats) {
        if (++count > namedLimit)
            break;
        const std::string canonical = snapshot.canonicalChatJID(chat.jid.empty() ? chatKey(pk) : chat.jid);
        requireText(canonical);
        const std::string title = NameResolver::chatTitle(chat.name, chat.jid, snapshot.directory);
        requireText(title);
        FUZZ_REQUIRE(!title.empty());
        for (const auto form : {FileNaming::NameForm::asGiven, FileNaming::NameForm::portable})
            requireFolderName(FileNaming::sanitizeFolderName(title, form), form);
        const std::vector<std::string> aliases = snapshot.aliasJIDs(canonical);
        FUZZ_REQUIRE(aliases.size() <= 4);
        for (const std::string& alias : aliases)
            FUZZ_REQUIRE(!alias.empty() && Text::isValidUTF8(alias));
        for (const std::string& name : FolderAllocator::historicalNames(canonical, snapshot))
            requireText(name);
        if (snapshot.messagesByChat.contains(pk) && ownerSet.insert(canonical).second)
            owners.push_back(canonical);
    }

    count = 0;
    for (const auto& [chatPK, messages] : snapshot.messagesByChat) {
        const auto chat = snapshot.chats.find(chatPK);
        const std::optional<ChatRecord> record =
            chat == snapshot.chats.end() ? std::nullopt : std::optional<ChatRecord>(chat->second);
        for (const MessageRecord& message : messages) {
            if (++count > namedLimit)
                break;
            requireText(snapshot.senderName(message, record, TranscriptStyle::english()));
        }
    }

    // Into an empty destination: every owner gets a folder of its own that is safe to write into.
    const FolderManifest::Folders folders = FolderAllocator::allocate(
        fuzzing::scratchFolder(), owners, snapshot, fileNames, {}, DestinationIndex{}, form);
    std::unordered_set<std::string> keys;
    for (const std::string& owner : owners) {
        if (owner.empty())
            continue;
        const auto folder = folders.find(owner);
        FUZZ_REQUIRE(folder != folders.end());
        FUZZ_REQUIRE(FolderAllocator::isSafeFolderName(folder->second));
        if (form == FileNaming::NameForm::portable)
            FUZZ_REQUIRE(FileNaming::portableName(folder->second) == folder->second);
        FUZZ_REQUIRE(keys.insert(FileNaming::normalizedKey(folder->second)).second);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputBytes)
        return 0;
    const fs::path database = fuzzing::scratchFolder() / "ChatStorage.sqlite";
    fuzzing::buildDatabase(database, std::string_view(reinterpret_cast<const char*>(data), size));
    FUZZ_REQUIRE(fs::exists(database));

    // Both readers read the one file; each reads only its own tables.
    ChatStorageSnapshot snapshot;
    try {
        snapshot = ChatStorageReader::load(database);
    } catch (const CorvaleError& error) {
        FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::invalidDatabase);
        FUZZ_REQUIRE(plainSelectFails(database, chatTables));
        return 0;
    }
    requireTexts(snapshot);
    requireLookups(snapshot);

    std::vector<AddressBookContact> contacts;
    try {
        contacts = ContactsReader::load(database);
    } catch (const CorvaleError& error) {
        FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::invalidDatabase);
        FUZZ_REQUIRE(plainSelectFails(database, contactTables));
    }
    for (const AddressBookContact& contact : contacts)
        requireTexts(contact);
    // As the export fills the snapshot's directory from the address book.
    ContactsReader::Directory index = ContactsReader::directory(contacts);
    snapshot.directory.contactsByWhatsAppID = std::move(index.byID);
    snapshot.directory.contactsByLID = std::move(index.byLID);
    snapshot.directory.lidToPhoneJID = std::move(index.lidToPhone);
    snapshot.directory.phoneToLID = std::move(index.phoneToLID);
    requireTexts(snapshot);
    requireContactLookups(contacts, snapshot.directory);
    requireLookups(snapshot);
    // Allocation is the costliest step: each run allocates in one of the two forms.
    requireExportNames(snapshot,
                       size % 2 == 0 ? FileNaming::NameForm::asGiven : FileNaming::NameForm::portable);
    return 0;
}
