/*
 * Creates a small SQLite database shaped like a backup manifest. The write function turns the
 * layout into matching lists of column names, placeholders and row cells, creates the tables, then
 * inserts the rows through one prepared statement in a single transaction. An optional mode keeps
 * those rows in the write-ahead log instead of the main file. SQLite errors found by check become
 * exceptions.
 */
#include "ManifestFixture.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/sha.h>
#include <sqlite3.h>

#include "SQLiteFixture.hpp"

namespace corvale::testing {

namespace fs = std::filesystem;

ManifestLayout ManifestLayout::upperCase() {
    ManifestLayout layout;
    layout.fileID = "FILEID";
    layout.domain = "DOMAIN";
    layout.relativePath = "RELATIVEPATH";
    layout.flags = "FLAGS";
    layout.file = "FILE";
    return layout;
}

ManifestLayout ManifestLayout::withoutFileColumn() {
    ManifestLayout layout;
    layout.file.reset();
    return layout;
}

namespace ManifestFixture {

namespace {

// Doubles embedded quotes, as SQL requires: a"b becomes "a""b". Table and column names cannot be
// bound as parameters, so they go through here.
std::string quoted(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

void check(sqlite3* handle, int rc) {
    // SQLITE_DONE counts as success because that is what stepping a finished INSERT returns.
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(handle));
}

void bind(sqlite3* handle, sqlite3_stmt* statement, int position, const SQLiteValue& value) {
    int rc = SQLITE_OK;
    if (auto* i = value.get<std::int64_t>())
        rc = sqlite3_bind_int64(statement, position, *i);
    else if (auto* d = value.get<double>())
        rc = sqlite3_bind_double(statement, position, *d);
    else if (auto* s = value.get<std::string>())
        rc = sqlite3_bind_text(statement, position, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto* b = value.get<Bytes>())
        rc = b->empty() ? sqlite3_bind_zeroblob(statement, position, 0)
                        : sqlite3_bind_blob64(statement, position, b->data(), b->size(), SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(statement, position);
    check(handle, rc);
}

} // namespace

std::string fileIDFor(std::string_view domain, std::string_view relativePath) {
    // For domain "A" and path "b" the hashed text is "A-b".
    const std::string text = std::string(domain) + "-" + std::string(relativePath);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        // Two digits with a leading zero for each byte keep the identifier at 40 characters; the
        // third place in the buffer is for the terminator.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

ManifestRow row(std::string_view domain, std::string_view relativePath, SQLiteValue file) {
    return ManifestRow{fileIDFor(domain, relativePath), std::string(domain), std::string(relativePath),
                       std::int64_t{1}, std::move(file)};
}

void write(const fs::path& database, const std::vector<ManifestRow>& rows, const ManifestLayout& layout) {
    // The side files go too, since a leftover log or journal could otherwise be taken as belonging
    // to the new database. Files that do not exist are no error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(database.string() + suffix);
    if (!database.parent_path().empty())
        fs::create_directories(database.parent_path());

    // Ties a column's optional name to the row member that fills it. The name is a reference, so
    // the layout must outlive the table below.
    struct Column {
        const std::optional<std::string>& name;
        const char* type;
        SQLiteValue ManifestRow::*cell;
    };
    const Column all[] = {
        {layout.fileID, "TEXT PRIMARY KEY", &ManifestRow::fileID},
        {layout.domain, "TEXT", &ManifestRow::domain},
        {layout.relativePath, "TEXT", &ManifestRow::relativePath},
        {layout.flags, "INTEGER", &ManifestRow::flags},
        {layout.file, "BLOB", &ManifestRow::file},
    };
    std::string declarations, names, parameters;
    // Gets an entry only for columns that are kept, so cell i always belongs to placeholder i + 1.
    std::vector<SQLiteValue ManifestRow::*> cells;
    for (const Column& column : all) {
        if (!column.name)
            continue;
        if (!cells.empty()) {
            declarations += ", ";
            names += ", ";
            parameters += ", ";
        }
        declarations += quoted(*column.name);
        // The type text also carries PRIMARY KEY. With declareTypes off, repeated or NULL
        // identifiers are therefore accepted; with it on, a repeated identifier makes the insert
        // throw.
        if (layout.declareTypes)
            declarations += std::string(" ") + column.type;
        names += quoted(*column.name);
        parameters += "?";
        cells.push_back(column.cell);
    }

    SQLiteConnection connection(database);
    sqlite3* handle = connection.handle();
    if (layout.rowsInWriteAheadLog) {
        connection.execute("PRAGMA journal_mode = WAL;");
        // Closing the last connection normally checkpoints the log and deletes it, which would
        // move the rows into the main file.
        check(handle, sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr));
    }
    connection.execute("CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
                       "CREATE TABLE " +
                       quoted(layout.table) + " (" + declarations + ");");
    // Order matters: this pushes the new tables into the main file and empties the log, then turns
    // automatic checkpoints off so the rows inserted next stay in the log.
    if (layout.rowsInWriteAheadLog)
        connection.execute("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint = 0;");
    if (cells.empty() || rows.empty())
        return;

    // If a bind or step throws, COMMIT is never reached and none of the rows are stored.
    connection.execute("BEGIN;");
    sqlite3_stmt* statement = nullptr;
    check(
        handle,
        sqlite3_prepare_v2(
            handle,
            ("INSERT INTO " + quoted(layout.table) + " (" + names + ") VALUES (" + parameters + ")").c_str(),
            -1, &statement, nullptr));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    for (const ManifestRow& row : rows) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            bind(handle, statement, static_cast<int>(i + 1), row.*cells[i]);
        check(handle, sqlite3_step(statement));
        // A statement must be reset before it can be bound again. Old bindings survive the reset,
        // but each row overwrites all of them.
        sqlite3_reset(statement);
    }
    owned.reset();
    connection.execute("COMMIT;");
}

} // namespace ManifestFixture

} // namespace corvale::testing
