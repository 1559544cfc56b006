#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellmoor {

/// The remembered backup and destination, each as a path and (where the system has them) a bookmark.
struct RememberedLocations {
    std::optional<std::string> lastBackupPath;
    std::optional<std::string> lastDestinationPath;
    std::optional<std::vector<std::uint8_t>> lastBackupBookmark;
    std::optional<std::vector<std::uint8_t>> lastDestinationBookmark;

    friend bool operator==(const RememberedLocations&, const RememberedLocations&) = default;
};

} // namespace pellmoor
