/*
 * Wraps one SQLite handle so that fixtures can run SQL and get failures as exceptions. The free
 * functions open a connection for a single call and close it before they return, so the file can
 * then be read or copied.
 */
#include "SQLiteFixture.hpp"

#include <stdexcept>

#include <sqlite3.h>

namespace corvale::testing {

SQLiteConnection::SQLiteConnection(const std::filesystem::path& database) {
    const int rc =
        sqlite3_open_v2(database.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the reason is read from
        // it; a null handle means it could not be allocated.
        std::string message = handle_ ? sqlite3_errmsg(handle_) : "out of memory";
        // A constructor that throws gets no destructor call, so the handle is closed here, after
        // its message was copied.
        sqlite3_close(handle_);
        throw std::runtime_error("cannot open " + database.string() + ": " + message);
    }
}

SQLiteConnection::~SQLiteConnection() { sqlite3_close(handle_); }

void SQLiteConnection::execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed; freeing null does
        // nothing.
        std::string message = error ? error : sqlite3_errmsg(handle_);
        sqlite3_free(error);
        throw std::runtime_error("SQL failed: " + message + " in: " + sql);
    }
}

std::string SQLiteConnection::scalar(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(handle_) + " in: " + sql);
    std::string result;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        if (const unsigned char* text = sqlite3_column_text(statement, 0))
            result = reinterpret_cast<const char*>(text);
    } else if (rc != SQLITE_DONE) {
        // Copied before finalizing, while the connection still holds this statement's error.
        std::string message = sqlite3_errmsg(handle_);
        sqlite3_finalize(statement);
        throw std::runtime_error("SQL failed: " + message + " in: " + sql);
    }
    sqlite3_finalize(statement);
    return result;
}

void executeSQL(const std::filesystem::path& database, const std::string& sql) {
    SQLiteConnection(database).execute(sql);
}

void replaceDatabase(const std::filesystem::path& database, const std::string& sql) {
    // Removing a missing file is no error, so this also serves the first build.
    std::filesystem::remove(database);
    SQLiteConnection connection(database);
    // Set before the fixture's SQL runs, since it governs only the later writes of this
    // connection.
    connection.execute("PRAGMA synchronous = OFF;");
    connection.execute(sql);
}

} // namespace corvale::testing
