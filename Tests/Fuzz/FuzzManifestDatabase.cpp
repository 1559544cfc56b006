// Manifest.db built from SQL text (only the statements that make and fill tables run), then read as an
// export reads it: in place, as a backup's own index, and as a decrypted copy in the writable-copy mode.
// Both reads give the same store or the same failure; failures are the index's own; every file id stays
// inside backup/<folder>/<id>; every file lands in the lists its path puts it in; every `file` blob
// yields what the blob decoder says of it, and every text is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>
#include <stdlib.h>

#include "Backup/BackupInspector.hpp"
#include "Backup/MBFileArchive.hpp"
#include "Backup/ManifestStore.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Backup/SQLiteDB.hpp"
#include "FuzzCheck.hpp"
#include "FuzzDatabase.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/MediaKind.hpp"
#include "Support/Text.hpp"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// Larger inputs only make longer runs of the same statements.
constexpr std::size_t maxInputSize = 32 * 1024;
// An input that begins with this comment leaves its database in write-ahead-log mode, with the rows in
// the log beside it: the backup's own index is then read through a private copy.
constexpr std::string_view walMarker = "--wal\n";

struct Outcome {
    std::optional<ManifestStore> store;
    std::optional<CorvaleError> error;
};

Outcome load(const fs::path& backup, const std::optional<fs::path>& database, bool writableCopy) {
    try {
        return {ManifestStore::load(backup, database, writableCopy), std::nullopt};
    } catch (const CorvaleError& error) {
        return {std::nullopt, error};
    }
}

// What SQLite itself says of the database, through its own interface rather than the reader's.
struct Facts {
    bool hasFilesTable = false;
    std::set<std::string> columns; // ASCII letters upper-cased, as SQLite matches names
    bool plainSelectFails = false;
    // The rows of the reader's own statement that have a text for id, domain and path, as files.
    std::vector<ManifestFile> rows;
};

struct Connection {
    sqlite3* handle = nullptr;
    ~Connection() { sqlite3_close(handle); }
};

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const std::string& sql) {
        sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr);
    }
    ~Statement() { sqlite3_finalize(handle); }
};

SQLiteValue valueOf(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return std::int64_t{sqlite3_column_int64(statement, column)};
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return Text::repairUTF8(std::string_view(text, std::strlen(text)));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        const int count = sqlite3_column_bytes(statement, column);
        return count > 0 ? SQLiteValue(Bytes(bytes, bytes + count)) : SQLiteValue();
    }
    default:
        return SQLiteValue();
    }
}

Facts factsOf(const fs::path& database) {
    Facts facts;
    Connection db;
    if (sqlite3_open_v2(database.c_str(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return facts;
    {
        Statement tables(db.handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Files'");
        facts.hasFilesTable = tables.handle && sqlite3_step(tables.handle) == SQLITE_ROW;
    }
    if (!facts.hasFilesTable)
        return facts;
    {
        Statement info(db.handle, "PRAGMA table_info(Files)");
        while (info.handle && sqlite3_step(info.handle) == SQLITE_ROW)
            if (const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.handle, 1))) {
                std::string folded = Text::repairUTF8(name);
                for (char& c : folded)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
                facts.columns.insert(std::move(folded));
            }
    }
    {
        Statement all(db.handle, "SELECT * FROM Files");
        int step = SQLITE_ROW;
        while (all.handle && (step = sqlite3_step(all.handle)) == SQLITE_ROW) {
        }
        facts.plainSelectFails = !all.handle || step != SQLITE_DONE;
    }
    for (const char* required : {"FILEID", "DOMAIN", "RELATIVEPATH", "FLAGS"})
        if (!facts.columns.contains(required))
            return facts;
    const bool withFile = facts.columns.contains("FILE");
    Statement query(db.handle, ManifestStore::query(withFile));
    if (!query.handle)
        return facts;
    int position = 1;
    for (std::string_view pattern : BackupInspector::whatsAppDomainPatterns)
        sqlite3_bind_text(query.handle, position++, pattern.data(), static_cast<int>(pattern.size()),
                          SQLITE_TRANSIENT);
    while (sqlite3_step(query.handle) == SQLITE_ROW) {
        const auto fileID = valueOf(query.handle, 0).text();
        const auto domain = valueOf(query.handle, 1).text();
        const auto relativePath = valueOf(query.handle, 2).text();
        if (!fileID || !domain || !relativePath)
            continue;
        ManifestFile file{*fileID,       *domain,
                          *relativePath, valueOf(query.handle, 3).int_().value_or(0),
                          std::nullopt,  std::nullopt};
        if (withFile)
            if (const SQLiteValue blob = valueOf(query.handle, 4); const Bytes* bytes = blob.get<Bytes>()) {
                MBFileArchive::Metadata metadata = MBFileArchive::metadata(*bytes);
                file.encryptionKey = std::move(metadata.encryptionKey);
                file.plaintextSize = metadata.size;
            }
        facts.rows.push_back(std::move(file));
    }
    return facts;
}

// A failure names what the index itself found wrong, or is SQLite's own where SQLite fails as well.
void checkFailure(const CorvaleError& error, const Facts& facts, const fs::path& database,
                  bool writableCopy) {
    switch (error.errorCase()) {
    case CorvaleError::Case::missingManifestDB:
        FUZZ_REQUIRE(!fs::exists(database));
        return;
    case CorvaleError::Case::databaseOpenFailed:
        FUZZ_REQUIRE(error.stage() == (writableCopy ? "open decrypted Manifest.db" : "open Manifest.db"));
        FUZZ_REQUIRE(error.path() == database.string());
        FUZZ_REQUIRE(!error.detail().empty() && Text::isValidUTF8(error.detail()));
        return;
    default:
        FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::invalidDatabase);
    }
    const std::string& detail = error.text();
    FUZZ_REQUIRE(!detail.empty() && Text::isValidUTF8(detail));
    if (!facts.hasFilesTable) {
        FUZZ_REQUIRE(detail == "Manifest.db has no Files table.");
        return;
    }
    for (const char* required : {"FILEID", "DOMAIN", "RELATIVEPATH", "FLAGS"})
        if (!facts.columns.contains(required)) {
            FUZZ_REQUIRE(detail == std::string("Manifest.db is missing column ") + required + ".");
            return;
        }
    FUZZ_REQUIRE(facts.plainSelectFails);
}

bool sameFailure(const CorvaleError& inPlace, const CorvaleError& copy) {
    if (inPlace.errorCase() != copy.errorCase())
        return false;
    // The stage names the open mode and the path the file opened; SQLite's own words must agree.
    if (inPlace.errorCase() == CorvaleError::Case::databaseOpenFailed)
        return inPlace.detail() == copy.detail();
    return inPlace == copy;
}

std::optional<ManifestFile> firstWithPath(const std::vector<ManifestFile>& files, std::string_view path) {
    for (const ManifestFile& file : files)
        if (file.relativePath == path)
            return file;
    return std::nullopt;
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

bool isSafeComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void checkStoredFile(const fs::path& backup, const std::string& fileID) {
    const std::optional<fs::path> url = OpenedBackup::storedFileURL(backup, fileID);
    if (!url) {
        // Only an id that cannot name one file inside its folder is refused.
        FUZZ_REQUIRE(!isSafeComponent(fileID) || fileID.starts_with(".."));
        return;
    }
    FUZZ_REQUIRE(isSafeComponent(fileID) && !fileID.starts_with(".."));
    const fs::path relative = url->lexically_relative(backup);
    std::vector<std::string> components;
    for (const fs::path& part : relative)
        components.push_back(part.string());
    FUZZ_REQUIRE(components.size() == 2);
    const std::string& folder = components[0];
    FUZZ_REQUIRE(isSafeComponent(folder) && components[1] == fileID);
    FUZZ_REQUIRE(fileID.starts_with(folder) &&
                 Text::graphemeCount(folder) == std::min<std::size_t>(2, Text::graphemeCount(fileID)));
    FUZZ_REQUIRE(*url == backup / folder / fileID);
}

void checkStore(const ManifestStore& store, const Facts& facts, const fs::path& backup) {
    FUZZ_REQUIRE(store.files == facts.rows);
    if (!facts.columns.contains("FILE"))
        for (const ManifestFile& file : store.files)
            FUZZ_REQUIRE(!file.encryptionKey && !file.plaintextSize);

    for (const ManifestFile& file : store.files) {
        FUZZ_REQUIRE(Text::isValidUTF8(file.fileID) && Text::isValidUTF8(file.domain) &&
                     Text::isValidUTF8(file.relativePath));
        FUZZ_REQUIRE(!file.encryptionKey || file.encryptionKey->size() >= 8);
        checkStoredFile(backup, file.fileID);
    }

    FUZZ_REQUIRE(store.chatStorage == firstWithPath(store.files, "ChatStorage.sqlite"));
    FUZZ_REQUIRE(store.chatStorageWAL == firstWithPath(store.files, "ChatStorage.sqlite-wal"));
    FUZZ_REQUIRE(store.chatStorageSHM == firstWithPath(store.files, "ChatStorage.sqlite-shm"));
    FUZZ_REQUIRE(store.contacts == firstWithPath(store.files, "ContactsV2.sqlite"));
    FUZZ_REQUIRE(store.contactsWAL == firstWithPath(store.files, "ContactsV2.sqlite-wal"));
    FUZZ_REQUIRE(store.contactsSHM == firstWithPath(store.files, "ContactsV2.sqlite-shm"));

    std::vector<ManifestFile> media, thumbnails, pictures;
    for (const ManifestFile& file : store.files) {
        if (file.relativePath.starts_with("Media/Profile/"))
            pictures.push_back(file);
        else if (file.relativePath.starts_with("Message/Media/"))
            (MediaKinds::isSkippedThumbnail(lastComponent(file.relativePath)) ? thumbnails : media)
                .push_back(file);
    }
    FUZZ_REQUIRE(store.media == media);
    FUZZ_REQUIRE(store.skippedThumbnails == thumbnails);
    FUZZ_REQUIRE(store.profilePictures == pictures);

    const std::optional<std::string> domain = store.chatStorage   ? std::optional(store.chatStorage->domain)
                                              : !media.empty()    ? std::optional(media.front().domain)
                                              : !pictures.empty() ? std::optional(pictures.front().domain)
                                                                  : std::nullopt;
    FUZZ_REQUIRE(store.domain == domain);
}

void removeDatabase(const fs::path& database) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(database.string() + suffix, ignored);
}

// Leaves the database in write-ahead-log mode with its whole content in the log beside it, as a backup
// copied while SQLite had it open would be.
void moveIntoLog(const fs::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; VACUUM;", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    std::error_code ignored;
    fs::remove(database.string() + "-shm", ignored);
}

// Names and sizes of a folder's entries.
std::set<std::pair<std::string, std::uintmax_t>> listing(const fs::path& folder) {
    std::set<std::pair<std::string, std::uintmax_t>> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries.emplace(entry.path().filename().string(), entry.file_size());
    return entries;
}

fs::path madeFolder(const fs::path& path) {
    fs::create_directories(path);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInputSize)
        return 0;
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    static const fs::path backup = madeFolder(fuzzing::scratchFolder() / "backup");
    static const fs::path copyFolder = madeFolder(fuzzing::scratchFolder() / "copy");
    // The private copies of a logged database go where each run can see what is left of them.
    static const fs::path temporary = [] {
        const fs::path folder = madeFolder(fuzzing::scratchFolder() / "tmp");
        ::setenv("TMPDIR", folder.c_str(), 1);
        return folder;
    }();
    const fs::path database = backup / "Manifest.db";
    const fs::path copy = copyFolder / "Manifest.db";
    removeDatabase(database);
    removeDatabase(copy);
    fuzzing::buildDatabase(database, sql);
    if (sql.starts_with(walMarker))
        moveIntoLog(database);
    for (const char* suffix : {"", "-wal"})
        if (fs::exists(database.string() + suffix))
            fs::copy_file(database.string() + suffix, copy.string() + suffix);

    const auto before = listing(backup);
    const Outcome inPlace = load(backup, std::nullopt, false);
    // The backup is only read, and a private copy is gone when the read returns.
    FUZZ_REQUIRE(listing(backup) == before);
    FUZZ_REQUIRE(fs::is_empty(temporary));
    const Outcome writable = load(fuzzing::scratchFolder() / "elsewhere", copy, true);

    // The writable copy now holds the log's content in its own file, where SQLite reads it without
    // writing beside the backup's index.
    const Facts facts = factsOf(copy);
    if (inPlace.error) {
        checkFailure(*inPlace.error, facts, database, false);
        FUZZ_REQUIRE(writable.error);
        checkFailure(*writable.error, facts, copy, true);
        FUZZ_REQUIRE(sameFailure(*inPlace.error, *writable.error));
        return 0;
    }
    FUZZ_REQUIRE(!writable.error && *writable.store == *inPlace.store);
    checkStore(*inPlace.store, facts, backup);
    return 0;
}
