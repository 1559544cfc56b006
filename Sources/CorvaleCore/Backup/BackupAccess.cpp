/*
 * Converts BackupAccess values to their raw texts and back, with the switch in toString as the one
 * place that spells them.
 */
#include "Backup/BackupAccess.hpp"

#include <array>

namespace corvale {

namespace {
constexpr std::array<BackupAccess, 3> kAllCases = {BackupAccess::readable, BackupAccess::missing,
                                                   BackupAccess::denied};
} // namespace

// A value outside the three cases gives an empty view.
std::string_view toString(BackupAccess access) {
    switch (access) {
    case BackupAccess::readable:
        return "readable";
    case BackupAccess::missing:
        return "missing";
    case BackupAccess::denied:
        return "denied";
    }
    return {};
}

// Searches kAllCases, so a case left out of that array would have a text but never be recognised
// from it.
std::optional<BackupAccess> backupAccessFromString(std::string_view text) {
    for (BackupAccess access : kAllCases)
        if (toString(access) == text)
            return access;
    return std::nullopt;
}

} // namespace corvale
