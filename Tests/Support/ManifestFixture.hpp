#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backup/SQLiteDB.hpp"

namespace corvale::testing {

/// One row of a fixture Manifest.db's Files table. Every cell is a SQLiteValue, so a test can store
/// NULL, an integer file identifier or a text where a blob belongs.
struct ManifestRow {
    SQLiteValue fileID;
    SQLiteValue domain;
    SQLiteValue relativePath;
    SQLiteValue flags = std::int64_t{1};
    /// The `file` blob; null by default (and never written when the table has no file column).
    SQLiteValue file;
};

/// The shape of the fixture's Files table. An absent column name leaves that column out.
struct ManifestLayout {
    std::string table = "Files";
    std::optional<std::string> fileID = "fileID";
    std::optional<std::string> domain = "domain";
    std::optional<std::string> relativePath = "relativePath";
    std::optional<std::string> flags = "flags";
    std::optional<std::string> file = "file";
    /// Declares the columns with the real types (TEXT, INTEGER, BLOB). Without them, SQLite keeps each
    /// value's own storage class, so an integer file identifier stays an integer.
    bool declareTypes = true;
    /// Leaves the rows in a "-wal" file beside the database (journal mode WAL, no checkpoint on close);
    /// the main file then holds only the empty tables.
    bool rowsInWriteAheadLog = false;

    /// The real layout with every column name in upper case.
    static ManifestLayout upperCase();
    /// The real layout without the `file` column.
    static ManifestLayout withoutFileColumn();
};

/// Writes Manifest.db files the way Finder backups hold them.
namespace ManifestFixture {

/// WhatsApp's application-group domain, and the one of WhatsApp Business.
inline constexpr std::string_view whatsAppDomain = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared";
inline constexpr std::string_view businessDomain = "AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared";

/// The file identifier a backup gives a file: the lower-case hex SHA-1 of domain + "-" + relative path.
std::string fileIDFor(std::string_view domain, std::string_view relativePath);

/// A regular file (flags 1) with its real identifier and an optional `file` blob.
ManifestRow row(std::string_view domain, std::string_view relativePath, SQLiteValue file = {});

/// Creates (or replaces) the database at `database` with a Properties table and a Files table of
/// `layout` holding `rows` in order. Throws std::runtime_error when SQLite fails.
void write(const std::filesystem::path& database, const std::vector<ManifestRow>& rows,
           const ManifestLayout& layout = {});

} // namespace ManifestFixture

} // namespace corvale::testing
