#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Model/BackupInfo.hpp"

namespace corvale {

/// One backup found under the backup root; identified by the path text of its folder.
struct DiscoveredBackup {
    BackupInfo info;
    /// The folder's size, absent until the application has measured it.
    std::optional<std::int64_t> byteCount;

    std::string id() const { return info.url.string(); }
    friend bool operator==(const DiscoveredBackup&, const DiscoveredBackup&) = default;
};

} // namespace corvale
