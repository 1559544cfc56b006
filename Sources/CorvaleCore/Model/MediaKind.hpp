#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace corvale {

/// The five kinds of exported media, in their fixed order (also the ordering of the enumeration).
enum class MediaKind { photos, videos, voiceNotes, stickers, documents };

namespace MediaKinds {
inline constexpr std::array<MediaKind, 5> allCases = {
    MediaKind::photos, MediaKind::videos, MediaKind::voiceNotes, MediaKind::stickers, MediaKind::documents};
/// {"thumb", "favicon", "mmsthumb"}.
const std::set<std::string>& skippedThumbnailExtensions();
/// The kind of a file extension (without the dot), by its lower case; unknown or empty gives documents.
MediaKind classify(std::string_view fileExtension);
/// Whether a file name (or relative path) is a thumbnail side file that is never exported.
bool isSkippedThumbnail(std::string_view fileName);
} // namespace MediaKinds

/// The raw text: the case name.
std::string_view toString(MediaKind kind);
/// Exact, case-sensitive match of a raw text.
std::optional<MediaKind> mediaKindFromString(std::string_view text);
/// "Photos", "Videos", "Voice notes", "Stickers", "Documents".
std::string_view displayName(MediaKind kind);

/// JSON: written as the raw text; reading any other text throws nlohmann::json::type_error.
void to_json(nlohmann::json& j, const MediaKind& kind);
void from_json(const nlohmann::json& j, MediaKind& kind);

} // namespace corvale
