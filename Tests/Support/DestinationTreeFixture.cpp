/*
 * Builds small file trees for tests and reads them back as path-to-content maps or sorted name
 * lists that can be compared directly.
 */
#include "DestinationTreeFixture.hpp"

#include <algorithm>

#include "TempDir.hpp"

namespace corvale::testing {

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshotTree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // An error ends the walk quietly, so a missing root gives an empty map.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        // Links are tested first because is_directory() follows them.
        if (it->is_symlink())
            tree[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative] = "<dir>";
        else
            tree[relative] = readFile(it->path());
    }
    return tree;
}

void buildTree(const fs::path& root, const std::map<std::string, std::string>& entries) {
    for (const auto& [relative, bytes] : entries) {
        // A trailing "/" marks a folder. Snapshots mark folders by the value "<dir>" instead, so
        // they are not valid input here.
        if (!relative.empty() && relative.back() == '/')
            fs::create_directories(root / relative);
        else
            writeFile(root / relative, bytes);
    }
}

std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace corvale::testing
