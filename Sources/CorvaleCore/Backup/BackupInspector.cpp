/*
 * Decides whether a folder is one usable device backup and collects what its property lists say
 * about the device. inspect narrows the question in steps: the folder must exist, be a directory
 * and hold Manifest.plist; then the optional lists fill in details, and a last check looks for the
 * database. It calls nestedBackupFolderNames only when Manifest.plist is missing, to tell a parent
 * of several backups from a folder that is none. File checks go through fileExists, so a path that
 * cannot be examined counts as absent instead of throwing.
 */
#include "Backup/BackupInspector.hpp"

#include <algorithm>
#include <system_error>

#include "Model/CorvaleError.hpp"
#include "Backup/PlistSupport.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"

namespace corvale::BackupInspector {

namespace fs = std::filesystem;

namespace {

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

BackupInfo inspect(const fs::path& backupAt) {
    const std::string pathText = backupAt.string();
    std::error_code ec;
    const fs::file_status status = fs::status(backupAt, ec);
    if (ec || !fs::exists(status))
        throw CorvaleError::backupNotFound(pathText);
    if (!fs::is_directory(status))
        throw CorvaleError::notABackup(pathText);

    if (!fileExists(backupAt / "Manifest.plist")) {
        std::vector<std::string> nested = nestedBackupFolderNames(backupAt);
        // Two nested backups "A" and "B" give multipleDeviceBackups with both names; a single
        // nested one still ends in notABackup, because the folder itself was asked for.
        if (nested.size() > 1)
            throw CorvaleError::multipleDeviceBackups(std::move(nested));
        throw CorvaleError::notABackup(pathText);
    }

    BackupInfo info;
    info.url = backupAt;
    const PlistDictionary manifest = PlistSupport::dictionary(backupAt / "Manifest.plist");
    info.isEncrypted = PlistSupport::bool_(PlistSupport::find(manifest, "IsEncrypted"));

    if (const fs::path infoPath = backupAt / "Info.plist"; fileExists(infoPath)) {
        const PlistDictionary plist = PlistSupport::dictionary(infoPath);
        info.deviceName = PlistSupport::string(PlistSupport::find(plist, "Device Name"));
        if (!info.deviceName)
            info.deviceName = PlistSupport::string(PlistSupport::find(plist, "Display Name"));
        info.productType = PlistSupport::string(PlistSupport::find(plist, "Product Type"));
        info.iosVersion = PlistSupport::string(PlistSupport::find(plist, "Product Version"));
        info.backupDate = PlistSupport::date(PlistSupport::find(plist, "Last Backup Date"));
        info.uniqueIdentifier = PlistSupport::string(PlistSupport::find(plist, "Unique Identifier"));
    }

    // This must follow the Info.plist step, whose date takes precedence: once a date is set,
    // Status.plist is not even opened.
    if (const fs::path statusPath = backupAt / "Status.plist"; !info.backupDate && fileExists(statusPath)) {
        // Status.plist only supplies a missing date; a broken one must not make the backup unusable.
        try {
            const PlistDictionary plist = PlistSupport::dictionary(statusPath);
            info.backupDate = PlistSupport::date(PlistSupport::find(plist, "Date"));
        } catch (const std::exception&) {
        }
    }

    // Only an unencrypted backup is required to have Manifest.db; an encrypted one passes here
    // without it.
    if (!info.isEncrypted && !fileExists(backupAt / "Manifest.db"))
        throw CorvaleError::notABackup(pathText);
    return info;
}

std::vector<std::string> nestedBackupFolderNames(const fs::path& in) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(in, ec);
    if (ec)
        return names;
    // A failed increment sets ec and turns the iterator into the end iterator, so the loop stops
    // and the check after it drops the names gathered so far.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        if (FileSystem::isHidden(entry.path()))
            continue;
        std::error_code typeError;
        const fs::file_status own = entry.symlink_status(typeError);
        if (typeError || !fs::is_directory(own))
            continue;
        if (fileExists(entry.path() / "Manifest.plist"))
            names.push_back(Text::repairUTF8(entry.path().filename().string()));
    }
    // A listing that fails part-way counts as failed, like the platform's enumeration would.
    if (ec)
        return {};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Text::less(a, b); });
    return names;
}

} // namespace corvale::BackupInspector
