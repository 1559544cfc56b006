#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvale::testing {

/// A small export destination for the duplicate-folder pass, told as choices from fixed tables of folder
/// names, file names and sizes, so that a few bytes make one tree and the same bytes always the same tree
/// (the fuzz target's input). Every choice is an index; the tables hold names named after chat
/// identifiers, names a manifest may record, names of the user's own folders and odd names (two
/// spellings of one name key, hidden, reserved, not one path component, not UTF-8).
struct DedupeTree {
    enum class EntryKind { file, folder, link, finderMetadata, unfinishedWrite };
    struct Entry {
        std::size_t name = 0; // into fileNames()
        std::size_t size = 0; // into sizes()
        EntryKind kind = EntryKind::file;
    };
    enum class FolderShape { plain, transcripts, transcriptsWithExtraLink, link };
    struct Folder {
        std::size_t name = 0; // into folderNames()
        FolderShape shape = FolderShape::plain;
        /// A link's target, an earlier folder of the list; for transcripts with an extra link, the extra
        /// attachment's file name.
        std::size_t other = 0;
        std::vector<Entry> entries = {};
    };
    /// A folder manifest entry: folder name and chat identifier (into jids()).
    struct Recorded {
        std::size_t folder = 0;
        std::size_t jid = 0;
    };
    /// A media link of the archive: `file` below fileNames().size() links that file, below twice that
    /// the file "inner.txt" in a folder of that name, and twice that the folder alone.
    struct Link {
        std::size_t folder = 0;
        std::size_t file = 0;
    };
    struct Chat {
        /// Absent: the chat list's entry has no "folder" member.
        std::optional<std::size_t> folder;
        std::size_t jid = 0;
        std::vector<Link> links = {};
    };
    /// A merge of an earlier run that was stopped: the canonical folder by its index among the export's
    /// folders (`exportFolders`), the duplicate among those the manifest or the chat list names, and per
    /// entry of the duplicate folder whether it is still there (0), was already moved or removed (1), or
    /// is not in the record (2). A finished merge left no folder.
    struct Merge {
        std::size_t duplicate = 0;
        std::size_t canonical = 0;
        bool finished = false;
        std::vector<std::size_t> states = {};
    };

    /// The pass is given the export root, else the content root.
    bool fromExportRoot = true;
    bool viewer = true;
    bool manifest = true;
    bool chatList = true;
    /// The chat list holds its "ARCHIVE" line (a list without it cannot be rewritten).
    bool archiveLine = true;
    std::vector<Folder> folders = {};
    std::vector<Recorded> recorded = {};
    std::vector<Chat> chats = {};
    std::vector<Merge> interrupted = {};

    static const std::vector<std::string>& folderNames();
    static const std::vector<std::string>& fileNames();
    static const std::vector<std::size_t>& sizes();
    static const std::vector<std::string>& jids();
};

/// Reads the choices one byte each (the byte modulo the number of choices, 0 once the bytes run out) and
/// stops at the table limits, so any input gives a tree of at most a few dozen entries.
DedupeTree decodeDedupeTree(std::span<const std::uint8_t> bytes);
/// The bytes that decode to `tree` (within the limits).
std::string encodeDedupeTree(const DedupeTree& tree);

/// What `writeDedupeTree` made.
struct WrittenDedupeTree {
    std::filesystem::path destination;
    std::filesystem::path contentRoot;
    /// The chat folders the export made, as the pass is to tell them from the user's: real directories
    /// with a safe name that the manifest or the chat list names (by name key) or that is named after a
    /// chat identifier.
    std::vector<std::string> exportFolders;
    /// The chat list's payload files, one per chat.
    std::vector<std::string> payloadFiles;
};

/// Builds the tree in `root/export` (the content root "messages" in it) from nothing: the folders and
/// their entries (a file's bytes depend on its name key and size only, so same key and size means the
/// same bytes), transcripts linking each folder's entries, the manifest with its copy in "_viewer", the
/// chat list and each chat's payload, and the record of the stopped merges with their entries moved.
WrittenDedupeTree writeDedupeTree(const std::filesystem::path& root, const DedupeTree& tree);

} // namespace corvale::testing
