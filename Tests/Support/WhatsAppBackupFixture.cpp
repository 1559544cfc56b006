/*
 * Turns a short list of entries into a complete small backup. Database entries are built as real
 * SQLite files in a scratch folder and read back as bytes, and the writer then gives each entry an
 * index row and a stored file under the same id. The plain and encrypted forms differ in where the
 * keys come from and in when the index is written.
 */
#include "WhatsAppBackupFixture.hpp"

#include "BackupFixture.hpp"
#include "ChatStorageFixture.hpp"
#include "ContactsFixture.hpp"
#include "KeyBagFixture.hpp"
#include "KeyedArchiveFixture.hpp"
#include "ManifestFixture.hpp"
#include "TempDir.hpp"
#include "WALDatabase.hpp"

namespace corvale::testing::WhatsAppBackupFixture {

namespace fs = std::filesystem;

namespace {

const std::string domain(ManifestFixture::whatsAppDomain);

} // namespace

std::string mediaPath(std::string_view jid, std::string_view name) {
    return "Message/Media/" + std::string(jid) + "/a/b/" + std::string(name);
}

std::vector<BackupEntry> chatDatabaseEntries(const fs::path& scratch, const ChatDatabase& chat) {
    const fs::path database = scratch / "ChatStorage.sqlite";
    fs::create_directories(scratch);
    // Only a database with log SQL goes through the write-ahead log writer, which leaves side
    // files for the loop below to pick up.
    if (chat.logSQL)
        WALDatabase::write(database, ChatStorageFixture::schema() + chat.sql, *chat.logSQL);
    else
        ChatStorageFixture::write(database, ChatStorageFixture::schema() + chat.sql);
    std::vector<BackupEntry> entries{{"ChatStorage.sqlite", readFile(database), std::nullopt}};
    // Runs after the database was closed, and takes whatever side files exist, each under its own
    // name beside the main entry.
    for (const fs::path& side : WALDatabase::sideFiles(database))
        entries.push_back({side.filename().string(), readFile(side), std::nullopt});
    return entries;
}

BackupEntry contactsDatabaseEntry(const fs::path& scratch, const std::string& sql) {
    const fs::path database = scratch / "ContactsV2.sqlite";
    fs::create_directories(scratch);
    ContactsFixture::write(database, ContactsFixture::schema() + sql);
    return {"ContactsV2.sqlite", readFile(database), std::nullopt};
}

// Uses the same domain as the rows, so a test can find the stored file of a path it listed.
std::string fileID(std::string_view relativePath) { return ManifestFixture::fileIDFor(domain, relativePath); }

void write(const fs::path& folder, const fs::path& scratch, const std::vector<BackupEntry>& entries,
           const std::optional<std::string>& password) {
    std::vector<ManifestRow> rows;
    if (!password) {
        PlainBackup plain;
        plain.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
        for (const BackupEntry& entry : entries) {
            ManifestRow row = ManifestFixture::row(domain, entry.relativePath);
            // The stated size is passed on as given and not taken from the bytes, so an entry can
            // state a different size or none. The empty last member means no key.
            row.file = KeyedArchiveFixture::binary(ArchivedFile{entry.relativePath, entry.statedSize, {}});
            // The id comes from the row so that both agree, and it is read before the row is moved
            // away.
            plain.storedFiles.push_back({*row.fileID.get<std::string>(), entry.bytes});
            rows.push_back(std::move(row));
        }
        BackupFixture::writePlain(folder, plain);
        ManifestFixture::write(folder / "Manifest.db", rows);
        return;
    }
    EncryptedBackup backup;
    // So few rounds keep the key derivation short in tests.
    backup.keyBag = KeyBagFixture::standardLayout(*password, 3, 2);
    // Keys go by position: the first entry gets sample key 1, the second 2, so reordering the list
    // changes them.
    std::uint32_t seed = 1;
    for (const BackupEntry& entry : entries) {
        ManifestRow row = ManifestFixture::row(domain, entry.relativePath);
        EncryptedStoredFile stored{*row.fileID.get<std::string>(), entry.bytes,
                                   KeyBagFixture::sampleKey(seed++), 3};
        // The persistent key is made from the stored file's own key, so this must come before that
        // file is moved into the backup.
        row.file = KeyedArchiveFixture::binary(ArchivedFile{
            entry.relativePath, entry.statedSize, BackupFixture::persistentKey(backup.keyBag, stored)});
        backup.storedFiles.push_back(std::move(stored));
        rows.push_back(std::move(row));
    }
    // The readable index stays in the scratch folder; only its bytes are handed on to be written
    // in encrypted form.
    const fs::path manifest = scratch / "plain-Manifest.db";
    fs::create_directories(scratch);
    ManifestFixture::write(manifest, rows);
    backup.manifestDB = readFile(manifest);
    BackupFixture::writeEncrypted(folder, backup);
}

} // namespace corvale::testing::WhatsAppBackupFixture
