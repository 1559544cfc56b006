#pragma once

// Databases built from fuzz input: the input is SQL text, and only the statements that make tables and
// fill them run, into a small file of the target's own, so that the readers under test open a real
// database by its path as they do in an export.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "FuzzScratch.hpp"

namespace corvale::fuzzing {

namespace detail {

inline int allowTableBuilding(void*, int action, const char* first, const char* second, const char*,
                              const char*) {
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_INSERT:
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_TRANSACTION:
        return SQLITE_OK;
    case SQLITE_CREATE_INDEX:
        // Only the indexes that a table's own UNIQUE or non-integer PRIMARY KEY makes: no CREATE INDEX
        // statement may take a name with this prefix.
        return first && std::strncmp(first, "sqlite_autoindex_", 17) == 0 ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_UPDATE:
        // Making a table updates the schema table itself; no statement of the input may update rows.
        return first && std::strcmp(first, "sqlite_master") == 0 ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        // char() writes any code point and zeroblob() a long blob without a long input; nothing else is
        // needed to build a table's contents, and nothing else may reach outside the database.
        return second && (std::strcmp(second, "char") == 0 || std::strcmp(second, "zeroblob") == 0)
                   ? SQLITE_OK
                   : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

inline int stopLongStatements(void* steps) { return ++*static_cast<int*>(steps) > 2000; }

} // namespace detail

/// Replaces the database at `path` with one built from `sql`: each statement that makes a table (CREATE
/// TABLE) or adds rows (INSERT, also from a SELECT) runs; every other statement, and every one that fails
/// or runs long, is skipped. The file stays below about a megabyte and each text or blob below 64 KB.
inline void buildDatabase(const std::filesystem::path& path, std::string_view sql) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.string() + "-journal", ignored);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA max_page_count = 256;",
                 nullptr, nullptr, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 16);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 50);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 20);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, detail::allowTableBuilding, nullptr);
    int steps = 0;
    sqlite3_progress_handler(db, 100, detail::stopLongStatements, &steps);

    // The text is copied so that it ends with a NUL, as SQLite's statement tail needs.
    const std::string text(sql);
    const char* next = text.c_str();
    const char* const end = text.c_str() + text.size();
    while (next < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        steps = 0;
        const int rc = sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &statement, &tail);
        if (rc != SQLITE_OK || !tail || tail <= next) {
            // A statement that does not parse (or is refused) is skipped up to its end.
            const char* semicolon =
                static_cast<const char*>(std::memchr(next, ';', static_cast<std::size_t>(end - next)));
            sqlite3_finalize(statement);
            if (!semicolon)
                break;
            next = semicolon + 1;
            continue;
        }
        if (statement)
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
        sqlite3_finalize(statement);
        next = tail;
    }
    sqlite3_close(db);
}

} // namespace corvale::fuzzing
