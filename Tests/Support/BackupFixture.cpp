#include "BackupFixture.hpp"

#include <stdexcept>

#include "TempDir.hpp"

namespace corvale::testing {

namespace fs = std::filesystem;

std::string PlistFile::bytes() const { return verbatim ? *verbatim : PlistFixture::encode(content, format); }

PlistDictionary DeviceInfo::dictionary() const {
    PlistDictionary out;
    auto put = [&](const char *key, const auto &field) {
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

void writePlain(const fs::path &folder, const PlainBackup &backup) {
    fs::create_directories(folder);
    if (backup.manifestPlist)
        writeFile(folder / "Manifest.plist", backup.manifestPlist->bytes());
    if (backup.infoPlist)
        writeFile(folder / "Info.plist", backup.infoPlist->bytes());
    if (backup.statusPlist)
        writeFile(folder / "Status.plist", backup.statusPlist->bytes());
    if (backup.manifestDB)
        writeFile(folder / "Manifest.db", "");
    for (const StoredFile &file : backup.storedFiles)
        writeStoredFile(folder, file.fileID, file.bytes);
}

fs::path storedFilePath(const fs::path &folder, std::string_view fileID) {
    if (fileID.empty() || fileID == "." || fileID == ".." || fileID.find('/') != std::string_view::npos ||
        fileID.find('\0') != std::string_view::npos)
        throw std::invalid_argument("unsafe file id");
    const std::string_view prefix = fileID.substr(0, 2);
    if (prefix == "." || prefix == "..")
        throw std::invalid_argument("unsafe file id");
    return folder / std::string(prefix) / std::string(fileID);
}

void writeStoredFile(const fs::path &folder, std::string_view fileID, std::string_view bytes) {
    writeFile(storedFilePath(folder, fileID), std::string(bytes));
}

} // namespace BackupFixture

} // namespace corvale::testing
