#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ChatStorageFixture.hpp"
#include "Chats/ChatStorageReader.hpp"
#include "Model/CorvaleError.hpp"
#include "RecordPrinters.hpp"
#include "SQLiteFixture.hpp"
#include "TempDir.hpp"
#include "WALDatabase.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace {

// The database counts seconds from 2001 and Date counts from 1970; this is the distance between
// them. A stored 100.5 is expected back as 978307300.5.
constexpr double offset = 978307200.0;

// The file name is fixed, so one TempDir holds one such database at a time; a test that needs
// several makes a new directory for each.
ChatStorageSnapshot loadSQL(const TempDir& dir, const std::string& sql) {
    const auto database = dir / "ChatStorage.sqlite";
    ChatStorageFixture::write(database, sql);
    return ChatStorageReader::load(database);
}

// Reduces a list to its keys, so that an order can be compared without spelling out whole records.
std::vector<std::int64_t> pks(const std::vector<MessageRecord>& messages) {
    std::vector<std::int64_t> result;
    for (const auto& m : messages)
        result.push_back(m.pk);
    return result;
}

// The same content written under either generation of column names.
std::string sampleRows(ColumnChoice c) {
    const auto [chatJID, partner, memberName, memberJID, pushJID, pushName, date, text, fromMe, from, path] =
        ChatStorageFixture::columns(c);
    return "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZSESSIONTYPE, " + chatJID + ", " + partner +
           ", ZLASTMESSAGETEXT) VALUES (1, 1, 4, 0, '5511987654321@s.whatsapp.net', 'Ana', 'last'), "
           "(2, 1, 2, 1, '120363000000000001@g.us', 'Family', NULL);\n"
           "INSERT INTO ZWAGROUPMEMBER (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, " +
           memberName + ", ZFIRSTNAME, " + memberJID +
           ") VALUES (7, 2, 1, 2, 'Carla Dias', 'Carla', '5511922223333@s.whatsapp.net');\n"
           "INSERT INTO ZWAPROFILEPUSHNAME (Z_PK, Z_ENT, Z_OPT, " +
           pushJID + ", " + pushName +
           ") VALUES (1, 5, 1, '5511922223333@S.whatsapp.net', 'Carlinha');\n"
           "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZSORT, ZCHATSESSION, " +
           date + ", " + text + ", " + fromMe + ", " + from +
           ", ZPUSHNAME, ZGROUPMEMBER, ZSTANZAID) VALUES "
           "(10, 4, 1, 1, 1, 100.5, 'hi', 0, '5511987654321@s.whatsapp.net', NULL, NULL, 'A1'), "
           "(11, 4, 1, 2, 1, 50, 'earlier', 1, NULL, NULL, NULL, 'A2'), "
           "(12, 4, 1, 3, 2, 10, NULL, 0, '120363000000000001@g.us', 'Carlinha', 7, 'A3');\n"
           "INSERT INTO ZWAMEDIAITEM (Z_PK, Z_ENT, Z_OPT, ZFILESIZE, ZMESSAGE, " +
           path +
           ", ZTHUMBNAILLOCALPATH) VALUES (1, 3, 1, 99, 12, 'Media/120363000000000001@g.us/a/b/x.jpg', "
           "'Media/120363000000000001@g.us/a/b/x.thumb');\n";
}

// The parameter is the generation of column names; the expectations are the same for both.
class ChatStorageColumns : public ::testing::TestWithParam<ColumnChoice> {};

TEST_P(ChatStorageColumns, ReadsEveryTableUnderEitherColumnGeneration) {
    TempDir dir;
    const auto snapshot = loadSQL(dir, ChatStorageFixture::schema(GetParam()) + sampleRows(GetParam()));

    const ChatRecord ana{1, "5511987654321@s.whatsapp.net", "Ana"},
        family{2, "120363000000000001@g.us", "Family"};
    EXPECT_EQ(snapshot.chats, (std::map<std::int64_t, ChatRecord>{{1, ana}, {2, family}}));
    ASSERT_EQ(snapshot.chatsByJID.size(), 2u);
    EXPECT_EQ(*snapshot.chatsByJID.find("120363000000000001@g.us"), family);

    // Contact name and first name are kept as separate fields; the reader does not merge them.
    EXPECT_EQ(snapshot.directory.groupMembers.at(7),
              (GroupMemberRecord{7, "5511922223333@s.whatsapp.net", "Carla Dias", "Carla"}));
    // The exact JID and each of its lookup keys.
    EXPECT_EQ(snapshot.directory.profilePushName.size(), 3u);
    EXPECT_EQ(*snapshot.directory.profilePushName.find("5511922223333"), "Carlinha");
    // This database has no source for address book contacts, so that part of the directory stays
    // empty.
    EXPECT_TRUE(snapshot.directory.contactsByWhatsAppID.empty());

    const MessageRecord hi{10, 1, Date{100.5 + offset}, "hi", false, "5511987654321@s.whatsapp.net"};
    const MessageRecord earlier{11, 1, Date{50 + offset}, "earlier", true};
    // The path belongs to a row of the media table and is joined to the message through its key,
    // 12. The 7 is the key of the group member, not the member's record.
    const MessageRecord photo{12,           2,     Date{10 + offset},
                              std::nullopt, false, "120363000000000001@g.us",
                              "Carlinha",   7,     "Media/120363000000000001@g.us/a/b/x.jpg"};
    // The message dated 50 comes before the one dated 100.5, although its row comes later.
    EXPECT_EQ(snapshot.messagesByChat.at(1), (std::vector<MessageRecord>{earlier, hi}));
    EXPECT_EQ(snapshot.messagesByChat.at(2), std::vector<MessageRecord>{photo});
    ASSERT_EQ(snapshot.mediaByRelativePath.size(), 1u);
    // The index key is the stored path with "Message/" in front, while the record keeps the path
    // as stored.
    EXPECT_EQ(*snapshot.mediaByRelativePath.find("Message/Media/120363000000000001@g.us/a/b/x.jpg"), photo);
}

INSTANTIATE_TEST_SUITE_P(, ChatStorageColumns, ::testing::Values(ColumnChoice::first, ColumnChoice::second),
                         [](const auto& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return info.param == ColumnChoice::first ? "first" : "second";
                         });

// A missing table is not an error: the parts of the snapshot it would fill are simply empty. A
// file that is not a database at all does fail, as the last test shows.
TEST(ChatStorageReader, DatabaseWithoutTablesIsTheEmptySnapshot) {
    TempDir dir;
    const auto snapshot = loadSQL(dir, "CREATE TABLE Other (x INTEGER); INSERT INTO Other VALUES (1);");
    EXPECT_TRUE(snapshot.chats.empty());
    EXPECT_TRUE(snapshot.chatsByJID.empty());
    EXPECT_TRUE(snapshot.messagesByChat.empty());
    EXPECT_TRUE(snapshot.mediaByRelativePath.empty());
    EXPECT_EQ(snapshot.directory, ContactDirectory::empty());
    EXPECT_TRUE(ChatStorageSnapshot::empty().chats.empty());
}

TEST(ChatStorageReader, ChatColumnsAndKeys) {
    TempDir dir;
    // Columns declared without a type have no affinity in SQLite, so each value keeps the type it
    // was inserted with. That lets one column hold integers, text and NULL, as the key and JID
    // columns do here.
    const auto snapshot = loadSQL(
        dir,
        "CREATE TABLE ZWACHATSESSION (Z_PK, Z_ENT INTEGER, ZCONTACTJID, ZJID, ZPARTNERJID, ZCONTACTNAME);"
        "INSERT INTO ZWACHATSESSION VALUES (1, 1, NULL, 'only-zjid@s.whatsapp.net', 'p', 'Name');"
        "INSERT INTO ZWACHATSESSION VALUES (2, 1, 5511999999999, NULL, NULL, 42);"
        "INSERT INTO ZWACHATSESSION VALUES (3, 1, ' 1@s.whatsapp.net ', NULL, NULL, NULL);"
        "INSERT INTO ZWACHATSESSION VALUES (4, 1, 'same@g.us', NULL, NULL, 'A');"
        "INSERT INTO ZWACHATSESSION VALUES (5, 1, 'same@g.us', NULL, NULL, 'B');"
        "INSERT INTO ZWACHATSESSION VALUES ('x', 1, 'keyless@g.us', NULL, NULL, NULL);"
        "INSERT INTO ZWACHATSESSION VALUES ('6', 1, 'text-key@g.us', NULL, NULL, NULL);"
        "CREATE TABLE ZWAGROUPMEMBER (ZCONTACTNAME, ZMEMBERJID);"
        "INSERT INTO ZWAGROUPMEMBER VALUES ('No key', 'x@s.whatsapp.net');");
    // ZCONTACTJID wins over ZJID even where it is NULL; the third name candidate is used alone.
    EXPECT_EQ(snapshot.chats.at(1), (ChatRecord{1, "", "Name"}));
    // Numbers are accepted where text is expected and are written out in digits.
    EXPECT_EQ(snapshot.chats.at(2), (ChatRecord{2, "5511999999999", "42"}));
    // The spaces around the JID are kept both in the record and in the index, so a lookup with the
    // trimmed form finds nothing.
    EXPECT_EQ(snapshot.chats.at(3).jid, " 1@s.whatsapp.net ");
    EXPECT_TRUE(snapshot.chatsByJID.contains(" 1@s.whatsapp.net "));
    EXPECT_FALSE(snapshot.chatsByJID.contains("1@s.whatsapp.net"));
    // The key of this row is the text '6', which counts as the integer 6.
    EXPECT_EQ(snapshot.chats.at(6).jid, "text-key@g.us");
    EXPECT_EQ(snapshot.chats.size(), 6u); // the row whose key is not an integer is skipped
    // Two chats share this JID. Both stay in the list of chats, but the index points to the later
    // row, 5 and not 4.
    EXPECT_EQ(snapshot.chatsByJID.find("same@g.us")->pk, 5);
    // The six chats give four entries: the shared JID counts once, and chat 1, whose JID is empty,
    // is not indexed.
    EXPECT_EQ(snapshot.chatsByJID.size(), 4u);
    EXPECT_TRUE(snapshot.directory.groupMembers.empty()); // no Z_PK
}

// SQLite matches column names by ASCII letters only, so a name spelled with a dotless ı or a long ſ is
// another column: the reader must pass over it as missing rather than select a column SQLite lacks.
TEST(ChatStorageReader, ColumnsSpelledWithOtherLettersCountAsMissing) {
    TempDir dir;
    const auto snapshot = loadSQL(
        dir, "CREATE TABLE ZWACHATSESSION (Z_PK, \"ZCONTACTJ\u0131D\", ZJID, \"ZPARTNERNAME\", "
             "\"Z\u017fESSIONTYPE\");"
             "INSERT INTO ZWACHATSESSION VALUES (1, 'dotless@s.whatsapp.net', 'plain@s.whatsapp.net', "
             "'Ana', 1);"
             "CREATE TABLE ZWAMESSAGE (Z_PK, ZCHATSESSION, \"ZTEXT\", \"ZMESSAGEDATE\", "
             "\"ZI\u017fFROMME\");"
             "INSERT INTO ZWAMESSAGE VALUES (10, 1, 'hi', 5, 1);");
    EXPECT_EQ(snapshot.chats.at(1), (ChatRecord{1, "plain@s.whatsapp.net", "Ana"}));
    EXPECT_EQ(snapshot.messagesByChat.at(1),
              (std::vector<MessageRecord>{{10, 1, Date{5 + offset}, "hi", false}}));
}

// Without a key a row cannot be referred to by messages, so the whole table yields nothing, and
// the JID index stays empty as well.
TEST(ChatStorageReader, ChatTableWithoutPrimaryKeyColumnGivesNoChats) {
    TempDir dir;
    const auto snapshot = loadSQL(dir, "CREATE TABLE ZWACHATSESSION (ZCONTACTJID, ZPARTNERNAME);"
                                       "INSERT INTO ZWACHATSESSION VALUES ('a@s.whatsapp.net', 'A');");
    EXPECT_TRUE(snapshot.chats.empty());
    EXPECT_TRUE(snapshot.chatsByJID.empty());
}

TEST(ChatStorageReader, MessageValueRules) {
    TempDir dir;
    // The columns without a type again keep each literal's own type: '5' stays text, X'35' a blob
    // and 5.0 a real. 1e999 is too large for a double, and SQLite stores it as infinity.
    const auto snapshot = loadSQL(
        dir,
        "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION, ZMESSAGEDATE, ZISFROMME, ZTEXT);"
        "INSERT INTO ZWAMESSAGE VALUES"
        " (1, 1, 0, 1, 12), (2, 1, 5.0, 2, 1.5), (3, 1, '5', '1', X'6869'), (4, 1, ' 5', 0, 'a'),"
        " (5, 1, '5 ', NULL, 'b'), (6, 1, X'35', 'yes', 'c'), (7, 1, NULL, '0', 'd'),"
        " (8, 1, 'inf', 1.9, 'e'), (9, 1, '-inf', 0.2, 'f'), (10, 1, 'nan', NULL, 'g'), (11, 1, 1e999, NULL, "
        "'h'),"
        " (12, 1, -1e999, NULL, 'i'), (13, 1, '1e3', NULL, 'j'), (14, 1, '+7.5', NULL, 'k'),"
        " (15, 1, '0x10', NULL, 'l'), (16, 1, '5,5', NULL, 'm'), (17, 1, '', NULL, 'n'),"
        " (18, 1, 1.7976931348623157e308, NULL, 'o'), (19, '1', 20, NULL, 'p'), (20, 2.9, 21, NULL, 'q'),"
        " (21, 'one', 22, NULL, 'r');");
    // Gathers the messages of all chats by key, so that a rule can be checked without knowing
    // which list or position a message ended up in.
    std::map<std::int64_t, MessageRecord> byPK;
    for (const auto& [chat, messages] : snapshot.messagesByChat)
        for (const auto& m : messages)
            byPK[m.pk] = m;

    // A date must be a finite number or a text that is one from its first to its last character:
    // '5' counts, but ' 5', '5 ' and '5,5' do not, nor does the blob X'35'. The sender flag is cut
    // to an integer and tested against zero, so 2 and 1.9 are true while 0.2 is false; a text that
    // is no number, such as 'yes', gives false.
    const struct {
        std::int64_t pk;
        std::optional<double> date; // seconds after 2001
        bool fromMe;
    } cases[] = {
        {1, 0, true},
        {2, 5, true},
        {3, 5, true},
        {4, std::nullopt, false},
        {5, std::nullopt, false},
        {6, std::nullopt, false},
        {7, std::nullopt, false},
        {8, std::nullopt, true},
        {9, std::nullopt, false},
        {10, std::nullopt, false},
        {11, std::nullopt, false},
        {12, std::nullopt, false},
        {13, 1000, false},
        {14, 7.5, false},
        {15, 16, false},
        {16, std::nullopt, false},
        {17, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // An unusable date must leave the message undated, not remove it, so presence is checked
        // before the values. It also keeps the lookup below from inserting an empty record.
        ASSERT_TRUE(byPK.contains(c.pk)) << c.pk;
        const auto& m = byPK[c.pk];
        EXPECT_EQ(m.date, c.date ? std::optional<Date>(Date{*c.date + offset}) : std::nullopt) << c.pk;
        EXPECT_EQ(m.isFromMe, c.fromMe) << c.pk;
    }
    // The largest double is so big that adding the offset changes nothing after rounding, so the
    // sum stays finite and is the same number.
    EXPECT_EQ(byPK[18].date->secondsSince1970, 1.7976931348623157e308);
    for (const auto& [pk, m] : byPK)
        EXPECT_TRUE(!m.date || std::isfinite(m.date->secondsSince1970)) << pk;
    EXPECT_EQ(byPK[1].text, "12");
    EXPECT_EQ(byPK[2].text, "1.5");
    EXPECT_EQ(byPK[3].text, std::nullopt); // a blob is no text
    // Chat keys by the key rule: a numeric text and a real (truncated) count, other texts drop the message.
    EXPECT_EQ(pks(snapshot.messagesByChat.at(1)).size(), 19u);
    EXPECT_EQ(byPK[19].chatPK, 1);
    // The stored chat key 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ(byPK[20].chatPK, 2);
    EXPECT_FALSE(byPK.contains(21));
}

// A date text counts exactly when C's strtod, in the C locale, reads all of it; its underflow to zero is a
// number like any other.
TEST(ChatStorageReader, DateTextsFollowTheCNotation) {
    TempDir dir;
    // Hexadecimal texts follow the C form: '0X1.8P1' is 1.5 times 2, so 3, and a sign is accepted
    // in front of the prefix but not behind it. Where only a beginning can be read, as the "0" of
    // '0x' or the "1" of '1e', the text gives no date. A leading tab is refused too, although
    // strtod itself would skip it, and so are texts that name infinity or NaN, because a date has
    // to be finite.
    const struct {
        const char* sql; // an SQL expression giving the text
        std::optional<double> seconds;
    } cases[] = {
        {"'0x-1'", std::nullopt},
        {"'-0x-10'", std::nullopt},
        {"'0x+1'", std::nullopt},
        {"'-0x10'", -16},
        {"'0X1.8P1'", 3},
        {"'0x.8'", 0.5},
        {"'0x1p-1'", 0.5},
        {"'0x'", std::nullopt},
        {"'0xg'", std::nullopt},
        {"'1e-400'", 0},
        {"'-1e-400'", -0.0},
        {"'4.9e-324'", 4.9e-324},
        {"'1e400'", std::nullopt},
        {"'.5'", 0.5},
        {"'5.'", 5},
        {"'1.5E+2'", 150},
        {"'.'", std::nullopt},
        {"'1e'", std::nullopt},
        {"'e5'", std::nullopt},
        {"'--1'", std::nullopt},
        {"'+-1'", std::nullopt},
        {"'1_0'", std::nullopt},
        {"char(9) || '5'", std::nullopt},
        {"'5' || char(10)", std::nullopt},
        {"'INFINITY'", std::nullopt},
        {"'nan(1)'", std::nullopt},
    };
    std::string sql = "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION, ZMESSAGEDATE);"
                      "INSERT INTO ZWAMESSAGE VALUES";
    // The keys run from 1 in the order of the table, so case i is message i + 1. The expression is
    // placed in the statement unquoted, so char(9) is evaluated by SQLite and gives a real tab.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        sql += std::string(i == 0 ? " " : ", ") + "(" + std::to_string(i + 1) + ", 1, " + cases[i].sql + ")";
    const auto snapshot = loadSQL(dir, sql + ";");
    std::map<std::int64_t, MessageRecord> byPK;
    for (const auto& [chat, messages] : snapshot.messagesByChat)
        for (const auto& m : messages)
            byPK[m.pk] = m;
    // A refused text costs a message its date, not its place, so there are as many messages as
    // cases.
    ASSERT_EQ(byPK.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& date = byPK[static_cast<std::int64_t>(i + 1)].date;
        // Next to the offset the tiny values vanish: 4.9e-324 and both underflowing texts give
        // exactly the start of 2001. What these rows prove is that the text was taken as a number
        // at all, since a refusal would give no date.
        EXPECT_EQ(date,
                  cases[i].seconds ? std::optional<Date>(Date{*cases[i].seconds + offset}) : std::nullopt)
            << cases[i].sql;
    }
}

// Columns absent from the table leave the fields at the defaults of MessageRecord, as if the
// values were NULL; the key and the chat are enough for a message to be listed.
TEST(ChatStorageReader, MissingMessageColumnsGiveDefaults) {
    TempDir dir;
    const auto snapshot =
        loadSQL(dir, "CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY, ZCHATSESSION, Z_OPT);"
                     "INSERT INTO ZWAMESSAGE VALUES (1, 3, 9);");
    EXPECT_EQ(snapshot.messagesByChat.at(3), (std::vector<MessageRecord>{MessageRecord{1, 3}}));
}

TEST(ChatStorageReader, UndatedMessagesFirstThenStableByDate) {
    TempDir dir;
    const auto snapshot = loadSQL(
        dir, ChatStorageFixture::schema() +
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE) VALUES"
                 " (1, 1, 30), (2, 1, NULL), (3, 1, 10), (4, 1, 30), (5, 1, 'inf'), (6, 1, 10), (7, 1, 20),"
                 " (8, 1, NULL), (9, 1, -5), (10, 2, 1), (11, NULL, 0), (12, 99, 4), (13, 99, 3);");
    // Messages 2, 5 and 8 have no usable date, 5 because of its 'inf', and lead in row order. Then
    // come -5, the two dated 10, the one dated 20 and the two dated 30, and each pair keeps its
    // row order: 3 before 6 and 1 before 4.
    EXPECT_EQ(pks(snapshot.messagesByChat.at(1)), (std::vector<std::int64_t>{2, 5, 8, 9, 3, 6, 7, 1, 4}));
    EXPECT_EQ(pks(snapshot.messagesByChat.at(2)), std::vector<std::int64_t>{10});
    // A chat key that names no chat still gets its list; a message without one is in no list.
    EXPECT_EQ(pks(snapshot.messagesByChat.at(99)), (std::vector<std::int64_t>{13, 12}));
    // Chats 1, 2 and 99 make three lists; message 11, whose chat is NULL, must not open a fourth
    // one.
    EXPECT_EQ(snapshot.messagesByChat.size(), 3u);
}

// Thousands of interleaved rows of small, negative and huge chat keys keep their row order in each list.
TEST(ChatStorageReader, InterleavedChatsKeepRowOrderAcrossManyRows) {
    TempDir dir;
    // The recursive query numbers the rows from 1 to 20000, and the remainder by 4 deals them out
    // in turn to the chats 1, 2, -7 and 5000000000. The last key does not fit in 32 bits and one
    // is negative, so keys cannot be treated as small array positions. Nearly all the dates are
    // equal, which leaves row order as the only thing to sort by.
    const auto snapshot = loadSQL(
        dir, ChatStorageFixture::schema() +
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                 " INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE)"
                 " SELECT i, CASE i % 4 WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN -7 ELSE 5000000000 END,"
                 " CASE WHEN i % 1000 = 0 THEN NULL ELSE 100 END FROM n;");
    ASSERT_EQ(snapshot.messagesByChat.size(), 4u);
    for (const std::int64_t chat :
         {std::int64_t{1}, std::int64_t{2}, std::int64_t{-7}, std::int64_t{5000000000}}) {
        const auto listed = pks(snapshot.messagesByChat.at(chat));
        ASSERT_EQ(listed.size(), 5000u) << chat;
        // The undated ones (every thousandth row, all in chat 1) first, then the rest in row order.
        const std::size_t undated = chat == 1 ? 20 : 0;
        for (std::size_t k = 0; k < undated; ++k)
            EXPECT_EQ(listed[k], static_cast<std::int64_t>(1000 * (k + 1))) << chat;
        // Keys rise with the rows, so sorted keys mean that the row order survived sorting by
        // equal dates.
        EXPECT_TRUE(std::is_sorted(listed.begin() + static_cast<std::ptrdiff_t>(undated), listed.end()))
            << chat;
        // The remainder of the key tells which chat the row was dealt to, so a message that
        // slipped into a neighbouring list is found even when the counts are right.
        for (const std::int64_t pk : listed)
            EXPECT_EQ(((pk % 4) + 4) % 4, chat == 1 ? 0 : chat == 2 ? 1 : chat == -7 ? 2 : 3) << chat;
    }
}

TEST(ChatStorageReader, MediaPathsAndPlaceholders) {
    TempDir dir;
    // Message 1 has two files, message 2 has no chat, and message 3 has only media rows that must
    // be passed over: a path outside the media folder, a blob and a NULL. Row 7 names a file but
    // no message.
    const auto snapshot = loadSQL(
        dir, ChatStorageFixture::schema() +
                 "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZFROMJID,"
                 " ZPUSHNAME, ZGROUPMEMBER) VALUES"
                 " (1, 1, 10, 'two files', 1, 'g@g.us', 'Ann', 7), (2, NULL, 11, 'no chat', 0, NULL,"
                 " NULL, NULL), (3, 1, 12, 'plain', 0, NULL, NULL, NULL);"
                 "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES"
                 " (1, 1, 'Media/a@s.whatsapp.net/1/first.jpg'),"
                 " (2, 1, 'Media/a@s.whatsapp.net/1/second.jpg'),"
                 " (3, 2, 'Media/b@s.whatsapp.net/2/orphan.jpg'),"
                 " (4, 404, 'media/c@s.whatsapp.net/lower.jpg'),"
                 " (5, 3, 'Other/c@s.whatsapp.net/skipped.jpg'),"
                 " (6, 3, CAST('Media/blob.jpg' AS BLOB)),"
                 " (7, NULL, 'Media/nokey.jpg'),"
                 " (8, 3, NULL);");
    const auto& messages = snapshot.messagesByChat.at(1);
    // With two media rows for one message, the path of the later row stays on the message.
    EXPECT_EQ(messages[0].mediaLocalPath, "Media/a@s.whatsapp.net/1/second.jpg");
    EXPECT_EQ(messages[1].mediaLocalPath, std::nullopt);

    const auto& media = snapshot.mediaByRelativePath;
    // The four entries are both files of message 1, the orphan and the lower-case path. The folder
    // name is matched without regard to case, but the key keeps the stored spelling.
    EXPECT_EQ(media.size(), 4u);
    // Each file's entry is a copy of its message that carries the file's own path, so the first
    // file does not show the second one's path.
    EXPECT_EQ(media.find("Message/Media/a@s.whatsapp.net/1/first.jpg")->mediaLocalPath,
              "Media/a@s.whatsapp.net/1/first.jpg");
    EXPECT_EQ(*media.find("Message/Media/a@s.whatsapp.net/1/second.jpg"), messages[0]);
    EXPECT_EQ(media.find("Message/Media/a@s.whatsapp.net/1/first.jpg")->text, "two files");
    // A message dropped for lack of a chat and a key that names no message become placeholders.
    EXPECT_EQ(*media.find("Message/Media/b@s.whatsapp.net/2/orphan.jpg"),
              (MessageRecord{.pk = 2, .mediaLocalPath = "Media/b@s.whatsapp.net/2/orphan.jpg"}));
    EXPECT_EQ(*media.find("Message/media/c@s.whatsapp.net/lower.jpg"),
              (MessageRecord{.pk = 404, .mediaLocalPath = "media/c@s.whatsapp.net/lower.jpg"}));
}

// Forwarded media: several rows, of messages in different chats, name one file. The last row's message owns
// it, under every spelling that is canonically the same path; a path that differs in letter case is
// another file.
TEST(ChatStorageReader, LastRowOwnsASharedMediaPath) {
    const std::string alice = "4915100000001@s.whatsapp.net", bob = "4915100000002@s.whatsapp.net",
                      carol = "4915100000003@s.whatsapp.net";
    // Three chats with one message each, dated 100, 200 and 300, so that the age of a message and
    // the position of its media row can be set against each other in the cases.
    const std::string chats = ChatStorageFixture::schema() +
                              "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID) VALUES (1, '" + alice +
                              "'), (2, '" + bob + "'), (3, '" + carol +
                              "');"
                              "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT) VALUES"
                              " (10, 1, 100, 'sent'), (20, 2, 200, 'forwarded'), (30, 3, 300, 'again');";
    // The second case turns the rows around: the last row names message 10, the oldest, and still
    // wins, so position decides and not date. In the third case one path has a composed accent and
    // the other a combining one. Either spelling must find message 30, and the record keeps the
    // spelling of the row that won.
    const struct {
        const char* name;
        std::string rows;                 // ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH)
        std::vector<std::string> lookups; // relative paths of the file index
        std::int64_t owner;               // the message that owns every lookup
        std::string ownerJID;
        std::string storedPath; // the owner's row's path, as read
    } cases[] = {
        {"two rows, one path",
         "(1, 10, 'Media/" + alice + "/f/doc.pdf'), (2, 20, 'Media/" + alice + "/f/doc.pdf')",
         {"Message/Media/" + alice + "/f/doc.pdf"},
         20,
         bob,
         "Media/" + alice + "/f/doc.pdf"},
        {"the last row names the older message",
         "(1, 20, 'Media/" + alice + "/f/doc.pdf'), (2, 10, 'Media/" + alice + "/f/doc.pdf')",
         {"Message/Media/" + alice + "/f/doc.pdf"},
         10,
         alice,
         "Media/" + alice + "/f/doc.pdf"},
        {"canonically equivalent paths",
         "(1, 10, 'Media/" + alice + "/f/caf\u00E9.jpg'), (2, 30, 'Media/" + alice + "/f/cafe\u0301.jpg')",
         {"Message/Media/" + alice + "/f/caf\u00E9.jpg", "Message/Media/" + alice + "/f/cafe\u0301.jpg"},
         30,
         carol,
         "Media/" + alice + "/f/cafe\u0301.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto snapshot = loadSQL(
            dir, chats + "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES " + c.rows + ";");
        for (const std::string& path : c.lookups) {
            const std::optional<MessageRecord> message = snapshot.mediaMessage(path);
            ASSERT_TRUE(message) << path;
            EXPECT_EQ(message->pk, c.owner) << path;
            EXPECT_EQ(message->mediaLocalPath, c.storedPath) << path;
            // The second argument is alice each time, and the file lies in her folder, yet the
            // answer is the chat of the owning message, which is bob in the first case.
            EXPECT_EQ(snapshot.ownerJID(path, alice), c.ownerJID) << path;
        }
    }

    // Paths that differ only in letter case are two files, each owned by its own row.
    TempDir dir;
    const auto snapshot =
        loadSQL(dir, chats +
                         "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH) VALUES"
                         " (1, 10, 'Media/" +
                         alice + "/f/Photo.JPG'), (2, 20, 'Media/" + alice + "/f/photo.jpg');");
    // With no JID passed as second argument, the answer can only come from the message that owns
    // the path.
    EXPECT_EQ(snapshot.ownerJID("Message/Media/" + alice + "/f/Photo.JPG", std::nullopt), alice);
    EXPECT_EQ(snapshot.ownerJID("Message/Media/" + alice + "/f/photo.jpg", std::nullopt), bob);
    EXPECT_EQ(snapshot.mediaByRelativePath.size(), 2u);
}

TEST(ChatStorageReader, MediaWithoutMessageTableAreAllPlaceholders) {
    TempDir dir;
    // The message table exists but has no Z_PK, so none of its rows becomes a message and the
    // media rows find nothing to join. The path column is the second-choice name, and the media
    // table has no key of its own, which does not stop its rows from being read.
    const auto snapshot =
        loadSQL(dir, "CREATE TABLE ZWAMEDIAITEM (ZLOCALPATH, ZMESSAGE);"
                     "INSERT INTO ZWAMEDIAITEM VALUES ('Media/x/1.jpg', 5), ('Media/x/2.jpg', 6);"
                     "CREATE TABLE ZWAMESSAGE (ZCHATSESSION); INSERT INTO ZWAMESSAGE VALUES (1);");
    ASSERT_EQ(snapshot.mediaByRelativePath.size(), 2u);
    EXPECT_EQ(*snapshot.mediaByRelativePath.find("Message/Media/x/2.jpg"),
              (MessageRecord{.pk = 6, .mediaLocalPath = "Media/x/2.jpg"}));
    EXPECT_TRUE(snapshot.messagesByChat.empty());
}

TEST(ChatStorageReader, PushNamesAndMemberNames) {
    TempDir dir;
    // The push name rows cover names that must be turned down, rows without a usable JID, and one
    // JID repeated in two spellings. The member rows put similar values through the rules for
    // group members, which differ for plain text.
    const auto snapshot = loadSQL(
        dir, ChatStorageFixture::schema() +
                 "INSERT INTO ZWAPROFILEPUSHNAME (ZJID, ZPUSHNAME) VALUES"
                 " ('111@s.whatsapp.net', 'aB3dE5gH7jK9mN1pQr5tUv7x'), ('222@s.whatsapp.net', '12345'),"
                 " ('333@s.whatsapp.net', X'FFFE41'), ('444@s.whatsapp.net', CAST('Bia' AS BLOB)),"
                 " ('', 'Nobody'), (NULL, 'Nobody'), ('555@s.whatsapp.net', NULL),"
                 " ('Dup@s.whatsapp.net', ' First '), ('dup@s.whatsapp.net', 'Second'),"
                 " ('Dup@s.whatsapp.net', 'Third'), ('dup', 'Exact');"
                 "INSERT INTO ZWAGROUPMEMBER (Z_PK, ZCONTACTNAME, ZFIRSTNAME, ZMEMBERJID) VALUES"
                 " (1, '12345', X'FFFE', 7), (2, CAST('Bea' AS BLOB), CAST('12345' AS BLOB), NULL),"
                 " (3, NULL, ' x ', ' m@s.whatsapp.net ');");
    const auto& push = snapshot.directory.profilePushName;
    EXPECT_FALSE(push.contains("111@s.whatsapp.net"));
    // A push name of digits alone is not taken as a name; the short key is tested here, so a
    // refused name must not leave derived keys behind either.
    EXPECT_FALSE(push.contains("222"));
    EXPECT_FALSE(push.contains("333@s.whatsapp.net"));
    // A blob that holds valid UTF-8 is read as a name, whereas X'FFFE41' is not valid UTF-8 and is
    // dropped.
    EXPECT_EQ(*push.find("444"), "Bia");
    EXPECT_FALSE(push.contains(""));
    // The exact JID takes the last row; derived keys keep the first, unless a row's exact JID is the key.
    EXPECT_EQ(*push.find("Dup@s.whatsapp.net"), "Third");
    EXPECT_EQ(*push.find("dup@s.whatsapp.net"), "Second");
    // "Dup" is derived from the first row, and the third row, which replaces the exact JID with
    // "Third", does not change it. "dup" would come from the second row, but the last row has it
    // as its exact JID and so wins. The spaces around " First " are kept.
    EXPECT_EQ(*push.find("Dup"), " First ");
    EXPECT_EQ(*push.find("dup"), "Exact");

    const auto& members = snapshot.directory.groupMembers;
    // For members, '12345' stored as text is kept as a name, though the same digits in a blob are
    // refused for member 2. The JID 7 is a number and comes back as text.
    EXPECT_EQ(members.at(1), (GroupMemberRecord{1, "7", "12345", std::nullopt}));
    EXPECT_EQ(members.at(2), (GroupMemberRecord{2, std::nullopt, "Bea", std::nullopt}));
    EXPECT_EQ(members.at(3), (GroupMemberRecord{3, " m@s.whatsapp.net ", std::nullopt, " x "}));
}

TEST(ChatStorageReader, InvalidUTF8IsRepairedNotDropped) {
    TempDir dir;
    // The cast changes the type of the value but does not check the bytes, so a text with the
    // stray byte FF gets into the table. Only that byte is replaced by U+FFFD, and the letters on
    // both sides of it survive.
    const auto snapshot = loadSQL(dir, "CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, ZPARTNERNAME);"
                                       "INSERT INTO ZWACHATSESSION VALUES (1, CAST(X'416EFF61' AS TEXT));");
    EXPECT_EQ(snapshot.chats.at(1).name, "An\uFFFDa");
}

TEST(ChatStorageReader, CopiedWriteAheadLogDatabaseLoadsItsNewestRows) {
    TempDir dir;
    const auto original = dir / "device" / "ChatStorage.sqlite";
    std::filesystem::create_directories(original.parent_path());
    // The first batch of SQL ends up in the database file and the second only in its log. The
    // second adds a chat, messages for both chats and a media row, so every kind of record depends
    // on the log being read.
    WALDatabase::write(
        original,
        ChatStorageFixture::schema() +
            "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (1, 'a@s', 'Old');"
            "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE) VALUES (1, 1, 10);",
        "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME) VALUES (2, 'b@s', 'New');"
        "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZMESSAGEDATE) VALUES (2, 1, 5), (3, 2, 1);"
        "INSERT INTO ZWAMEDIAITEM (ZMESSAGE, ZMEDIALOCALPATH) VALUES (3, 'Media/b@s/n.jpg');");
    // SQLite keeps a "-wal" log and a "-shm" index beside the database; both have to be there for
    // the copy below to be a fair trial.
    ASSERT_EQ(WALDatabase::sideFiles(original).size(), 2u);

    // Without its log the file holds only the old rows: the newest live in "-wal" alone.
    const auto bare = dir / "bare" / "ChatStorage.sqlite";
    std::filesystem::create_directories(bare.parent_path());
    // The copy goes into a folder of its own, so that SQLite finds no side files next to it.
    std::filesystem::copy_file(original, bare);
    EXPECT_EQ(ChatStorageReader::load(bare).chats.size(), 1u);

    const auto copy = WALDatabase::copyWithSideFiles(original, dir / "copy");
    const auto snapshot = ChatStorageReader::load(copy);
    EXPECT_EQ(snapshot.chats.size(), 2u);
    // Message 2 comes from the log and is dated 5, so it sorts before the older row dated 10.
    EXPECT_EQ(pks(snapshot.messagesByChat.at(1)), (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(snapshot.mediaByRelativePath.contains("Message/Media/b@s/n.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "copy" / "ChatStorage.sqlite-wal")); // folded into the copy
    // Loading changes the folder it is pointed at, since the log beside the copy is gone
    // afterwards. The original must keep its log, which is why a copy is loaded.
    EXPECT_TRUE(std::filesystem::exists(dir / "device" / "ChatStorage.sqlite-wal"));
}

TEST(ChatStorageReader, FailuresCarryTheChatDatabaseTexts) {
    TempDir dir;
    // The parent folder does not exist either, so SQLite can neither open nor create the file.
    const auto missing = dir / "missing" / "ChatStorage.sqlite";
    try {
        ChatStorageReader::load(missing);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "loaded a missing file";
    } catch (const CorvaleError& e) {
        EXPECT_EQ(e.errorCase(), CorvaleError::Case::chatStorageUnreadable);
        // The description nests the failed step and SQLite's own message inside the general
        // sentence, and ends with the path in brackets.
        EXPECT_EQ(e.errorDescription(),
                  "Could not read WhatsApp\u2019s chat database. Could not open the backup "
                  "database (open writable SQLite copy). unable to open database file [" +
                      missing.string() + "]");
    }

    // SQLite opens any file lazily; a file that is no database fails at its first query.
    const auto garbage = dir / "ChatStorage.sqlite";
    // A page of the letter x lacks the header that every SQLite file begins with.
    writeFile(garbage, std::string(4096, 'x'));
    try {
        ChatStorageReader::load(garbage);
        FAIL() << "loaded a garbage file";
    } catch (const CorvaleError& e) {
        // Here the whole error is compared, and it is a different case from the missing file:
        // invalidDatabase with SQLite's message and no path.
        EXPECT_EQ(e, CorvaleError::invalidDatabase("file is not a database"));
    }
}

} // namespace
