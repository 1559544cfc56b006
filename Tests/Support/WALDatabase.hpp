#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvale::testing {

/// SQLite databases in write-ahead-log mode, as WhatsApp leaves them on the phone: the newest rows live
/// only in the "-wal" file beside the database until someone checkpoints it.
namespace WALDatabase {

/// Creates the database (replacing an old one), switches it to WAL mode, runs `committedSQL` and folds it
/// into the main file, then runs `logSQL` without checkpointing: its rows exist only in "<name>-wal".
/// Leaves "<name>-wal" and "<name>-shm" beside the file. Throws std::runtime_error when SQL fails.
void write(const std::filesystem::path& database, const std::string& committedSQL, const std::string& logSQL);

/// The side files of a database that exist ("<name>-wal", "<name>-shm").
std::vector<std::filesystem::path> sideFiles(const std::filesystem::path& database);

/// Copies the database and its side files into `folder` (created when missing) under their own names,
/// the way the export engine copies them out of a backup. Returns the copy's path.
std::filesystem::path copyWithSideFiles(const std::filesystem::path& database,
                                        const std::filesystem::path& folder);

} // namespace WALDatabase

} // namespace corvale::testing
