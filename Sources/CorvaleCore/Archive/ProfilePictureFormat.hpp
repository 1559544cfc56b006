#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvale {

/// The image formats a profile picture is recognised as, in their fixed order.
enum class ProfilePictureFormat { jpeg, png, gif, webp, heic };

namespace ProfilePictureFormats {
inline constexpr std::array<ProfilePictureFormat, 5> allCases = {
    ProfilePictureFormat::jpeg, ProfilePictureFormat::png, ProfilePictureFormat::gif,
    ProfilePictureFormat::webp, ProfilePictureFormat::heic};
} // namespace ProfilePictureFormats

/// The raw text: the case name.
std::string_view toString(ProfilePictureFormat format);
/// Exact, case-sensitive match of a raw text.
std::optional<ProfilePictureFormat> profilePictureFormatFromString(std::string_view text);
/// The avatar file's extension: "jpg", "png", "gif", "webp", "heic".
std::string_view fileExtension(ProfilePictureFormat format);

} // namespace corvale
