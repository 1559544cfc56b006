#pragma once

#include <string_view>

namespace corvale {

/// The private temporary folders of scans and exports are named one of these followed by a new UUID:
/// copies of WhatsApp's databases, and a decrypted Manifest.db.
inline constexpr std::string_view temporaryFolderPrefix = "Corvale-";
inline constexpr std::string_view manifestTemporaryFolderPrefix = "Corvale-manifest-";

/// Seconds from 1970-01-01 00:00:00 UTC to 2001-01-01 00:00:00 UTC, the chat database's reference date.
inline constexpr double appleReferenceDateUnixOffset = 978307200.0;

} // namespace corvale
