#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// The remembered backup and destination: paths and (where the platform has them) bookmarks, kept in one
/// small JSON file of the application's own folder.
struct ExportPreferences {
    std::optional<std::string> lastBackupPath = std::nullopt;
    std::optional<std::string> lastDestinationPath = std::nullopt;
    std::optional<std::vector<std::uint8_t>> lastBackupBookmark = std::nullopt;
    std::optional<std::vector<std::uint8_t>> lastDestinationBookmark = std::nullopt;

    /// "Lorewick/preferences.json" inside the given application-support folder.
    static std::filesystem::path fileURL(const std::filesystem::path& in);

    /// The preferences in the file. Never fails: a missing, unreadable, oversized or malformed file (not
    /// UTF-8 JSON, not an object, a known key with a wrong type or null, a bookmark that is not Base64)
    /// gives all values absent.
    static ExportPreferences load(const std::filesystem::path& from) noexcept;

    /// Writes the file whole (mode 0600) by atomic replacement, creating its folder with mode 0700 when
    /// missing. Throws std::system_error (std::filesystem::filesystem_error) and leaves any earlier file
    /// unchanged; a path that is not valid UTF-8 throws std::system_error with EILSEQ.
    void save(const std::filesystem::path& to) const;

    /// The file's text: one compact JSON object holding only the present values, "/" written as "\/",
    /// bookmarks in Base64; "{}" when all are absent. Throws like `save` on a path that is not UTF-8.
    std::string encoded() const;

    /// The value that `load` gives for a file holding these bytes.
    static ExportPreferences decoded(std::string_view bytes) noexcept;

    /// Larger files are not preferences this program wrote; they load as all absent.
    static constexpr std::size_t maximumFileSize = 1 << 20;

    friend bool operator==(const ExportPreferences&, const ExportPreferences&) = default;
};

} // namespace corvale
