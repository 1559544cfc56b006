/*
 * Makes databases whose latest rows sit only in the write-ahead log, and finds or copies a
 * database together with its side files. The order of the steps in the writer decides which rows
 * end up in the main file and which in the log.
 */
#include "WALDatabase.hpp"

#include <stdexcept>

#include <sqlite3.h>

#include "SQLiteFixture.hpp"

namespace corvale::testing::WALDatabase {

namespace fs = std::filesystem;

namespace {

// Appends to the name itself, where the slash operator would add a path component:
// ChatStorage.sqlite becomes ChatStorage.sqlite-wal.
fs::path withSuffix(const fs::path& database, const char* suffix) {
    fs::path side = database;
    side += suffix;
    return side;
}

} // namespace

void write(const fs::path& database, const std::string& committedSQL, const std::string& logSQL) {
    // A log left over from an old database must not meet the new file.
    for (const auto& old : {database, withSuffix(database, "-wal"), withSuffix(database, "-shm")})
        fs::remove(old);
    SQLiteConnection connection(database);
    // Without automatic checkpoints a large batch of log rows cannot slip into the main file.
    connection.execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
    connection.execute(committedSQL);
    // Moves the committed rows into the main file and empties the log, so that it then holds only
    // what follows.
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE);");
    connection.execute(logSQL);
    // Closing the last connection would otherwise fold the log into the file and delete it.
    if (sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot keep the write-ahead log on close");
}

std::vector<fs::path> sideFiles(const fs::path& database) {
    std::vector<fs::path> found;
    for (const char* suffix : {"-wal", "-shm"})
        if (const fs::path side = withSuffix(database, suffix); fs::exists(side))
            found.push_back(side);
    return found;
}

fs::path copyWithSideFiles(const fs::path& database, const fs::path& folder) {
    fs::create_directories(folder);
    // The names are kept because SQLite finds the log by the database's own name.
    const fs::path copy = folder / database.filename();
    fs::copy_file(database, copy, fs::copy_options::overwrite_existing);
    for (const auto& side : sideFiles(database))
        fs::copy_file(side, folder / side.filename(), fs::copy_options::overwrite_existing);
    return copy;
}

} // namespace corvale::testing::WALDatabase
