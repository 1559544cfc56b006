#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvale::testing {

/// Every entry below a folder by its slash-separated relative path: a file's bytes, "<dir>" for a folder,
/// "-> target" for a link. Two equal snapshots mean the tree came out unchanged, byte for byte.
std::map<std::string, std::string> snapshotTree(const std::filesystem::path& root);

/// Writes each file (relative path to bytes) below the root; a path ending in "/" makes a folder.
void buildTree(const std::filesystem::path& root, const std::map<std::string, std::string>& entries);

/// The names of a folder's entries, sorted.
std::vector<std::string> sortedNames(const std::filesystem::path& folder);

} // namespace corvale::testing
