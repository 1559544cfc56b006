/*
 * Maps picture formats to their raw texts and back, and to file extensions, with toString as the
 * single table the other two functions build on.
 */
#include "Archive/ProfilePictureFormat.hpp"

namespace corvale {

std::string_view toString(ProfilePictureFormat format) {
    switch (format) {
    case ProfilePictureFormat::jpeg:
        return "jpeg";
    case ProfilePictureFormat::png:
        return "png";
    case ProfilePictureFormat::gif:
        return "gif";
    case ProfilePictureFormat::webp:
        return "webp";
    case ProfilePictureFormat::heic:
        return "heic";
    }
    // Reached only by a value outside the enumerators; having no default label lets compilers warn
    // when a new format lacks a case.
    return "jpeg";
}

std::optional<ProfilePictureFormat> profilePictureFormatFromString(std::string_view text) {
    for (const ProfilePictureFormat format : ProfilePictureFormats::allCases)
        if (toString(format) == text)
            return format;
    return std::nullopt;
}

std::string_view fileExtension(ProfilePictureFormat format) {
    return format == ProfilePictureFormat::jpeg ? "jpg" : toString(format);
}

} // namespace corvale
