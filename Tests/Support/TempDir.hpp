#pragma once

#include <filesystem>
#include <string>

namespace corvale::testing {

/// A fresh folder under the temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "lorewick-test-");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path &child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

/// Writes bytes to a file, creating parent folders.
void writeFile(const std::filesystem::path &path, const std::string &bytes);
/// Reads a whole file.
std::string readFile(const std::filesystem::path &path);

} // namespace corvale::testing
