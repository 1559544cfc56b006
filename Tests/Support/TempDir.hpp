#pragma once

#include <cstdint>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// A fresh folder under the temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "lorewick-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

/// Points the user's temporary directory ($TMPDIR) at `folder` (created) while it lives, and restores the old
/// value after; every temporary folder an operation leaves behind then shows up in `leftovers()`.
class TemporaryDirectoryRedirect {
public:
    explicit TemporaryDirectoryRedirect(std::filesystem::path folder);
    ~TemporaryDirectoryRedirect();
    TemporaryDirectoryRedirect(const TemporaryDirectoryRedirect&) = delete;
    TemporaryDirectoryRedirect& operator=(const TemporaryDirectoryRedirect&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    /// The names of the entries in the folder.
    std::vector<std::string> leftovers() const;

private:
    std::filesystem::path folder_;
    std::optional<std::string> saved_;
};

/// Writes bytes to a file, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
/// Reads a whole file.
std::string readFile(const std::filesystem::path& path);

/// `size` bytes of a repeatable pseudo-random pattern, a different one for each seed.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint32_t seed);
/// writeFile and readFile for byte vectors.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

} // namespace corvale::testing
