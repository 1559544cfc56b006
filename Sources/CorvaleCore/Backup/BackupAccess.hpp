#pragma once

#include <optional>
#include <string_view>

namespace corvale {

/// The state of a backup root: listable, absent (or not a folder), or refused to us.
enum class BackupAccess { readable, missing, denied };

/// The raw text: the case name.
std::string_view toString(BackupAccess access);
/// Exact, case-sensitive match of a raw text.
std::optional<BackupAccess> backupAccessFromString(std::string_view text);

} // namespace corvale
