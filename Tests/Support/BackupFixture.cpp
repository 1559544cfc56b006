/*
 * Writes iPhone backup folders for tests, plain or encrypted, from descriptions held in memory.
 * Both writers create the folder, put the property lists and the database at its top and hand each
 * stored file to writeStoredFile(), which picks its subfolder. The encrypted writer also puts the
 * key bag into the manifest and encrypts the database and files with keys the test chose. Optional
 * parts that are absent are not written, so incomplete backups can be built too.
 */
#include "BackupFixture.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "TempDir.hpp"

namespace corvale::testing {

namespace fs = std::filesystem;

// Verbatim bytes win over the content, which lets a test write a file that is no valid property
// list.
std::string PlistFile::bytes() const { return verbatim ? *verbatim : PlistFixture::encode(content, format); }

PlistDictionary DeviceInfo::dictionary() const {
    PlistDictionary out;
    // An absent field leaves its key out altogether instead of storing an empty value.
    auto put = [&](const char* key, const auto& field) {
        if (field)
            out.insert_or_assign(key, PlistValue(*field));
    };
    put("Device Name", deviceName);
    put("Display Name", displayName);
    put("Product Type", productType);
    put("Product Version", productVersion);
    put("Last Backup Date", lastBackupDate);
    put("Unique Identifier", uniqueIdentifier);
    return out;
}

PlistFile DeviceInfo::file(PlistFormat format) const {
    PlistFile out;
    out.content.storage = dictionary();
    out.format = format;
    return out;
}

namespace BackupFixture {

PlistDictionary manifestDictionary(bool isEncrypted) { return {{"IsEncrypted", PlistValue(isEncrypted)}}; }

PlistDictionary statusDictionary(Date date) {
    return {{"Date", PlistValue(date)},
            {"IsFullBackup", PlistValue(false)},
            {"SnapshotState", PlistValue(std::string("finished"))},
            {"Version", PlistValue(std::string("3.3"))}};
}

void writePlain(const fs::path& folder, const PlainBackup& backup) {
    fs::create_directories(folder);
    if (backup.manifestPlist)
        writeFile(folder / "Manifest.plist", backup.manifestPlist->bytes());
    if (backup.infoPlist)
        writeFile(folder / "Info.plist", backup.infoPlist->bytes());
    if (backup.statusPlist)
        writeFile(folder / "Status.plist", backup.statusPlist->bytes());
    // Created without content: a plain fixture offers the database's presence, not its records.
    if (backup.manifestDB)
        writeFile(folder / "Manifest.db", "");
    for (const StoredFile& file : backup.storedFiles)
        writeStoredFile(folder, file.fileID, file.bytes);
}

// Extends the plain manifest. Without a manifest key the entry is missing, not empty.
PlistDictionary encryptedManifestDictionary(const KeyBagLayout& keyBag,
                                            const std::optional<Bytes>& manifestKey) {
    PlistDictionary out = manifestDictionary(true);
    out.insert_or_assign("BackupKeyBag", PlistValue(KeyBagFixture::write(keyBag)));
    if (manifestKey)
        out.insert_or_assign("ManifestKey", PlistValue(*manifestKey));
    return out;
}

// The first match counts if a class is listed twice. An unknown class throws, so a mistake in a
// test's setup shows at once.
Bytes classKey(const KeyBagLayout& keyBag, std::uint32_t clas) {
    for (const FixtureClassKey& key : keyBag.classKeys)
        if (key.clas == clas)
            return key.key;
    throw std::invalid_argument("the key bag has no class " + std::to_string(clas));
}

Bytes persistentKey(const KeyBagLayout& keyBag, const EncryptedStoredFile& file) {
    return KeyBagFixture::persistentKey(file.protectionClass, classKey(keyBag, file.protectionClass),
                                        file.fileKey);
}

// AES in CBC mode with OpenSSL's default padding; the key's length selects AES-128 or AES-256. The
// start vector is fixed, so equal input gives equal bytes.
std::string encryptPayload(ByteView key, std::string_view plaintext) {
    if (key.size() != 16 && key.size() != 32)
        throw std::invalid_argument("AES keys are 16 or 32 bytes");
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    // Padding adds 1 to 16 bytes, so one extra block is enough: 16 bytes of text become 32.
    std::string out(plaintext.size() + 16, '\0');
    int written = 0, last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
        throw std::runtime_error("AES-CBC encryption failed");
    // Cuts the buffer to what was written. For 20 bytes it holds 36; the update writes 16 and the
    // final call 16, leaving 32.
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

void writeEncrypted(const fs::path& folder, const EncryptedBackup& backup) {
    fs::create_directories(folder);
    // Explicit key bytes come first, even malformed ones. Otherwise the database key is wrapped
    // with the key of the given class, and with neither the manifest has no ManifestKey.
    std::optional<Bytes> manifestKey = backup.manifestKeyBytes;
    if (!manifestKey && backup.manifestKeyClass)
        manifestKey = KeyBagFixture::persistentKey(*backup.manifestKeyClass,
                                                   classKey(backup.keyBag, *backup.manifestKeyClass),
                                                   backup.manifestDBKey);
    writeFile(
        folder / "Manifest.plist",
        PlistFixture::encode(encryptedManifestDictionary(backup.keyBag, manifestKey), PlistFormat::binary));
    if (backup.infoPlist)
        writeFile(folder / "Info.plist", backup.infoPlist->bytes());
    if (backup.statusPlist)
        writeFile(folder / "Status.plist", backup.statusPlist->bytes());
    // Encrypted with manifestDBKey whatever the manifest says, so a test can make the two
    // disagree.
    if (backup.manifestDB)
        writeFile(folder / "Manifest.db", encryptPayload(backup.manifestDBKey, *backup.manifestDB));
    // Only the encrypted content is written here. The wrapped form of a file's key comes from
    // persistentKey(), for the caller to record.
    for (const EncryptedStoredFile& file : backup.storedFiles)
        writeStoredFile(folder, file.fileID, encryptPayload(file.fileKey, file.plaintext));
}

// Places a file under a subfolder named after the first two characters of its id: "ab12" goes to
// ab/ab12. Ids that are no plain file name are refused, so a fixture cannot write outside its
// folder.
fs::path storedFilePath(const fs::path& folder, std::string_view fileID) {
    if (fileID.empty() || fileID == "." || fileID == ".." || fileID.find('/') != std::string_view::npos ||
        fileID.find('\0') != std::string_view::npos)
        throw std::invalid_argument("unsafe file id");
    // Checked separately because "..x" passes the test above, yet its first two characters would
    // lead to the parent folder.
    const std::string_view prefix = fileID.substr(0, 2);
    if (prefix == "." || prefix == "..")
        throw std::invalid_argument("unsafe file id");
    return folder / std::string(prefix) / std::string(fileID);
}

void writeStoredFile(const fs::path& folder, std::string_view fileID, std::string_view bytes) {
    writeFile(storedFilePath(folder, fileID), std::string(bytes));
}

} // namespace BackupFixture

} // namespace corvale::testing
