#include "Backup/OpenedBackup.hpp"

#include <system_error>
#include <utility>

#include "Backup/BackupCrypto.hpp"
#include "Backup/BackupInspector.hpp"
#include "Backup/PlistSupport.hpp"
#include "Backup/SQLiteDB.hpp"
#include "Model/Constants.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

// An empty callback counts as not cancelled and is tested first so that it is not called.
bool cancelled(const CancellationCheck& isCancelled) { return isCancelled && isCancelled(); }

// Parses Manifest.plist just for the class of its ManifestKey entry; a missing entry or one that
// is not data also gives nullopt.
std::optional<std::uint32_t> manifestKeyClass(const fs::path& backupAt) {
    try {
        const PlistDictionary manifest = PlistSupport::dictionary(backupAt / "Manifest.plist");
        if (const PlistValue* value = PlistSupport::find(manifest, "ManifestKey"))
            if (const Bytes* key = value->get<Bytes>())
                return BackupKeyBag::protectionClass(*key);
    } catch (...) {
        // The report only describes the unlock that already succeeded; a re-read that fails leaves it blank.
    }
    return std::nullopt;
}

// The error_code overloads turn a missing file, a directory or a failed query into 0 rather than
// an exception, which would end the program inside a noexcept function.
std::int64_t fileSizeOrZero(const fs::path& path) noexcept {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return 0;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The upper bound keeps the cast below from making a huge size negative.
    if (ec || size > static_cast<std::uintmax_t>(INT64_MAX))
        return 0;
    return static_cast<std::int64_t>(size);
}

// An absent path counts as missing, so an id refused by `storedFileURL` ends in the same error as
// a file that is not on disk.
bool exists(const std::optional<fs::path>& path) {
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

CorvaleError missingStoredFile(const ManifestFile& file) {
    return CorvaleError::chatStorageUnreadable("Missing backup file for " + file.relativePath + ".");
}

} // namespace

OpenedBackup::OpenedBackup(fs::path url, BackupInfo info, std::optional<BackupUnlocker> unlocker,
                           fs::path manifestDatabaseURL,
                           std::optional<FileSystem::TemporaryFolder> temporaryFolder,
                           std::optional<BackupUnlockReport> unlockReport)
    : url_(std::move(url)), info_(std::move(info)), unlocker_(std::move(unlocker)),
      manifestDatabaseURL_(std::move(manifestDatabaseURL)), unlockReport_(std::move(unlockReport)),
      tempDirectory_(temporaryFolder ? std::optional<fs::path>(temporaryFolder->path()) : std::nullopt),
      temporaryFolder_(std::move(temporaryFolder)) {}

std::unique_ptr<OpenedBackup> OpenedBackup::open(const fs::path& backupAt,
                                                 const std::optional<std::string>& password,
                                                 const ProgressCallback& progress,
                                                 const CancellationCheck& isCancelled,
                                                 const UnlockReportCallback& unlockReport) {
    BackupInfo info = BackupInspector::inspect(backupAt);
    if (!info.isEncrypted)
        return std::unique_ptr<OpenedBackup>(new OpenedBackup(backupAt, std::move(info), std::nullopt,
                                                              backupAt / "Manifest.db", std::nullopt, {}));

    if (!password || password->empty())
        throw CorvaleError::needsBackupPassword();

    BackupUnlocker unlocker = BackupUnlocker::unlock(backupAt, *password, progress, isCancelled);

    BackupUnlockReport report;
    report.keyBagParsed = true;
    report.classKeyCount = static_cast<std::int64_t>(unlocker.keyBag.classKeys.size());
    report.classKeysUnwrapped = static_cast<std::int64_t>(unlocker.keyBag.unwrappedClassKeyCount());
    report.sqliteJournal = "unknown";
    report.manifestKeyClass = manifestKeyClass(backupAt);

    {
        std::error_code ignored;
        fs::create_directories(FileSystem::temporaryDirectory(), ignored);
    }
    FileSystem::TemporaryFolder folder = FileSystem::TemporaryFolder::create(manifestTemporaryFolderPrefix);
    const fs::path copy = folder.path() / "Manifest.db";
    bool reported = false;
    try {
        if (cancelled(isCancelled))
            throw CorvaleError::cancelled();
        report.manifestCipherByteCount = fileSizeOrZero(backupAt / "Manifest.db");

        BackupUnlocker::DecryptedManifest decrypted =
            unlocker.decryptManifestDatabase(backupAt / "Manifest.db", copy);
        if (cancelled(isCancelled))
            throw CorvaleError::cancelled();
        report.manifestDecryptedByteCount = static_cast<std::int64_t>(decrypted.plaintext.size());
        report.sqliteHeaderOK = true;
        report.sqliteJournal = decrypted.journal;
        decrypted = {};

        // Opening as a writable copy folds a write-ahead log into the file, so later readers see one file.
        SQLiteDB::open(copy.string(), SQLiteDB::OpenMode::writableCopy,
                       std::string("convert decrypted Manifest.db"));
        // Nothing reads the encrypted Manifest.db again; its key goes (wiped on release) rather than staying
        // in memory for the whole scan or export.
        unlocker.manifestKey.reset();
        report.openedAsWritableCopy = true;
        reported = true;
        if (unlockReport)
            unlockReport(report);
    } catch (...) {
        // The folder goes first, so that a report callback that throws cannot leave decrypted data behind.
        folder.remove();
        if (unlockReport && !reported)
            unlockReport(report);
        throw;
    }
    return std::unique_ptr<OpenedBackup>(new OpenedBackup(backupAt, std::move(info), std::move(unlocker),
                                                          copy, std::move(folder), std::move(report)));
}

void OpenedBackup::materialize(const ManifestFile& file, const fs::path& to, fs::perms permissions) const {
    const std::optional<fs::path> source = storedFileURL(url_, file.fileID);
    if (!exists(source))
        throw missingStoredFile(file);
    if (file.encryptionKey && unlocker_) {
        const SecretBytes key = unlocker_->keyBag.unwrapPersistentKey(*file.encryptionKey);
        BackupCrypto::decryptFile(*source, to, key, file.plaintextSize, BackupCrypto::PaddingCheck::lenient,
                                  permissions);
        return;
    }
    FileSystem::copyFileAtomically(*source, to, permissions);
}

std::int64_t OpenedBackup::sourceSize(const ManifestFile& file) const noexcept {
    // The recorded size comes first because an encrypted file's stored length is that of its
    // ciphertext, which can differ from the plaintext's.
    if (file.plaintextSize && *file.plaintextSize >= 0)
        return *file.plaintextSize;
    const std::optional<fs::path> source = storedFileURL(url_, file.fileID);
    return source ? fileSizeOrZero(*source) : 0;
}

void OpenedBackup::cleanup() const noexcept {
    if (temporaryFolder_)
        temporaryFolder_->remove();
}

// For example, the id "ab12cd" gives <backup>/ab/ab12cd, and the one-character id "x" gives
// <backup>/x/x.
std::optional<fs::path> OpenedBackup::storedFileURL(const fs::path& backup, std::string_view fileID) {
    // The id comes from Manifest.db, which anyone can edit: it must name one file inside its two-character
    // folder and nothing else.
    if (fileID.empty() || fileID == "." || fileID.starts_with("..") ||
        fileID.find('/') != std::string_view::npos || fileID.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string folder = Text::graphemePrefix(fileID, 2);
    if (folder == "." || folder == "..")
        return std::nullopt;
    // Joining an absolute path would replace the backup folder instead of extending it; refusing
    // "/" above rules that out.
    return backup / fs::path(folder) / fs::path(std::string(fileID));
}

} // namespace corvale
