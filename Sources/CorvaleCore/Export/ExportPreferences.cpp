#include "Export/ExportPreferences.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "Support/Base64.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

constexpr const char* backupPathKey = "lastBackupPath";
constexpr const char* destinationPathKey = "lastDestinationPath";
constexpr const char* backupBookmarkKey = "lastBackupBookmark";
constexpr const char* destinationBookmarkKey = "lastDestinationBookmark";

/// Creates the folder and every missing parent with mode 0700; existing folders are left as they are.
void createPrivateFolders(const fs::path& folder) {
    if (folder.empty() || fs::is_directory(folder))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        createPrivateFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int error = errno;
        if (error != EEXIST || !fs::is_directory(folder))
            throw std::system_error(error, std::generic_category(), "create folder " + folder.string());
    }
}

/// The file's bytes when it is a regular file of at most `limit` bytes.
std::optional<std::string> readSmallFile(const fs::path& path, std::size_t limit) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > limit)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

/// Whether the member is usable: absent, or of the wanted kind. A null counts as malformed.
template <typename Read> bool readMember(const nlohmann::json& object, const char* key, Read&& read) {
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_string())
        return false;
    return read(it->get_ref<const std::string&>());
}

} // namespace

fs::path ExportPreferences::fileURL(const fs::path& in) { return in / "Lorewick" / "preferences.json"; }

ExportPreferences ExportPreferences::decoded(std::string_view bytes) noexcept {
    try {
        const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
        if (!json.is_object())
            return {};
        ExportPreferences value;
        const auto text = [](std::optional<std::string>& field) {
            return [&field](const std::string& s) {
                field = s;
                return true;
            };
        };
        const auto bookmark = [](std::optional<std::vector<std::uint8_t>>& field) {
            return [&field](const std::string& s) {
                field = Base64::decode(s);
                return field.has_value();
            };
        };
        if (!readMember(json, backupPathKey, text(value.lastBackupPath)) ||
            !readMember(json, destinationPathKey, text(value.lastDestinationPath)) ||
            !readMember(json, backupBookmarkKey, bookmark(value.lastBackupBookmark)) ||
            !readMember(json, destinationBookmarkKey, bookmark(value.lastDestinationBookmark)))
            return {};
        return value;
    } catch (...) {
        // Only allocation can throw here; the caller is promised a value, never an error.
        return {};
    }
}

ExportPreferences ExportPreferences::load(const fs::path& from) noexcept {
    try {
        const std::optional<std::string> bytes = readSmallFile(from, maximumFileSize);
        return bytes ? decoded(*bytes) : ExportPreferences{};
    } catch (...) {
        return {};
    }
}

std::string ExportPreferences::encoded() const {
    for (const auto* path : {&lastBackupPath, &lastDestinationPath})
        if (*path && !Text::isValidUTF8(**path))
            throw std::system_error(EILSEQ, std::generic_category(), "encode preferences");
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (lastBackupPath)
        json[backupPathKey] = *lastBackupPath;
    if (lastDestinationPath)
        json[destinationPathKey] = *lastDestinationPath;
    if (lastBackupBookmark)
        json[backupBookmarkKey] = Base64::encode(*lastBackupBookmark);
    if (lastDestinationBookmark)
        json[destinationBookmarkKey] = Base64::encode(*lastDestinationBookmark);
    // The macOS build's encoder escapes every "/", and the file must read the same on both systems. Every
    // "/" of the compact text stands inside a string (the keys hold none), so escaping them all is exact.
    const std::string compact = json.dump();
    std::string text;
    text.reserve(compact.size() + compact.size() / 8);
    for (const char c : compact) {
        if (c == '/')
            text += '\\';
        text += c;
    }
    return text;
}

void ExportPreferences::save(const fs::path& to) const {
    if (to.has_parent_path())
        createPrivateFolders(to.parent_path());
    FileSystem::writeFileAtomically(to, encoded(), fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace corvale
