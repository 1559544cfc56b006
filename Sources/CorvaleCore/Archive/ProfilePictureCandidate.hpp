#pragma once

#include <cstdint>
#include <string>

#include "Model/ManifestFile.hpp"

namespace corvale {

/// One profile-picture file of the backup that a chat's picture may be chosen from.
struct ProfilePictureCandidate {
    ManifestFile file;
    /// The user part of the file name "{user}-{version}.{extension}", letter case as in the name.
    std::string jidUser;
    std::int64_t version = 0;
    /// The file name's extension is "thumb" (any letter case).
    bool isThumb = false;
    /// Size of the stored backup file in bytes; 0 when it cannot be measured.
    std::int64_t sourceSize = 0;

    friend bool operator==(const ProfilePictureCandidate&, const ProfilePictureCandidate&) = default;
};

} // namespace corvale
