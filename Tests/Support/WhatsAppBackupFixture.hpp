#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::testing {

/// One WhatsApp file of a fixture backup: where the index lists it, its content and the size its `file`
/// blob states (absent: the blob states none, so the stored file's size counts).
struct BackupEntry {
    std::string relativePath;
    std::string bytes;
    std::optional<std::int64_t> statedSize;
};

/// A WhatsApp database for a fixture: SQL run after the schema, and SQL whose rows stay in the "-wal" file.
struct ChatDatabase {
    std::string sql;
    std::optional<std::string> logSQL;
};

/// Small backups of WhatsApp's files, laid out from a list of entries, plain or encrypted.
namespace WhatsAppBackupFixture {

/// "Message/Media/<jid>/a/b/<name>": where a chat's media file lies in the backup.
std::string mediaPath(std::string_view jid, std::string_view name);

/// The entries of a chat database (ChatStorage.sqlite and, with `logSQL`, its "-wal" and "-shm" files),
/// built in `scratch` from ChatStorageFixture's schema followed by the SQL.
std::vector<BackupEntry> chatDatabaseEntries(const std::filesystem::path& scratch, const ChatDatabase& chat);

/// The entry of a contacts database (ContactsV2.sqlite) of ContactsFixture's schema followed by `sql`.
BackupEntry contactsDatabaseEntry(const std::filesystem::path& scratch, const std::string& sql);

/// Writes the entries as a backup in `folder`: plain without a password, else encrypted with it (every
/// file under its own key, class 3). Each file is listed under WhatsApp's domain with flags 1 and a
/// binary keyed archive stating its size (and its persistent key when encrypted).
void write(const std::filesystem::path& folder, const std::filesystem::path& scratch,
           const std::vector<BackupEntry>& entries, const std::optional<std::string>& password);

/// The id under which the backup stores the file of that relative path.
std::string fileID(std::string_view relativePath);

} // namespace WhatsAppBackupFixture

} // namespace corvale::testing
