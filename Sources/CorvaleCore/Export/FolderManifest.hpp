#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

/// The folder manifest: the map from chat identifier to chat folder name that keeps every chat in the
/// same folder across exports. It lives as ".corvale-manifest.json" in the content root, with a copy
/// "_viewer/folders.json" of the same bytes.
namespace corvale::FolderManifest {

/// Chat identifier to chat folder name (one path component relative to the content root), sorted by
/// identifier as the file writes it.
using Folders = std::map<std::string, std::string>;

/// The persisted folders near a folder (a content root, an export root or a "messages" folder):
/// the first manifest among `D/.corvale-manifest.json`, `D/_viewer/folders.json`, the same two in
/// `D/messages` and, when D is called "messages", in its parent (an empty manifest counts). When none
/// is found, the "jid" and "folder" members of the Chat Archive's "chats.js" nearby take its place.
/// Entries whose identifier is empty or whose folder is not one safe folder name
/// (`FolderAllocator::isSafeFolderName`) are dropped. Never fails: unreadable, malformed or foreign
/// files are passed over; empty when nothing is found.
Folders load(const std::filesystem::path& destination);

/// One manifest file read on its own (both paths are locations, so this one has its own name): the
/// "folders" object of `{"folders": {...}, "version": 1}` when all its values are texts, else a top-level
/// object of text values; absent when the file is missing, unreadable or neither. Unsafe entries are
/// dropped as by `load`.
std::optional<Folders> loadFile(const std::filesystem::path& from);

/// The file's exact text: `{"folders": folders, "version": 1}` with two-space indentation, " : " between
/// key and value, keys sorted, "/" written as "\/", no trailing line feed (an empty map as the platform
/// writer forms an empty object). Throws CorvaleError::ioFailure when a text is not valid UTF-8.
std::string serialize(const Folders& folders);

/// Writes the manifest to `destination/.corvale-manifest.json` and, when `destination/_viewer` exists,
/// the same bytes to `destination/_viewer/folders.json`, each by atomic replacement unless the file holds
/// those bytes already. Throws what
/// `serialize` throws and the file system's error (after a failure of the copy the main file stays
/// written).
void save(const std::filesystem::path& destination, const Folders& folders);

} // namespace corvale::FolderManifest
