#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Support/Date.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

/// The identity of one backup folder, as inspection reads it.
struct BackupInfo {
    std::filesystem::path url; ///< exactly as the caller gave it to inspection
    std::optional<std::string> deviceName;
    std::optional<std::string> productType;
    std::optional<std::string> iosVersion;
    std::optional<Date> backupDate;
    bool isEncrypted = false;
    std::optional<std::string> uniqueIdentifier;

    friend bool operator==(const BackupInfo& a, const BackupInfo& b) {
        return a.url == b.url && Text::same(a.deviceName, b.deviceName) &&
               Text::same(a.productType, b.productType) && Text::same(a.iosVersion, b.iosVersion) &&
               a.backupDate == b.backupDate && a.isEncrypted == b.isEncrypted &&
               Text::same(a.uniqueIdentifier, b.uniqueIdentifier);
    }
};

} // namespace corvale
