/*
 * Turns the contacts table into records and then into lookup maps. The load function opens the
 * database copy, finds out which known columns exist, selects just those and collects one contact
 * per useful row. The directory function takes that list and files each contact under its
 * identifiers, linking the two kinds where a contact has both. Row order carries through, because
 * the earlier contact keeps a key that two of them share.
 */
#include "Chats/ContactsReader.hpp"

#include "Backup/SQLiteDB.hpp"
#include "Chats/ColumnProbe.hpp"
#include "Chats/NameResolver.hpp"
#include "Model/CorvaleError.hpp"

namespace corvale::ContactsReader {

namespace {

constexpr const char* table = "ZWAADDRESSBOOKCONTACT";

template <typename Value>
void addUnderKeys(TextMap<Value>& map, const std::vector<std::string>& keys, const Value& value) {
    for (const auto& key : keys)
        map.insertIfAbsent(key, value);
}

std::vector<std::string> concatenated(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

std::vector<AddressBookContact> load(const std::filesystem::path& copiedDatabaseAt) {
    std::unique_ptr<SQLiteDB> db;
    try {
        db = SQLiteDB::open(copiedDatabaseAt.string(), SQLiteDB::OpenMode::writableCopy);
    } catch (const CorvaleError& openFailure) {
        // Only a failed open is reported as an invalid database; other errors pass through
        // unchanged.
        if (openFailure.errorCase() != CorvaleError::Case::databaseOpenFailed)
            throw;
        throw CorvaleError::invalidDatabase(openFailure.errorDescription());
    }

    std::vector<AddressBookContact> contacts;
    if (!db->tableExists(table))
        return contacts;
    const auto columns = db->columns(table);
    using ColumnProbe::firstPresent;
    // The choice holds for the whole table: where ZFULLNAME exists, ZDISPLAYNAME is not read, even
    // for rows whose full name is absent.
    const auto fullName = firstPresent(columns, {"ZFULLNAME", "ZDISPLAYNAME"});
    const auto givenName = firstPresent(columns, {"ZGIVENNAME", "ZFIRSTNAME"});
    const auto businessName = firstPresent(columns, {"ZBUSINESSNAME"});
    const auto whatsAppID = firstPresent(columns, {"ZWHATSAPPID", "ZCONTACTJID", "ZJID"});
    const auto lid = firstPresent(columns, {"ZLID"});
    const auto phoneNumber = firstPresent(columns, {"ZPHONENUMBER"});
    const auto localizedPhoneNumber = firstPresent(columns, {"ZLOCALIZEDPHONENUMBER"});

    std::vector<std::string> select;
    // Naming a column that the table lacks would make the whole query fail, so only the found ones
    // are selected.
    for (const auto* column :
         {&fullName, &givenName, &businessName, &whatsAppID, &lid, &phoneNumber, &localizedPhoneNumber})
        if (*column)
            select.push_back(**column);
    if (select.empty())
        return contacts;

    const auto value = [](const SQLiteRow& row, const std::optional<std::string>& column) {
        return column ? ColumnProbe::nameValue(row, *column) : std::nullopt;
    };
    db->forEachRow(ColumnProbe::selectSQL(select, table), {}, [&](const SQLiteRow& row) {
        AddressBookContact contact{value(row, fullName),   value(row, givenName), value(row, businessName),
                                   value(row, whatsAppID), value(row, lid),       value(row, phoneNumber)};
        // Unlike the column choices above, this fallback is decided row by row.
        if (!contact.phoneNumber)
            contact.phoneNumber = value(row, localizedPhoneNumber);
        // An empty identifier still counts as present here, since text is taken as stored; the
        // directory function discards it later.
        if (contact.bestName() || contact.whatsAppID || contact.lid)
            contacts.push_back(std::move(contact));
    });
    return contacts;
}

Directory directory(const std::vector<AddressBookContact>& from) {
    Directory index;
    for (const auto& contact : from) {
        // A blank identifier is no identity: linking it would give every such contact's chats the owner ""
        // (or "@lid").
        const std::optional<std::string> whatsAppID = NameResolver::trimmedNonEmpty(contact.whatsAppID);
        const std::optional<std::string> lid = NameResolver::trimmedNonEmpty(contact.lid);
        if (whatsAppID)
            addUnderKeys(index.byID, NameResolver::lookupKeys(*whatsAppID), contact);
        if (lid)
            addUnderKeys(index.byLID, NameResolver::lookupKeys(*lid), contact);
        if (whatsAppID && lid) {
            const std::string phoneJID = NameResolver::whatsAppJID(*whatsAppID);
            const std::string lidJID = NameResolver::lidJID(*lid);
            // Keys of both the stored and the full form are added, so either spelling finds the
            // phone JID. Each map keeps its own first entry, so the two need not mirror each
            // other: if contacts with phones 1 and 2 share linked identity X, X leads to 1 only,
            // while 1 and 2 both lead to X.
            addUnderKeys(index.lidToPhone,
                         concatenated(NameResolver::lookupKeys(*lid), NameResolver::lookupKeys(lidJID)),
                         phoneJID);
            addUnderKeys(
                index.phoneToLID,
                concatenated(NameResolver::lookupKeys(phoneJID), NameResolver::lookupKeys(*whatsAppID)),
                lidJID);
        }
    }
    return index;
}

} // namespace corvale::ContactsReader
