/*
 * Checks how a snapshot of a WhatsApp chat database resolves JIDs, finds chats and media messages,
 * and names senders. Small SQLite files are written to a temporary directory and loaded twice
 * over: as a plain scan, and as a copy that also holds the indexes built from a contacts database.
 * Running the same lookups against both shows which answers need the address book. The last test
 * repeats the idea on generated databases, comparing what was loaded with what the generator
 * reports having written. Expected values depend on the SQL rows at the top, so a changed row can
 * affect several tests.
 */
#include <gtest/gtest.h>

#include "ChatStorageFixture.hpp"
#include "Chats/ChatStorageReader.hpp"
#include "Chats/ContactsReader.hpp"
#include "Chats/NameResolver.hpp"
#include "ContactsFixture.hpp"
#include "RecordPrinters.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace {

using Strings = std::vector<std::string>;
using OptionalText = std::optional<std::string>;

// Each row feeds a particular edge case. Chat 5 is stored with blanks around its JID, chat 6 has
// no JID, and chat 4's partner name is merely its own number formatted. Group member 3 has a
// digits-only name and a blank JID, so neither can name anyone. Message 3 has no chat and no
// sender, which leaves its media item without an owner of its own.
const char* const chatSQL =
    "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZCONTACTJID, ZPARTNERNAME) VALUES"
    " (1, 1, 1, '5511987654321@s.whatsapp.net', '  Ana  '),"
    " (2, 1, 1, '120363000000000001@g.us', 'Family'),"
    " (3, 1, 1, '123456789012345@lid', ''),"
    " (4, 1, 1, '5511900000001@s.whatsapp.net', '+55 11 90000-0001'),"
    " (5, 1, 1, ' 5511900000002@s.whatsapp.net ', ''),"
    " (6, 1, 1, NULL, 'No JID'),"
    " (7, 1, 1, '5511900000003@s.whatsapp.net', NULL);"
    "INSERT INTO ZWAGROUPMEMBER (Z_PK, ZCONTACTNAME, ZFIRSTNAME, ZMEMBERJID) VALUES"
    " (1, '  Dora Member ', 'Dora', '5511933334444@s.whatsapp.net'),"
    " (2, NULL, NULL, '5511900000001@s.whatsapp.net'),"
    " (3, '12345', NULL, '  ');"
    "INSERT INTO ZWAPROFILEPUSHNAME (ZJID, ZPUSHNAME) VALUES ('5511955556666@s.whatsapp.net', 'Eva');"
    "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZFROMJID) VALUES"
    " (1, 1, 10, '5511987654321@s.whatsapp.net'), (2, 2, 11, '120363000000000001@g.us'), (3, NULL, 12, NULL);"
    "INSERT INTO ZWAMEDIAITEM (ZMESSAGE, ZMEDIALOCALPATH) VALUES"
    " (1, 'Media/5511987654321@s.whatsapp.net/a/1.jpg'), (3, 'Media/placeholder/3.jpg'),"
    " (2, 'Media/120363000000000001@g.us/b/2.jpg');";

// Carla is chat 3's linked identity; Bruno is chat 4's phone JID with a linked identity of his own.
const char* const contactSQL = "INSERT INTO ZWAADDRESSBOOKCONTACT (ZFULLNAME, ZWHATSAPPID, ZLID) VALUES"
                               " ('Carla Contact', '5511922223333', '123456789012345'),"
                               " ('Bruno Contact', '5511900000001@s.whatsapp.net', '999888777666555@lid');";

// A scan's snapshot, and the same after an export has added the address book.
struct Snapshots {
    // Declared before the snapshots, so it outlives them on destruction; tests also reach through
    // it to load the contacts file again.
    TempDir dir;
    ChatStorageSnapshot scan, exported;

    Snapshots() {
        ChatStorageFixture::write(dir / "ChatStorage.sqlite", ChatStorageFixture::schema() + chatSQL);
        ContactsFixture::write(dir / "ContactsV2.sqlite", ContactsFixture::schema() + contactSQL);
        // The copy is taken before the contacts are added, so "scan" keeps showing the state
        // without an address book.
        scan = ChatStorageReader::load(dir / "ChatStorage.sqlite");
        exported = scan;
        addAddressBook(exported, dir / "ContactsV2.sqlite");
    }

    // Replaces the four contact indexes as a whole and leaves the rest of the directory alone.
    // Push names read from the chat database therefore survive, which the "~ Eva" case in
    // SenderNames relies on.
    static void addAddressBook(ChatStorageSnapshot& snapshot, const std::filesystem::path& contacts) {
        auto index = ContactsReader::directory(ContactsReader::load(contacts));
        snapshot.directory.contactsByWhatsAppID = std::move(index.byID);
        snapshot.directory.contactsByLID = std::move(index.byLID);
        snapshot.directory.lidToPhoneJID = std::move(index.lidToPhone);
        snapshot.directory.phoneToLID = std::move(index.phoneToLID);
    }
};

// Turns a missing chat into an empty optional, so a table can expect "no chat" without
// dereferencing anything.
std::optional<std::int64_t> chatPK(const std::optional<ChatRecord>& chat) {
    return chat ? std::optional<std::int64_t>(chat->pk) : std::nullopt;
}

// Without contacts only surrounding blanks are removed and letter case is kept. With them, a
// linked identity becomes its person's phone JID, whatever the case of "@LID". Carla's id is
// stored as the bare number 5511922223333, so the expected result also shows the phone domain
// being appended.
TEST(ChatStorageSnapshot, CanonicalIdentifiersWithAndWithoutContacts) {
    const Snapshots s;
    const struct {
        const char* jid;
        const char* scan;
        const char* exported;
    } cases[] = {
        {"123456789012345@lid", "123456789012345@lid", "5511922223333@s.whatsapp.net"},
        {" 123456789012345@LID ", "123456789012345@LID", "5511922223333@s.whatsapp.net"},
        {"123456789012345", "123456789012345", "123456789012345"}, // no "lid" domain
        {"999888777666555@lid", "999888777666555@lid", "5511900000001@s.whatsapp.net"},
        {"000@lid", "000@lid", "000@lid"},
        {"  5511900000001@s.whatsapp.net ", "5511900000001@s.whatsapp.net", "5511900000001@s.whatsapp.net"},
        {" \t", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.scan.canonicalChatJID(c.jid), c.scan) << c.jid;
        EXPECT_EQ(s.exported.canonicalChatJID(c.jid), c.exported) << c.jid;
    }
}

// Blanks are ignored on both the stored and the requested side, so chat 5 is found by its trimmed
// JID. Chat 6 has a NULL JID and answers to the empty identifier, and so to a blank one. The two
// identity rows find a chat only once contacts connect the phone JID with the linked identity, in
// either direction.
TEST(ChatStorageSnapshot, ChatOfAnIdentifier) {
    const Snapshots s;
    const struct {
        const char* jid;
        std::optional<std::int64_t> scan, exported;
    } cases[] = {
        {"5511987654321@s.whatsapp.net", 1, 1},
        {" 5511987654321@s.whatsapp.net ", 1, 1},
        {"5511987654321@S.WHATSAPP.NET", std::nullopt, std::nullopt}, // letter case matters
        {"5511900000002@s.whatsapp.net", 5, 5},                       // stored with blanks
        {"999888777666555@lid", std::nullopt, 4},                     // linked identity to phone JID
        {"5511922223333@s.whatsapp.net", std::nullopt, 3},            // phone JID to linked identity
        {"", 6, 6},
        {"  ", 6, 6},
        {"nobody@s.whatsapp.net", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chatPK(s.scan.chat(c.jid)), c.scan) << c.jid;
        EXPECT_EQ(chatPK(s.exported.chat(c.jid)), c.exported) << c.jid;
    }
}

// The first lookup happens before the contacts exist and finds nothing. That miss must not be
// remembered, since callers can fill in or change the directory afterwards.
TEST(ChatStorageSnapshot, LookupsFollowTheAddressBookAddedAfterFirstUse) {
    Snapshots s;
    ChatStorageSnapshot snapshot = s.scan;
    EXPECT_EQ(snapshot.chat("5511922223333@s.whatsapp.net"), std::nullopt);
    Snapshots::addAddressBook(snapshot, s.dir / "ContactsV2.sqlite");
    EXPECT_EQ(chatPK(snapshot.chat("5511922223333@s.whatsapp.net")), 3);
    // Emptying this one map is enough to lose the chat, although phoneToLID still holds the
    // number. The lookup must therefore follow the current content of lidToPhoneJID.
    snapshot.directory.lidToPhoneJID.clear();
    EXPECT_EQ(snapshot.chat("5511922223333@s.whatsapp.net"), std::nullopt);
}

TEST(ChatStorageSnapshot, MediaMessagesAndOwners) {
    const Snapshots s;
    const auto& snapshot = s.exported;
    // The database stores paths starting at "Media/", while a backup path has "Message/" in front;
    // both forms must lead to message 1. The lowercase "message/" below does not count as that
    // prefix.
    for (const char* path :
         {"Message/Media/5511987654321@s.whatsapp.net/a/1.jpg", "Media/5511987654321@s.whatsapp.net/a/1.jpg"})
        EXPECT_EQ(snapshot.mediaMessage(path)->pk, 1) << path;
    EXPECT_EQ(snapshot.mediaMessage("Message/Media/unknown.jpg"), std::nullopt);
    EXPECT_EQ(snapshot.mediaMessage("message/Media/5511987654321@s.whatsapp.net/a/1.jpg"), std::nullopt);

    const struct {
        const char* path;
        OptionalText pathJID;
        const char* owner;
    } cases[] = {
        {"Message/Media/5511987654321@s.whatsapp.net/a/1.jpg", "other@s.whatsapp.net",
         "5511987654321@s.whatsapp.net"},
        {"Message/Media/placeholder/3.jpg", " 123456789012345@lid", "5511922223333@s.whatsapp.net"},
        {"Message/Media/none.jpg", "x@s.whatsapp.net", "x@s.whatsapp.net"},
        {"Message/Media/none.jpg", std::nullopt, "Unknown"},
        {"Message/Media/none.jpg", "", "Unknown"},
        {"Message/Media/none.jpg", "   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshot.ownerJID(c.path, c.pathJID), c.owner)
            << c.path << " / " << c.pathJID.value_or("-");
}

// The list starts with the identifier exactly as given, followed by its trimmed form if that
// differs, then the other identity known from the contacts. A blank identifier yields just itself,
// with no empty alias added, and an empty one yields an empty list.
TEST(ChatStorageSnapshot, AliasesOfAChat) {
    const Snapshots s;
    const struct {
        const char* jid;
        Strings scan, exported;
    } cases[] = {
        {"5511900000001@s.whatsapp.net",
         {"5511900000001@s.whatsapp.net"},
         {"5511900000001@s.whatsapp.net", "999888777666555@lid"}},
        {"123456789012345@lid",
         {"123456789012345@lid"},
         {"123456789012345@lid", "5511922223333@s.whatsapp.net"}},
        {" 5511900000001@s.whatsapp.net",
         {" 5511900000001@s.whatsapp.net", "5511900000001@s.whatsapp.net"},
         {" 5511900000001@s.whatsapp.net", "5511900000001@s.whatsapp.net", "999888777666555@lid"}},
        {"  ", {"  "}, {"  "}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.scan.aliasJIDs(c.jid), c.scan) << c.jid;
        EXPECT_EQ(s.exported.aliasJIDs(c.jid), c.exported) << c.jid;
    }
}

// Messages of the other side in each kind of chat, signed as the transcripts show them.
TEST(ChatStorageSnapshot, SenderNames) {
    const Snapshots s;
    const auto& snapshot = s.exported;
    // Chats are keyed by their primary key, so chat(4) is the row with Z_PK 4 and not the fourth
    // in some order.
    const auto chat = [&](std::int64_t pk) { return std::optional<ChatRecord>(snapshot.chats.at(pk)); };
    const std::optional<ChatRecord> none;
    // These three chats are not in the database, and no contact matches them, so naming has to
    // fall back on the JID. Seven digits are too few for the number formatting that the 13-digit
    // JID gets.
    const ChatRecord unnamed{20, "5511977778888@s.whatsapp.net", ""};
    const ChatRecord shortNumber{21, "1234567@s.whatsapp.net", ""};
    const ChatRecord unnamedGroup{22, "120363000000000009@g.us", ""};

    // The rows walk down the order of preference. Own messages take the style's word in any chat.
    // One-to-one chats use the chat's title, even when the message carries a push name. In groups
    // the member's name or contact comes first, then a push name marked "~ ", then the formatted
    // number, then the style's word for unknown. Digits-only names such as "12345" count as no
    // name, and so does chat 4's partner name, which repeats its number.
    const struct {
        const char* what;
        MessageRecord message;
        std::optional<ChatRecord> chat;
        const char* sender;
    } cases[] = {
        {"own message, one-to-one", {.pk = 1, .isFromMe = true}, chat(1), "Voc\u00EA"},
        {"own message, group", {.pk = 1, .isFromMe = true, .groupMemberPK = 1}, chat(2), "Voc\u00EA"},
        {"partner name wins over every sender field",
         {.pk = 1, .fromJID = "5511955556666@s.whatsapp.net", .pushName = "Zed", .groupMemberPK = 1},
         chat(1),
         "Ana"},
        {"placeholder partner name gives way to the contact", {.pk = 1}, chat(4), "Bruno Contact"},
        {"linked-identity chat named by its contact", {.pk = 1}, chat(3), "Carla Contact"},
        {"nothing known: the formatted number", {.pk = 1}, unnamed, "+55 11 97777-8888"},
        {"nothing known, short number: the JID is the title",
         {.pk = 1, .pushName = " Zed "},
         shortNumber,
         "1234567@s.whatsapp.net"},
        {"group message from the group's own JID without member: push name",
         {.pk = 1, .fromJID = "120363000000000001@g.us", .pushName = "Zed"},
         chat(2),
         "~ Zed"},
        {"group message from the group's own JID without any name: unknown",
         {.pk = 1, .fromJID = "120363000000000001@g.us", .pushName = "12345"},
         chat(2),
         "Desconhecido"},
        {"group member's own contact name", {.pk = 1, .groupMemberPK = 1}, chat(2), "Dora Member"},
        {"group member with an address-book contact",
         {.pk = 1, .groupMemberPK = 2},
         chat(2),
         "Bruno Contact"},
        {"group member without names: the directory's push name of the sender",
         {.pk = 1, .fromJID = "5511955556666@s.whatsapp.net", .groupMemberPK = 3},
         chat(2),
         "~ Eva"},
        {"group sender by phone only",
         {.pk = 1, .fromJID = "5511944445555@s.whatsapp.net"},
         unnamedGroup,
         "+55 11 94444-5555"},
        {"no chat: the chat of the sender's JID",
         {.pk = 1, .fromJID = "5511987654321@s.whatsapp.net"},
         none,
         "Ana"},
        {"no chat and no JID: the chat stored without a JID", {.pk = 1}, none, "No JID"},
        {"no chat, unknown group JID", {.pk = 1, .fromJID = "1@g.us", .pushName = "Zed"}, none, "~ Zed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshot.senderName(c.message, c.chat, TranscriptStyle::brazilianPortuguese()), c.sender)
            << c.what;
    // The word for own messages comes from the style passed in, and no chat is needed to reach it.
    EXPECT_EQ(snapshot.senderName({.pk = 1, .isFromMe = true}, none, TranscriptStyle::english()), "You");
}

// The generated databases of the benchmark and the sample backups: everything written is read back, and
// the contacts database maps every linked-identity chat to its person's phone JID.
TEST(ChatStorageSnapshot, GeneratedDatabasesLoadWhole) {
    TempDir dir;
    // The totals expected below repeat these figures, so both must change together.
    const ChatStorageFixture::BulkScale scale{
        .messages = 3000, .chats = 40, .mediaItems = 150, .undatedEvery = 100};
    const auto written = ChatStorageFixture::writeBulk(dir / "ChatStorage.sqlite", scale);
    // The contacts are built from the people the chat generator returned; otherwise the linked
    // identities would have no matching phone numbers.
    ContactsFixture::writeBulk(dir / "ContactsV2.sqlite", written.people);
    ChatStorageSnapshot snapshot = ChatStorageReader::load(dir / "ChatStorage.sqlite");
    Snapshots::addAddressBook(snapshot, dir / "ContactsV2.sqlite");

    EXPECT_EQ(snapshot.chats.size(), 40u);
    std::size_t messages = 0;
    for (const auto& [chat, list] : snapshot.messagesByChat) {
        messages += list.size();
        // Both variables restart for each chat, because the order holds only within one chat.
        // Undated, undated, 5, 5, 7 passes; 5 followed by an undated message fails, as "dated" is
        // already true. "last" is not compared until a first date has been seen.
        bool dated = false; // undated messages first, then ascending dates
        double last = 0;
        for (const auto& m : list) {
            ASSERT_TRUE(m.date || !dated) << m.pk;
            if (m.date) {
                ASSERT_TRUE(!dated || m.date->secondsSince1970 >= last) << m.pk;
                dated = true;
                last = m.date->secondsSince1970;
            }
        }
    }
    EXPECT_EQ(messages, 3000u);
    // Stops here on a wrong count, since an empty list would let the loop below pass without
    // checking anything. The map having the same size also shows that no two items share a path.
    ASSERT_EQ(written.media.size(), 150u);
    EXPECT_EQ(snapshot.mediaByRelativePath.size(), 150u);
    for (const auto& media : written.media) {
        const auto message = snapshot.mediaMessage("Message/" + media.localPath);
        ASSERT_TRUE(message) << media.localPath;
        EXPECT_EQ(message->pk, media.messagePK);
        // No path JID is given, so the owner can come only from the chat of the media's message.
        EXPECT_EQ(snapshot.ownerJID("Message/" + media.localPath, std::nullopt),
                  snapshot.canonicalChatJID(media.chatJID));
    }
    std::size_t linked = 0;
    for (const auto& chat : written.chats)
        if (NameResolver::domain(chat.jid) == "lid") {
            ++linked;
            // A changed JID proves that the contacts supplied a phone JID; looking that up must
            // lead back to the chat stored under the linked identity.
            EXPECT_NE(snapshot.canonicalChatJID(chat.jid), chat.jid);
            EXPECT_EQ(snapshot.chat(snapshot.canonicalChatJID(chat.jid))->pk, chat.pk);
        }
    // Guards against a generator that produces no linked identities, in which case the loop would
    // have tested nothing.
    EXPECT_GT(linked, 0u);
}

} // namespace
