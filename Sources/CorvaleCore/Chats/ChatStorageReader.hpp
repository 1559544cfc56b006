#pragma once

#include <filesystem>

#include "Chats/ChatStorageSnapshot.hpp"

/// Reads WhatsApp's chat database (a copy of ChatStorage.sqlite, with its "-wal" and "-shm" companions
/// beside it when the backup has them) into a `ChatStorageSnapshot`. Never writes to the database.
namespace corvale::ChatStorageReader {

/// The chats, group members, push names, messages (per chat, undated first, then by date) and media
/// paths; the directory holds only group members and push names. Missing tables and columns are not
/// failures. Throws CorvaleError::chatStorageUnreadable when the copy cannot be opened and
/// CorvaleError::invalidDatabase when a query fails; nothing is returned partially.
ChatStorageSnapshot load(const std::filesystem::path& copiedDatabaseAt);

} // namespace corvale::ChatStorageReader
