#include "Backup/BackupUnlocker.hpp"

#include <cstring>
#include <utility>

#include "Backup/BackupCrypto.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/FileSystem.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

bool cancelled(const CancellationCheck& isCancelled) { return isCancelled && isCancelled(); }

// The result is null for an absent entry; otherwise it points into the dictionary and must not
// outlive it.
const Bytes* bytesEntry(const PlistDictionary& plist, std::string_view key) {
    const PlistValue* value = PlistSupport::find(plist, key);
    return value ? value->get<Bytes>() : nullptr;
}

} // namespace

BackupUnlocker BackupUnlocker::unlock(const fs::path& backupAt, const std::string& password,
                                      const ProgressCallback& progress,
                                      const CancellationCheck& isCancelled) {
    if (cancelled(isCancelled))
        throw CorvaleError::cancelled();
    if (progress)
        progress(ExportProgress{ExportProgress::Phase::unlocking, "Unlocking backup\u2026", 0, 1});

    const PlistDictionary manifest = PlistSupport::dictionary(backupAt / "Manifest.plist");
    const Bytes* keyBagBytes = bytesEntry(manifest, "BackupKeyBag");
    if (!keyBagBytes)
        throw FailureMessages::ioFailure(FailureMessages::Id::keyBagMissing);
    BackupKeyBag keyBag = BackupKeyBag::parse(*keyBagBytes);
    if (cancelled(isCancelled))
        throw CorvaleError::cancelled();
    keyBag.unlock(password, isCancelled);

    std::optional<SecretBytes> manifestKey;
    if (const Bytes* wrapped = bytesEntry(manifest, "ManifestKey"))
        manifestKey = keyBag.unwrapPersistentKey(*wrapped);
    return BackupUnlocker{std::move(keyBag), std::move(manifestKey)};
}

BackupUnlocker::DecryptedManifest BackupUnlocker::decryptManifestDatabase(const fs::path& at,
                                                                          const fs::path& to) const {
    if (!manifestKey)
        throw CorvaleError::manifestDecryptFailed("ManifestKey is missing after the key bag unlocked.");
    const std::string file = FileSystem::readFile(at);
    const ByteView ciphertext(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());

    Bytes plaintext = BackupCrypto::decryptBackupPayload(*manifestKey, ciphertext, std::nullopt);
    if (!hasSQLiteHeader(plaintext)) {
        const std::size_t firstCount = plaintext.size();
        const ByteView blocks = ciphertext.first(ciphertext.size() / 16 * 16);
        Bytes raw = BackupCrypto::aesCBC(*manifestKey, BackupCrypto::zeroIV, blocks, false, false);
        if (hasSQLiteHeader(raw)) {
            plaintext = std::move(raw);
        } else if (std::optional<Bytes> unpadded = BackupCrypto::pkcs7Unpad(raw);
                   unpadded && hasSQLiteHeader(*unpadded)) {
            plaintext = std::move(*unpadded);
        } else {
            throw CorvaleError::manifestDecryptFailed(
                "Decrypted " + std::to_string(firstCount) + " bytes from " +
                std::to_string(ciphertext.size()) +
                "-byte Manifest.db, but the file does not start with a SQLite header.");
        }
    }

    if (to.has_parent_path())
        fs::create_directories(to.parent_path());
    FileSystem::writeFileAtomically(
        to, std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()),
        FileSystem::privateFilePermissions);
    std::string journal = sqliteJournalName(plaintext);
    return DecryptedManifest{std::move(plaintext), std::move(journal)};
}

std::string BackupUnlocker::sqliteJournalName(ByteView header) {
    if (header.size() < 19)
        return "unknown";
    // Byte 18 of an SQLite header is the file format write version, 1 for a rollback journal and 2
    // for write-ahead logging; hence the minimum of 19 bytes. A value of 0 gives "other(0)".
    switch (header[18]) {
    case 1:
        return "delete";
    case 2:
        return "wal";
    default:
        return "other(" + std::to_string(header[18]) + ")";
    }
}

bool BackupUnlocker::hasSQLiteHeader(ByteView bytes) {
    static constexpr char kHeader[] = "SQLite format 3";
    // Subtracting 1 leaves out the literal's terminating zero, so 15 characters are compared. The
    // size test comes first so that memcmp never reads past a short buffer.
    constexpr std::size_t length = sizeof(kHeader) - 1;
    return bytes.size() >= length && std::memcmp(bytes.data(), kHeader, length) == 0;
}

} // namespace corvale
