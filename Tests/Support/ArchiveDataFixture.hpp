#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvale::testing {

/// One chat of a Chat Archive's data folder: its entry in "chats.js" and its payload file.
struct ArchiveDataChat {
    std::string jid;
    /// Absent: the entry has no "folder" member.
    std::optional<std::string> folder;
    /// The payload file in the data folder; empty: no "file" member and no payload.
    std::string file;
    /// One message with media per path ("folder/name"), plus one text message.
    std::vector<std::string> mediaPaths = {};
};

/// Writes `<contentRoot>/_viewer/data/chats.js` with its "ARCHIVE" and "CHATS" lines (without "ARCHIVE"
/// when `withArchive` is false) and each chat's payload file, as the archive writer lays them out.
void writeArchiveData(const std::filesystem::path& contentRoot, const std::vector<ArchiveDataChat>& chats,
                      bool withArchive = true);

/// The data folder of a content root's archive.
std::filesystem::path archiveDataFolder(const std::filesystem::path& contentRoot);

/// The value assigned to window.<identifier> in a script-data file.
nlohmann::json readAssignment(const std::filesystem::path& file, const std::string& identifier);

/// The media paths of a payload file, in message order.
std::vector<std::string> payloadMediaPaths(const std::filesystem::path& file);

} // namespace corvale::testing
