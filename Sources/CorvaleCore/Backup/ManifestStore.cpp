#include "Backup/ManifestStore.hpp"

#include <string_view>
#include <system_error>

#include "Backup/BackupInspector.hpp"
#include "Backup/MBFileArchive.hpp"
#include "Backup/SQLiteDB.hpp"
#include "Model/Constants.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/MediaKind.hpp"
#include "Support/FileErrors.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/ScopeExit.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view mediaFolder = "Message/Media/";
constexpr std::string_view profileFolder = "Media/Profile/";

// The row's value slots, found once: the statement hands the same row object to every call, so its
// values can be read without a look-up by name per row.
struct Columns {
    // These pointers belong to the row object and stay usable only while the statement keeps
    // handing out that same object.
    const SQLiteValue* fileID = nullptr;
    const SQLiteValue* domain = nullptr;
    const SQLiteValue* relativePath = nullptr;
    const SQLiteValue* flags = nullptr;
    const SQLiteValue* file = nullptr;

    explicit Columns(const SQLiteRow& row)
        : fileID(row.value("fileID")), domain(row.value("domain")), relativePath(row.value("relativePath")),
          flags(row.value("flags")), file(row.value("file")) {}
};

std::optional<std::string> textOf(const SQLiteValue* value) { return value ? value->text() : std::nullopt; }

// A row lacking any of its three text values is dropped rather than failing the load. Missing
// flags become 0, and a missing or non-binary file value leaves key and size empty.
std::optional<ManifestFile> readRow(const Columns& row) {
    auto fileID = textOf(row.fileID);
    auto domain = textOf(row.domain);
    auto relativePath = textOf(row.relativePath);
    if (!fileID || !domain || !relativePath)
        return std::nullopt;
    ManifestFile file{std::move(*fileID),
                      std::move(*domain),
                      std::move(*relativePath),
                      (row.flags ? row.flags->int_() : std::nullopt).value_or(0),
                      std::nullopt,
                      std::nullopt};
    if (row.file)
        if (const Bytes* bytes = row.file->get<Bytes>()) {
            MBFileArchive::Metadata metadata = MBFileArchive::metadata(*bytes);
            file.encryptionKey = std::move(metadata.encryptionKey);
            file.plaintextSize = metadata.size;
        }
    return file;
}

std::optional<ManifestFile> firstWithPath(const std::vector<ManifestFile>& files, std::string_view path) {
    for (const ManifestFile& file : files)
        if (file.relativePath == path)
            return file;
    return std::nullopt;
}

// Fills the groups from store.files, expecting the three lists to be empty and the rows complete.
// The entries are copies, so a later change to files does not reach them.
void sort(ManifestStore& store) {
    store.chatStorage = firstWithPath(store.files, "ChatStorage.sqlite");
    store.chatStorageWAL = firstWithPath(store.files, "ChatStorage.sqlite-wal");
    store.chatStorageSHM = firstWithPath(store.files, "ChatStorage.sqlite-shm");
    store.contacts = firstWithPath(store.files, "ContactsV2.sqlite");
    store.contactsWAL = firstWithPath(store.files, "ContactsV2.sqlite-wal");
    store.contactsSHM = firstWithPath(store.files, "ContactsV2.sqlite-shm");
    // Each file goes to one list at most; the lists are sized first so the copies land without regrowth.
    enum class List { none, profile, media, thumbnail };
    // The first pass records a decision per file and counts each kind, so the thumbnail test runs
    // once per media path.
    std::vector<List> lists(store.files.size(), List::none);
    // Indexed by the List value, with slot 0 counting files that go to no list, such as
    // "ChatStorage.sqlite".
    std::size_t counts[4] = {};
    for (std::size_t i = 0; i < store.files.size(); ++i) {
        const std::string_view path = store.files[i].relativePath;
        // This comparison is case-sensitive, whereas SQLite's LIKE by default ignores ASCII case.
        // A row such as "message/media/a.jpg" can therefore be in files without joining a list.
        if (path.starts_with(profileFolder))
            lists[i] = List::profile;
        else if (path.starts_with(mediaFolder))
            lists[i] = MediaKinds::isSkippedThumbnail(PathText::lastPathComponent(path)) ? List::thumbnail
                                                                                         : List::media;
        ++counts[static_cast<std::size_t>(lists[i])];
    }
    store.profilePictures.reserve(counts[static_cast<std::size_t>(List::profile)]);
    store.media.reserve(counts[static_cast<std::size_t>(List::media)]);
    store.skippedThumbnails.reserve(counts[static_cast<std::size_t>(List::thumbnail)]);
    for (std::size_t i = 0; i < store.files.size(); ++i)
        switch (lists[i]) {
        case List::profile:
            store.profilePictures.push_back(store.files[i]);
            break;
        case List::media:
            store.media.push_back(store.files[i]);
            break;
        case List::thumbnail:
            store.skippedThumbnails.push_back(store.files[i]);
            break;
        case List::none:
            break;
        }
    // The chat database decides the domain whenever it is present; media and profile pictures are
    // only fallbacks, in that order.
    if (store.chatStorage)
        store.domain = store.chatStorage->domain;
    else if (!store.media.empty())
        store.domain = store.media.front().domain;
    else if (!store.profilePictures.empty())
        store.domain = store.profilePictures.front().domain;
}

// Copies the database and its "-wal" (when there is one) into a new private temporary folder, which
// `folder` receives before anything is copied so that the caller removes it on every way out.
fs::path privateCopy(const fs::path& database, std::optional<FileSystem::TemporaryFolder>& folder) {
    try {
        folder = FileSystem::TemporaryFolder::create(manifestTemporaryFolderPrefix);
        const fs::path copy = folder->path() / database.filename();
        FileSystem::copyFileAtomically(database, copy, FileSystem::privateFilePermissions);
        const fs::path log = database.string() + "-wal";
        std::error_code ec;
        if (fs::exists(fs::symlink_status(log, ec)))
            FileSystem::copyFileAtomically(log, copy.string() + "-wal", FileSystem::privateFilePermissions);
        return copy;
    } catch (const std::system_error& error) {
        throw CorvaleError::databaseOpenFailed("copy Manifest.db", database.string(), error.code().message());
    }
}

} // namespace

ManifestStore ManifestStore::load(const std::filesystem::path& backupAt,
                                  const std::optional<std::filesystem::path>& manifestDatabase,
                                  bool writableCopy) {
    const std::filesystem::path database = manifestDatabase ? *manifestDatabase : backupAt / "Manifest.db";
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::status(database, ignored)))
        throw CorvaleError::missingManifestDB();
    // SQLite would wait for ever on a FIFO (and read a device); only a regular file is opened.
    try {
        FileSystem::openForReading(database);
    } catch (const std::system_error& error) {
        throw CorvaleError::databaseOpenFailed(writableCopy ? "open decrypted Manifest.db"
                                                            : "open Manifest.db",
                                               database.string(), FileErrors::sentence(error.code()));
    }

    // A backup's own database in write-ahead-log mode cannot be read in place without SQLite writing
    // beside it; it is read through a private copy, which the writable-copy mode converts.
    std::optional<FileSystem::TemporaryFolder> copyFolder;
    const ScopeExit removeCopy([&] {
        if (copyFolder)
            copyFolder->remove();
    });
    std::unique_ptr<SQLiteDB> db;
    if (writableCopy) {
        db =
            SQLiteDB::open(database.string(), SQLiteDB::OpenMode::writableCopy, "open decrypted Manifest.db");
    } else if (SQLiteDB::needsPrivateCopy(database)) {
        const fs::path copy = privateCopy(database, copyFolder);
        db = SQLiteDB::open(copy.string(), SQLiteDB::OpenMode::writableCopy, "open Manifest.db");
    } else {
        db = SQLiteDB::open(database.string(), SQLiteDB::OpenMode::readOnly, "open Manifest.db");
    }
    if (!db->tableExists("Files"))
        throw CorvaleError::invalidDatabase("Manifest.db has no Files table.");
    const std::set<std::string> columns = db->columns("Files");
    for (const char* required : {"FILEID", "DOMAIN", "RELATIVEPATH", "FLAGS"})
        if (!columns.contains(required))
            throw CorvaleError::invalidDatabase(std::string("Manifest.db is missing column ") + required +
                                                ".");

    std::vector<SQLiteDB::Bind> binds;
    for (std::string_view pattern : BackupInspector::whatsAppDomainPatterns)
        binds.push_back(SQLiteDB::Bind::text(std::string(pattern)));

    ManifestStore store;
    std::optional<Columns> slots;
    db->forEachRow(ManifestStore::query(columns.contains("FILE")), binds, [&](const SQLiteRow& row) {
        if (!slots)
            slots.emplace(row);
        if (auto file = readRow(*slots))
            store.files.push_back(std::move(*file));
    });
    sort(store);
    return store;
}

// The domain tests are joined with OR, giving "domain LIKE ? OR domain LIKE ?" for two patterns.
// The parentheses around them are essential: AND binds tighter than OR, so without them the flags
// and path conditions would not apply to every pattern. There is no ORDER BY, so the order of
// files is whatever SQLite returns.
std::string ManifestStore::query(bool withFileColumn) {
    std::string domainTests;
    for (std::size_t i = 0; i < BackupInspector::whatsAppDomainPatterns.size(); ++i)
        domainTests += i == 0 ? "domain LIKE ?" : " OR domain LIKE ?";
    return std::string("SELECT fileID, domain, relativePath, flags") + (withFileColumn ? ", file" : "") +
           "\n"
           "FROM Files\n"
           "WHERE flags = 1\n"
           "  AND (" +
           domainTests +
           ")\n"
           "  AND (\n"
           "        relativePath = 'ChatStorage.sqlite'\n"
           "     OR relativePath = 'ChatStorage.sqlite-wal'\n"
           "     OR relativePath = 'ChatStorage.sqlite-shm'\n"
           "     OR relativePath = 'ContactsV2.sqlite'\n"
           "     OR relativePath = 'ContactsV2.sqlite-wal'\n"
           "     OR relativePath = 'ContactsV2.sqlite-shm'\n"
           "     OR relativePath LIKE 'Message/Media/%'\n"
           "     OR relativePath LIKE 'Media/Profile/%'\n"
           "  )";
}

} // namespace corvale
