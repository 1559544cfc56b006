#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backup/PlistSupport.hpp"
#include "KeyBagFixture.hpp"
#include "PlistFixture.hpp"

namespace corvale::testing {

/// One property-list file of a fixture backup: a value in a format, or verbatim bytes (for broken lists).
struct PlistFile {
    PlistValue content = PlistDictionary{};
    PlistFormat format = PlistFormat::binary;
    std::optional<std::string> verbatim;

    PlistFile() = default;
    PlistFile(PlistValue content, PlistFormat format = PlistFormat::binary)
        : content(std::move(content)), format(format) {}

    /// The bytes that go to disk.
    std::string bytes() const;
    /// A file holding exactly these bytes.
    static PlistFile raw(std::string bytes) {
        PlistFile file;
        file.verbatim = std::move(bytes);
        return file;
    }
};

/// The keys of an Info.plist that inspection reads; absent fields are left out of the list.
struct DeviceInfo {
    std::optional<std::string> deviceName;
    std::optional<std::string> displayName;
    std::optional<std::string> productType;
    std::optional<std::string> productVersion;
    std::optional<Date> lastBackupDate;
    std::optional<std::string> uniqueIdentifier;

    /// "Device Name", "Display Name", "Product Type", "Product Version", "Last Backup Date", "Unique
    /// Identifier".
    PlistDictionary dictionary() const;
    /// An Info.plist file of these keys.
    PlistFile file(PlistFormat format = PlistFormat::binary) const;
};

/// One stored file of a backup, kept at <first two characters of the id>/<id>.
struct StoredFile {
    std::string fileID;
    std::string bytes;
};

/// What a plain (unencrypted) fixture backup holds. Each absent list is not written.
struct PlainBackup {
    std::optional<PlistFile> manifestPlist = PlistFile{};
    std::optional<PlistFile> infoPlist;
    std::optional<PlistFile> statusPlist;
    /// Writes an empty Manifest.db; fixtures that need rows replace it with a real database.
    bool manifestDB = true;
    std::vector<StoredFile> storedFiles;
};

/// One stored file of an encrypted backup: written encrypted under `fileKey`, which the backup keeps as a
/// persistent key wrapped with the key of class `protectionClass`.
struct EncryptedStoredFile {
    std::string fileID;
    std::string plaintext;
    Bytes fileKey;
    std::uint32_t protectionClass = 3;
};

/// What an encrypted fixture backup holds. The key bag's class keys wrap the Manifest.db key and the file
/// keys; Manifest.plist gets "IsEncrypted", "BackupKeyBag" and "ManifestKey".
struct EncryptedBackup {
    KeyBagLayout keyBag = KeyBagFixture::standardLayout("password");
    std::optional<PlistFile> infoPlist;
    std::optional<PlistFile> statusPlist;
    /// The class whose key wraps the Manifest.db key; absent leaves "ManifestKey" out.
    std::optional<std::uint32_t> manifestKeyClass = 3;
    Bytes manifestDBKey = KeyBagFixture::sampleKey(900);
    /// Written as "ManifestKey" instead of the wrapped key (to break it on purpose).
    std::optional<Bytes> manifestKeyBytes;
    /// The plaintext of Manifest.db (a whole SQLite file), encrypted under `manifestDBKey`; absent writes no
    /// Manifest.db.
    std::optional<std::string> manifestDB = std::string();
    std::vector<EncryptedStoredFile> storedFiles;
};

/// Writes device backup folders the way Finder lays them out.
namespace BackupFixture {

/// A Manifest.plist dictionary with "IsEncrypted" (and nothing else).
PlistDictionary manifestDictionary(bool isEncrypted);
/// A Status.plist dictionary with "Date" and the usual companions.
PlistDictionary statusDictionary(Date date);

/// Creates `folder` (and its parents) and writes every part of `backup` into it.
void writePlain(const std::filesystem::path& folder, const PlainBackup& backup);

/// Creates `folder` (and its parents) and writes every part of `backup` into it, encrypted as Finder does
/// (AES-256-CBC, zero vector, PKCS#7 padding, keys wrapped with OpenSSL's own key-wrap cipher).
void writeEncrypted(const std::filesystem::path& folder, const EncryptedBackup& backup);

/// The Manifest.plist dictionary of an encrypted backup: "IsEncrypted", "BackupKeyBag" and, when given,
/// "ManifestKey".
PlistDictionary encryptedManifestDictionary(const KeyBagLayout& keyBag,
                                            const std::optional<Bytes>& manifestKey);

/// The class key of `clas` in the key-bag layout; throws std::invalid_argument when the layout has none.
Bytes classKey(const KeyBagLayout& keyBag, std::uint32_t clas);

/// The persistent key of a stored file, as its `file` blob holds it.
Bytes persistentKey(const KeyBagLayout& keyBag, const EncryptedStoredFile& file);

/// AES-CBC with the zero vector and PKCS#7 padding under a 16- or 32-byte key, as backups encrypt their
/// files (OpenSSL's EVP, independent of the code under test).
std::string encryptPayload(ByteView key, std::string_view plaintext);

/// Where a stored file lives: the folder, the first two characters of the id (all of a shorter one), the id.
/// Throws std::invalid_argument for an id that is empty, "." or "..", starts with "..", or holds "/" or NUL.
std::filesystem::path storedFilePath(const std::filesystem::path& folder, std::string_view fileID);
/// Writes one stored file.
void writeStoredFile(const std::filesystem::path& folder, std::string_view fileID, std::string_view bytes);

} // namespace BackupFixture

} // namespace corvale::testing
