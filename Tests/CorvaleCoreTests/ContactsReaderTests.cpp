/*
 * Pins how address book contacts are read from a SQLite database and how they are then indexed by
 * identifier. Most tests pass SQL text to loadSQL, which writes a database into the test's own
 * temporary folder and loads it back, and then compare the whole contact vector, so row order,
 * dropped rows and field values are checked together. The failure test calls load directly on
 * paths that hold no usable database. The directory test skips SQLite and builds its contacts by
 * hand, so it depends on nothing but the indexing.
 */
#include <gtest/gtest.h>

#include "Chats/ContactsReader.hpp"
#include "ContactsFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "RecordPrinters.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace {

using Contacts = std::vector<AddressBookContact>;

// The file name is fixed, so two calls with one TempDir write to the same path, as
// MissingTableOrColumnsGiveNoContacts does.
Contacts loadSQL(const TempDir& dir, const std::string& sql) {
    const auto database = dir / "ContactsV2.sqlite";
    ContactsFixture::write(database, sql);
    return ContactsReader::load(database);
}

TEST(ContactsReader, ReadsFirstChoiceColumnsAndIgnoresTheRest) {
    TempDir dir;
    const auto contacts = loadSQL(
        dir, ContactsFixture::schema() +
                 "INSERT INTO ZWAADDRESSBOOKCONTACT (Z_PK, Z_ENT, Z_OPT, ZCONTACTID, ZABOUTTEXT, ZFULLNAME, "
                 "ZGIVENNAME, "
                 "ZBUSINESSNAME, ZWHATSAPPID, ZLID, ZPHONENUMBER, ZLOCALIZEDPHONENUMBER, ZIDENTIFIER) VALUES"
                 " (1, 1, 1, 9, 'Busy', ' Ana Lima ', 'Ana', NULL, '5511987654321@s.whatsapp.net', '111', "
                 "'+55 11 98765-4321', '(11) 98765-4321', 'x'),"
                 " (2, 1, 1, 9, NULL, NULL, NULL, 'Acme', '5511', NULL, NULL, '011 1234', NULL),"
                 " (3, 1, 1, 9, NULL, NULL, NULL, NULL, NULL, NULL, '1', NULL, NULL);");
    // Three rows go in and two come out: the third has a phone number but neither a name nor an
    // identifier. ' Ana Lima ' keeps its spaces, so names are not trimmed. Ana's number comes from
    // ZPHONENUMBER although the localized one is set too, while Acme has no ZPHONENUMBER and gets
    // '011 1234' from the localized column.
    EXPECT_EQ(contacts, (Contacts{{" Ana Lima ", "Ana", std::nullopt, "5511987654321@s.whatsapp.net", "111",
                                   "+55 11 98765-4321"},
                                  {std::nullopt, std::nullopt, "Acme", "5511", std::nullopt, "011 1234"}}));
}

TEST(ContactsReader, SecondChoiceColumnsAndValueRules) {
    TempDir dir;
    const auto contacts = loadSQL(
        dir, ContactsFixture::schema(ColumnChoice::second) +
                 "INSERT INTO ZWAADDRESSBOOKCONTACT (ZDISPLAYNAME, ZFIRSTNAME, ZCONTACTJID, "
                 "ZLOCALIZEDPHONENUMBER) "
                 "VALUES ('Bruno', 'Bru', '5521@s.whatsapp.net', '21 5555'),"
                 " (CAST('Carla' AS BLOB), CAST('aB3dE5gH7jK9mN1pQr5tUv7x' AS BLOB), X'FF41', NULL);");
    // The second row stores its values as blobs. 'Carla' is still read as text, while X'FF41'
    // gives no identifier: the byte FF never occurs in UTF-8. The name alone is enough to keep the
    // row.
    EXPECT_EQ(contacts,
              (Contacts{{"Bruno", "Bru", std::nullopt, "5521@s.whatsapp.net", std::nullopt, "21 5555"},
                        {"Carla", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
}

TEST(ContactsReader, CandidatePreferenceAndFallbacks) {
    TempDir dir;
    // Untyped columns keep numbers as numbers.
    const auto contacts = loadSQL(
        dir,
        "CREATE TABLE ZWAADDRESSBOOKCONTACT (Z_PK, ZDISPLAYNAME, ZFULLNAME, ZJID, ZWHATSAPPID, ZPHONENUMBER, "
        "ZLOCALIZEDPHONENUMBER);"
        "INSERT INTO ZWAADDRESSBOOKCONTACT VALUES"
        " (1, 'Shown', NULL, 'x@s', '1@s', NULL, '0800'),"  // ZFULLNAME present: ZDISPLAYNAME unread
        " (2, 'Shown', 'Full', 'x@s', NULL, 5511, '0801')," // a number is no value: localized number
        " (3, 'Shown', 42, NULL, NULL, NULL, NULL),"        // a name stored as a number is dropped
        " (4, NULL, '  ', NULL, NULL, NULL, NULL),"         // blank name, no identifiers: dropped
        " (5, NULL, NULL, NULL, '', NULL, NULL);");         // an empty-text WhatsApp id is kept
    // Name and identifier columns are chosen once for the table: row 2 has 'x@s' in ZJID, yet gets
    // no identifier because ZWHATSAPPID exists and is NULL there. The phone number is different,
    // as it falls back to the localized column row by row.
    EXPECT_EQ(contacts,
              (Contacts{{std::nullopt, std::nullopt, std::nullopt, "1@s", std::nullopt, "0800"},
                        {"Full", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "0801"},
                        {std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt}}));
}

TEST(ContactsReader, MissingTableOrColumnsGiveNoContacts) {
    TempDir dir;
    // A database without the contact table is an empty address book, not an error.
    EXPECT_TRUE(loadSQL(dir, "CREATE TABLE Other (ZFULLNAME); INSERT INTO Other VALUES ('A');").empty());
    EXPECT_TRUE(loadSQL(dir, "CREATE TABLE ZWAADDRESSBOOKCONTACT (Z_PK, ZOTHER);"
                             "INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (1, 'A');")
                    .empty());
    // No contacts give the same value as a default-constructed Directory, so callers need no
    // special case for an empty address book.
    EXPECT_EQ(ContactsReader::directory({}), ContactsReader::Directory{});
}

// A column spelled with a dotless ı or a long ſ is not the column SQLite would find under the plain
// name: it is passed over, and the columns SQLite does have are still read.
TEST(ContactsReader, ColumnsSpelledWithOtherLettersCountAsMissing) {
    TempDir dir;
    const auto contacts =
        loadSQL(dir, "CREATE TABLE ZWAADDRESSBOOKCONTACT (Z_PK, \"ZFULLNAME\", \"ZWHAT\u017fAPPID\", "
                     "\"ZPHONENUMBER\", \"ZGIVENNAME\", \"ZLOCALIZEDPHONENUMBER\", \"ZL\u0131D\");"
                     "INSERT INTO ZWAADDRESSBOOKCONTACT VALUES (1, 'Ana', 'a@s.whatsapp.net', '+55 1', 'A', "
                     "'1', '9');");
    EXPECT_EQ(contacts, (Contacts{{"Ana", "A", std::nullopt, std::nullopt, std::nullopt, "+55 1"}}));
}

TEST(ContactsReader, OpenAndQueryFailuresAreInvalidDatabase) {
    TempDir dir;
    // The folder "none" is not created, so even an open that may create a database file has
    // nowhere to put it.
    const auto missing = dir / "none" / "ContactsV2.sqlite";
    try {
        ContactsReader::load(missing);
        // Reached when load returns normally; without it a load that stopped throwing would pass
        // unnoticed.
        FAIL();
    } catch (const CorvaleError& e) {
        EXPECT_EQ(e, CorvaleError::invalidDatabase("Could not open the backup database (open writable SQLite "
                                                   "copy). unable to open database file [" +
                                                   missing.string() + "]"));
    }
    const auto garbage = dir / "ContactsV2.sqlite";
    // The file opens as a path but does not start with SQLite's header, which SQLite may notice
    // only when it first reads the file. The error can therefore come from a query as well as from
    // the open.
    writeFile(garbage, std::string(2048, 'g'));
    EXPECT_THROW(ContactsReader::load(garbage), CorvaleError);
}

TEST(ContactsReader, DirectoryIndexesEveryFormOfBothIdentifiers) {
    // The last field, the phone number, is left to its default in these five contacts. They cover
    // a mixed-case LID, a second contact with the same phone identifier, and an empty or blank
    // value on either side.
    const AddressBookContact ana{"Ana", std::nullopt, std::nullopt, "5511987654321", "AbC123"};
    const AddressBookContact again{"Ana Again", std::nullopt, std::nullopt, "5511987654321", "zzz@lid"};
    const AddressBookContact noPhone{"Lid Only", std::nullopt, std::nullopt, "", "777"};
    const AddressBookContact blankPhone{"Blank Phone", std::nullopt, std::nullopt, " \t", "888"};
    const AddressBookContact blankLID{"Blank Lid", std::nullopt, std::nullopt, "5511000000001", " "};
    const auto index = ContactsReader::directory({ana, again, noPhone, blankPhone, blankLID});

    EXPECT_EQ(*index.byID.find("5511987654321"), ana); // the first contact of an id wins
    EXPECT_FALSE(index.byID.contains("5511987654321@s.whatsapp.net"));
    // byLID is keyed by the lower-case form, so the stored "AbC123" is found as "abc123".
    EXPECT_EQ(*index.byLID.find("abc123"), ana);
    EXPECT_EQ(*index.byLID.find("zzz@lid"), again);
    // One LID is reachable as stored, in lower case, with "@lid" added to either, and by its
    // digits alone: "AbC123" gives "123".
    for (const char* key : {"AbC123", "abc123", "AbC123@lid", "abc123@lid", "123"})
        EXPECT_EQ(*index.lidToPhone.find(key), "5511987654321@s.whatsapp.net") << key;
    for (const char* key : {"5511987654321@s.whatsapp.net", "5511987654321"})
        EXPECT_EQ(*index.phoneToLID.find(key), "AbC123@lid") << key;
    // An empty (or blank) identifier links nothing: otherwise every chat of such contacts would share the
    // owner "" (or "@lid"). The contact is still found by its other identifier.
    for (const char* key : {"777", "777@lid", "888", "888@lid"})
        EXPECT_FALSE(index.lidToPhone.contains(key)) << key;
    EXPECT_FALSE(index.phoneToLID.contains("5511000000001"));
    EXPECT_FALSE(index.phoneToLID.contains("5511000000001@s.whatsapp.net"));
    EXPECT_EQ(index.lidToPhone.size(), 7u); // five keys of "AbC123", two of "zzz@lid"
    // Both keys belong to Ana. The second contact has the same phone identifier and must neither
    // add a key nor replace her LID.
    EXPECT_EQ(index.phoneToLID.size(), 2u);
    EXPECT_EQ(*index.byLID.find("777"), noPhone);
    EXPECT_EQ(*index.byLID.find("888"), blankPhone);
    EXPECT_EQ(*index.byID.find("5511000000001"), blankLID);
}

} // namespace
