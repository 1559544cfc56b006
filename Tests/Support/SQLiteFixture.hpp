#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace corvale::testing {

/// A plain read-write SQLite connection for building fixture databases (the file is created when
/// missing). Throws std::runtime_error with SQLite's message when a statement fails.
class SQLiteConnection {
public:
    explicit SQLiteConnection(const std::filesystem::path& database);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    /// Runs one or more statements.
    void execute(const std::string& sql);
    /// The first column of the first row of a query as text ("" when there is no row or it is NULL).
    std::string scalar(const std::string& sql);

    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ = nullptr;
};

/// Opens, runs the statements and closes.
void executeSQL(const std::filesystem::path& database, const std::string& sql);

/// Replaces the database with a new one built from the statements, without syncing (fixtures need no
/// durability, and syncing every statement makes the tests slow).
void replaceDatabase(const std::filesystem::path& database, const std::string& sql);

} // namespace corvale::testing
