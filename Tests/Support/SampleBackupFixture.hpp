#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvale::testing {

/// The scale and kind of a synthetic device backup.
struct SampleBackupScale {
    /// Present: the backup is encrypted with this password.
    std::optional<std::string> password;
    /// PBKDF2-HMAC-SHA256 rounds of the key bag (Finder: 10,000,000); the PBKDF2-HMAC-SHA1 stage gets a
    /// thousandth of them, at least 1 (Finder: 10,000).
    std::uint32_t iterations = 10'000'000;
    /// WhatsApp media files and the size of each.
    std::int64_t files = 200;
    std::int64_t fileSize = 4096;
    /// Rows of Manifest.db in all; those beyond WhatsApp's belong to other domains. Absent: 100 more.
    std::optional<std::int64_t> manifestRows;
    /// Messages of ChatStorage.sqlite and the chats they are spread over (at least 1).
    std::int64_t messages = 2000;
    std::int64_t chats = 20;
};

/// What a written sample holds.
struct SampleBackupContents {
    std::int64_t manifestRows = 0;
    std::int64_t whatsAppRows = 0;
    std::int64_t mediaFiles = 0;
    std::int64_t thumbnails = 0;
    std::int64_t profilePictures = 0;
    std::int64_t messages = 0;
    std::int64_t chats = 0;
};

/// Writes complete synthetic device backups: the three property lists, Manifest.db with WhatsApp's rows
/// and other domains' rows, and the stored files (ChatStorage.sqlite, ContactsV2.sqlite, media with
/// some thumbnail side files, profile pictures), plain or encrypted.
namespace SampleBackupFixture {

/// Writes the backup into `folder` (created; it must be missing or empty). Every WhatsApp row carries a
/// binary keyed-archive `file` blob with its size and, when encrypted, the file's persistent key. The
/// databases are built in one transaction each with prepared statements, so a million messages and hundreds
/// of thousands of rows take seconds. Throws std::runtime_error and the file system's errors.
SampleBackupContents write(const std::filesystem::path& folder, const SampleBackupScale& scale);

} // namespace SampleBackupFixture

} // namespace corvale::testing
