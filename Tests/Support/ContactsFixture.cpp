/*
 * Creates contacts databases for tests, from caller-supplied SQL or from the list of people that
 * the chat fixture's bulk writer returns. Using that list makes phone JIDs and linked identities
 * agree between the two databases. The bulk path replaces the file, creates the first-choice
 * schema and inserts one row per person through a single reused statement inside one transaction.
 */
#include "ContactsFixture.hpp"

#include <stdexcept>

#include <sqlite3.h>

#include "SQLiteFixture.hpp"

namespace corvale::testing::ContactsFixture {

namespace fs = std::filesystem;

std::string schema(ColumnChoice choice) {
    const bool first = choice == ColumnChoice::first;
    std::string sql =
        "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, "
        "Z_MAX INTEGER);\n"
        "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);\n";
    // The variants swap a whole run of columns instead of single names because the second has
    // fewer of them. The parentheses are needed, as + binds tighter than the conditional operator.
    sql += std::string("CREATE TABLE ZWAADDRESSBOOKCONTACT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
                       "Z_OPT INTEGER, ZCONTACTID INTEGER, ZISBUSINESS INTEGER, ZLASTUPDATED TIMESTAMP, "
                       "ZABOUTTEXT VARCHAR, ZBUSINESSNAME VARCHAR, ") +
           (first ? "ZFULLNAME VARCHAR, ZGIVENNAME VARCHAR, ZWHATSAPPID VARCHAR, ZLID VARCHAR, "
                    "ZPHONENUMBER VARCHAR, ZLOCALIZEDPHONENUMBER VARCHAR, "
                  : "ZDISPLAYNAME VARCHAR, ZFIRSTNAME VARCHAR, ZCONTACTJID VARCHAR, ZLID VARCHAR, "
                    "ZLOCALIZEDPHONENUMBER VARCHAR, ") +
           "ZPHONENUMBERLABEL VARCHAR, ZIDENTIFIER VARCHAR, ZHIGHLIGHTEDNAME VARCHAR);\n";
    sql += "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (1, 'WAAddressBookContact', 0, "
           "0);\n";
    return sql;
}

void write(const fs::path& database, const std::string& sql) { replaceDatabase(database, sql); }

void writeBulk(const fs::path& database,
               const std::vector<ChatStorageFixture::BulkContents::Person>& people) {
    // Leftover tables from an earlier file would make the CREATE TABLE statements fail.
    fs::remove(database);
    SQLiteConnection connection(database);
    sqlite3* db = connection.handle();
    connection.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    connection.execute(schema(ColumnChoice::first));
    connection.execute("BEGIN");
    const char* sql = "INSERT INTO ZWAADDRESSBOOKCONTACT (Z_ENT, Z_OPT, ZCONTACTID, ZFULLNAME, ZGIVENNAME, "
                      "ZWHATSAPPID, ZLID, ZPHONENUMBER, ZIDENTIFIER) VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db));
    std::int64_t id = 0;
    // Stores an empty string as NULL, so a person without a linked identity has no ZLID value. The
    // text is copied because several arguments are temporaries that end before the step. Bindings
    // are not cleared between rows, so each row has to bind all seven positions.
    auto text = [&](int position, const std::string& value) {
        if (value.empty())
            sqlite3_bind_null(statement, position);
        else
            sqlite3_bind_text(statement, position, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
    };
    for (const auto& person : people) {
        const std::string digits = person.phoneJID.substr(0, person.phoneJID.find('@'));
        sqlite3_bind_int64(statement, 1, ++id);
        text(2, person.name);
        // The given name ends at the first space, so "Person 3" gives "Person"; a name with no
        // space is kept whole.
        text(3, person.name.substr(0, person.name.find(' ')));
        text(4, person.phoneJID);
        text(5, person.lid);
        text(6, "+" + digits);
        text(7, "contact-" + std::to_string(id));
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            // Copied before finalizing, since later calls on the connection may replace the error
            // text. No object owns the statement, so it must be finalized by hand before the
            // throw.
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(statement);
            throw std::runtime_error("SQL failed: " + message);
        }
    }
    sqlite3_finalize(statement);
    connection.execute("COMMIT");
}

} // namespace corvale::testing::ContactsFixture
