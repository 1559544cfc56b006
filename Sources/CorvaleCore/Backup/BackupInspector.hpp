#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Model/BackupInfo.hpp"

/// Inspection of one device backup folder.
namespace corvale::BackupInspector {

/// SQL LIKE patterns of the domains of WhatsApp's application groups in Manifest.db, in this order.
inline constexpr std::array<std::string_view, 2> whatsAppDomainPatterns = {"%whatsapp.WhatsApp.shared",
                                                                           "%whatsapp.WhatsAppSMB.shared"};

/// Reads the folder's Manifest.plist, Info.plist and Status.plist into a BackupInfo whose url is
/// `backupAt` unchanged. Throws CorvaleError backupNotFound, notABackup or multipleDeviceBackups for a folder
/// that is not one device backup, and the errors of PlistSupport::dictionary for Manifest.plist and
/// Info.plist.
BackupInfo inspect(const std::filesystem::path& backupAt);

/// Names of the non-hidden sub-folders (symbolic links not followed) that hold a Manifest.plist, in
/// plain text order; empty when the folder cannot be listed.
std::vector<std::string> nestedBackupFolderNames(const std::filesystem::path& in);

} // namespace corvale::BackupInspector
