/*
 * Turns a short byte string into a small export directory on disk, and a tree description back
 * into bytes. Decoder and encoder walk the same fields in the same order, one byte per choice, so
 * a change to one needs the matching change in the other. The resulting tree holds only indices
 * into fixed tables; names and sizes appear when the tree is written out. Writing goes in a fixed
 * order: folders with their entries and transcripts, then chat list and manifest, then a scan for
 * the export's own folders, and last the half-done merges, which pick from that scan and move
 * files.
 */
#include "DedupeTreeFixture.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Archive/TranscriptWriter.hpp"
#include "ArchiveDataFixture.hpp"
#include "Chats/FileNaming.hpp"
#include "Export/FolderAllocator.hpp"
#include "Export/FolderManifest.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"
#include "TempDir.hpp"

namespace corvale::testing {

namespace fs = std::filesystem;

namespace {

// These limits are also the modulus the decoder applies to count bytes, so changing one changes
// what existing inputs decode to. With maxFolders at 6 a count byte is taken modulo 7: 6 gives six
// folders, 7 gives none.
constexpr std::size_t maxFolders = 6;
constexpr std::size_t maxEntries = 5;
constexpr std::size_t maxRecorded = 5;
constexpr std::size_t maxChats = 4;
constexpr std::size_t maxLinks = 4;
constexpr std::size_t maxMerges = 2;
// Has to equal the number of FolderShape enumerators, since the decoder casts a number below it
// straight to the enum.
constexpr std::size_t folderShapes = 4;
// Four of the eight kind choices are plain files, the common case.
constexpr std::size_t kindChoices = 8;
// 0 is still there, 1 is moved or removed, 2 is left out of the record.
constexpr std::size_t mergeStates = 3;

// Choices 0 to 3 fall to the default and give a plain file; 4 to 7 are the special kinds. choiceOf
// is the inverse and has to keep the same numbers.
DedupeTree::EntryKind kindOf(std::size_t choice) {
    switch (choice) {
    case 4:
        return DedupeTree::EntryKind::folder;
    case 5:
        return DedupeTree::EntryKind::link;
    case 6:
        return DedupeTree::EntryKind::finderMetadata;
    case 7:
        return DedupeTree::EntryKind::unfinishedWrite;
    default:
        return DedupeTree::EntryKind::file;
    }
}

// Picks 0 for a plain file although 0 to 3 all decode to one. Tree to bytes to tree is therefore
// stable, while bytes to tree to bytes may come out different: an entry byte of 27 (kind 3, size
// index 3) is written back as 3.
std::size_t choiceOf(DedupeTree::EntryKind kind) {
    switch (kind) {
    case DedupeTree::EntryKind::folder:
        return 4;
    case DedupeTree::EntryKind::link:
        return 5;
    case DedupeTree::EntryKind::finderMetadata:
        return 6;
    case DedupeTree::EntryKind::unfinishedWrite:
        return 7;
    case DedupeTree::EntryKind::file:
        break;
    }
    return 0;
}

// Hands out one byte per choice and never fails: once the bytes run out each further choice is 0,
// so a truncated input still gives a complete tree.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // `choices` must not be 0, and a value above 256 would leave the higher choices out of reach
    // of a single byte. Exhausted input does not move at_.
    std::size_t next(std::size_t choices) { return at_ < bytes_.size() ? bytes_[at_++] % choices : 0; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Counterpart of Reader: one byte per choice, clamped to the last valid choice. Clamping keeps the
// byte below the modulus, so Reader gets back exactly the number written here.
class Writer {
public:
    void put(std::size_t choice, std::size_t choices) {
        out_ += static_cast<char>(static_cast<unsigned char>(std::min(choice, choices - 1)));
    }
    std::string bytes() const { return out_; }

private:
    std::string out_;
};

// The bits of the first byte.
constexpr std::size_t fromContentRoot = 1;
// The flags are stored negated, so a zero byte, or no input at all, stands for the defaults of
// DedupeTree, where everything is present.
constexpr std::size_t withoutViewer = 2;
constexpr std::size_t withoutManifest = 4;
constexpr std::size_t withoutChatList = 8;
constexpr std::size_t withoutArchiveLine = 16;
// Modulo 32 keeps the five flag bits and drops the higher ones: byte 37 reads as 5, which is the
// content root as destination (1) and no manifest (4).
constexpr std::size_t flagChoices = 32;

/// Same name key and size give the same bytes, as the pass takes such files for copies of each other.
std::string bytesOf(const std::string& key, std::size_t size) {
    std::string bytes;
    // The separator makes each round add at least one byte, so the loop ends even for an empty
    // key. Key "a.jpg" with size 8 gives "a.jpg;a."; size 0 gives an empty file. At small sizes,
    // keys that begin alike also share their bytes.
    while (bytes.size() < size)
        bytes += key + ";";
    bytes.resize(size);
    return bytes;
}

// Looks for the identifier's server part anywhere in the normalized key, not only at its end.
bool isIdentifierName(const std::string& name) {
    const std::string key = FileNaming::normalizedKey(name);
    return key.find("@s.whatsapp.net") != std::string::npos || key.find("@lid") != std::string::npos ||
           key.find("@g.us") != std::string::npos;
}

// Uses symlink_status, which does not follow links, so a link to a directory is not a directory
// here. A missing path gives false instead of throwing.
bool isRealDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// Like isRealDirectory, does not follow links: a link to a file is not a regular file here, which
// makes stopMerge treat it as something to move, never as a copy.
bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

const std::string transcriptSender = "S";

// Renders both transcripts from the same lines, one photo line per name, so the HTML and the text
// file name the same attachments.
void writeTranscripts(const fs::path& folder, const std::string& title,
                      const std::vector<std::string>& names) {
    std::vector<TranscriptWriter::Line> lines;
    for (const std::string& name : names)
        lines.push_back({std::nullopt, transcriptSender, std::nullopt, name, MediaKind::photos});
    writeFile(folder / "_transcript.html",
              TranscriptWriter::renderHTML(title, lines, TranscriptStyle::english(), "UTC", "en_US"));
    writeFile(folder / "_transcript.txt", TranscriptWriter::renderText(title, lines, "UTC", "en_US"));
}

// The two special kinds have fixed names and ignore entry.name, so a second entry of such a kind
// in one folder collides with the first and writeEntries drops it.
std::string entryName(const DedupeTree::Entry& entry) {
    switch (entry.kind) {
    case DedupeTree::EntryKind::finderMetadata:
        return ".DS_Store";
    case DedupeTree::EntryKind::unfinishedWrite:
        return ".corvale-tmp-0123456789abcdef";
    default:
        return DedupeTree::fileNames()[entry.name];
    }
}

/// Writes the entries of one folder; the names of those a transcript links.
std::vector<std::string> writeEntries(const fs::path& folder, const std::vector<DedupeTree::Entry>& entries) {
    std::vector<std::string> linked;
    std::set<std::string> made;
    for (const DedupeTree::Entry& entry : entries) {
        const std::string name = entryName(entry);
        // The first entry of a name wins, whatever its kind. Without this a file "a.jpg" followed
        // by a folder "a.jpg" would need one path to be both. The comparison is by exact bytes, so
        // "a.jpg" and "A.JPG" both get written.
        if (!made.insert(name).second)
            continue;
        const std::size_t size = DedupeTree::sizes()[entry.size];
        const std::string key = FileNaming::normalizedKey(name);
        switch (entry.kind) {
        case DedupeTree::EntryKind::file:
        case DedupeTree::EntryKind::finderMetadata:
        case DedupeTree::EntryKind::unfinishedWrite:
            writeFile(folder / name, bytesOf(key, size));
            break;
        case DedupeTree::EntryKind::folder:
            writeFile(folder / name / "inner.txt", bytesOf(key + "/inner", size));
            break;
        case DedupeTree::EntryKind::link:
            // The target is relative to the folder and need not exist, so the link may dangle.
            // entry.size plays no part for links.
            fs::create_symlink("a.jpg", folder / name);
            break;
        }
        // The export names its files in UTF-8 only, so its transcripts never link another name.
        if ((entry.kind == DedupeTree::EntryKind::file || entry.kind == DedupeTree::EntryKind::folder ||
             entry.kind == DedupeTree::EntryKind::link) &&
            Text::isValidUTF8(name))
            linked.push_back(name);
    }
    return linked;
}

/// Moves what a stopped merge had already moved and writes its record, the way the pass plans a merge:
/// a file whose copy (same key, same size) the canonical folder holds was removed, any other entry moved
/// under its own name or, when that key is taken, the first free "-2", "-3" variant.
nlohmann::json stopMerge(const fs::path& contentRoot, const std::string& duplicate,
                         const std::string& canonical, const DedupeTree::Merge& merge,
                         const std::optional<std::string>& jid) {
    const fs::path from = contentRoot / duplicate, to = contentRoot / canonical;
    // Maps each name key in the canonical folder to the name that holds it. Planned targets are
    // added as the loop goes on, so two entries of the duplicate folder with one key do not get
    // the same target.
    std::map<std::string, std::string> byKey;
    FileNaming::UsedKeys used;
    for (const fs::path& entry : FileSystem::listFolder(to)) {
        byKey.emplace(FileNaming::normalizedKey(entry.filename().string()), entry.filename().string());
        used.insert(entry.filename().string());
    }
    nlohmann::json files = nlohmann::json::object();
    std::size_t index = 0;
    for (const fs::path& entry : FileSystem::listFolder(from)) {
        const std::string name = entry.filename().string();
        // These entries stay out of the record and use up no state, so merge.states lines up with
        // the remaining entries in listing order. Names that are not UTF-8 have to go, as they
        // would become JSON keys and nlohmann's dump() throws on them.
        if (!Text::isValidUTF8(name) || FileSystem::isTemporaryName(name) || name == ".DS_Store" ||
            name == "_transcript.html" || name == "_transcript.txt")
            continue;
        // A finished merge counts every entry as moved; entries beyond the listed states count as
        // still there.
        const std::size_t state = merge.finished ? 1 : index < merge.states.size() ? merge.states[index] : 0;
        ++index;
        // Leaves before any name is reserved, so an entry outside the record does not influence
        // the targets of later ones.
        if (state == 2)
            continue;
        const std::string key = FileNaming::normalizedKey(name);
        const auto match = byKey.find(key);
        std::error_code ec;
        // Comparing sizes is enough because bytesOf derives the contents from key and size. A
        // target planned for an entry that has not moved yet is missing from `to`, so it fails the
        // regular-file check and the next entry with that key gets a variant name.
        const bool identical = match != byKey.end() && isRegularFile(entry) &&
                               isRegularFile(to / match->second) &&
                               fs::file_size(entry, ec) == fs::file_size(to / match->second, ec);
        std::string target = name;
        // If both folders hold "a.jpg" at 3 bytes, the record maps it to "a.jpg" and state 1
        // deletes the duplicate's file. At 3 and 5 bytes the file gets a variant name such as
        // "a-2.jpg" and state 1 moves it there.
        if (identical) {
            target = match->second;
        } else if (match != byKey.end()) {
            target = FileNaming::uniquify(name, used);
            byKey.emplace(FileNaming::normalizedKey(target), target);
        } else {
            byKey.emplace(key, name);
            used.insert(name);
        }
        files[name] = target;
        if (state == 1) {
            if (identical)
                fs::remove(entry);
            else
                fs::rename(entry, to / target);
        }
    }
    // The duplicate's transcripts replace those of the canonical folder. They have to move before
    // remove_all, which also deletes what the loop passed over, such as ".DS_Store" and names that
    // are not UTF-8.
    if (merge.finished) {
        for (const char* transcript : {"_transcript.html", "_transcript.txt"})
            if (isRegularFile(from / transcript))
                fs::rename(from / transcript, to / transcript);
        fs::remove_all(from);
    }
    nlohmann::json record = {{"duplicate", duplicate}, {"canonical", canonical}, {"files", files}};
    // An empty identifier is still written; the member is missing only when no chat named the
    // folder.
    if (jid)
        record["jid"] = *jid;
    return record;
}

} // namespace

// The position in the table is what an input byte selects, so inserting, removing or reordering
// names changes the meaning of existing inputs. The same goes for the other three tables.
const std::vector<std::string>& DedupeTree::folderNames() {
    static const std::vector<std::string> names = {
        "4915100000001@s.whatsapp.net",
        "123456789012345@lid",
        "120363000000000001@g.us",
        "4915100000002",
        "Anna",
        "anna",
        "Anna Lima",
        "Jos\xC3\xA9",
        "Jose\xCC\x81",
        "Bob & Co #1 %20",
        "My Photos",
        "4915100000001@S.WhatsApp.net",
        ".hidden",
        "Avatars",
        "old\\4915100000003@s.whatsapp.net",
        "\xFF\xFE bad",
    };
    return names;
}

const std::vector<std::string>& DedupeTree::fileNames() {
    static const std::vector<std::string> names = {
        "a.jpg",      "A.JPG", "b.jpg",    "c.jpg", "c-2.jpg", "Foto \xC3\xA9.jpg", "Foto e\xCC\x81.jpg",
        "x&y #%.jpg", "noext", "\xFE.jpg",
    };
    return names;
}

// Index 0 is size 1, so a zero byte gives a one-byte file; the empty file has to be chosen with
// index 5.
const std::vector<std::size_t>& DedupeTree::sizes() {
    static const std::vector<std::size_t> sizes = {1, 2, 3, 5, 8, 0, 4, 6};
    return sizes;
}

const std::vector<std::string>& DedupeTree::jids() {
    static const std::vector<std::string> jids = {
        "4915100000001@s.whatsapp.net", "123456789012345@lid", "120363000000000001@g.us",
        "4915100000009@s.whatsapp.net", "5@s.whatsapp.net",    "",
    };
    return jids;
}

// Example: the bytes 0, 1, 4, 0, 1, 3, 35 mean default flags, one folder, name 4 ("Anna"), plain
// shape, one entry, name 3 ("c.jpg") and choice 35, a folder with size 5. The input ends there, so
// there are no manifest entries, chats or merges, and "Anna/c.jpg/inner.txt" gets 5 bytes.
DedupeTree decodeDedupeTree(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    DedupeTree tree;
    const std::size_t flags = in.next(flagChoices);
    tree.fromExportRoot = !(flags & fromContentRoot);
    tree.viewer = !(flags & withoutViewer);
    tree.manifest = !(flags & withoutManifest);
    tree.chatList = !(flags & withoutChatList);
    tree.archiveLine = !(flags & withoutArchiveLine);

    const std::size_t folderNames = DedupeTree::folderNames().size();
    const std::size_t fileNames = DedupeTree::fileNames().size();
    const std::size_t sizes = DedupeTree::sizes().size();
    const std::size_t jids = DedupeTree::jids().size();
    tree.folders.resize(in.next(maxFolders + 1));
    for (std::size_t f = 0; f < tree.folders.size(); ++f) {
        DedupeTree::Folder& folder = tree.folders[f];
        folder.name = in.next(folderNames);
        folder.shape = static_cast<DedupeTree::FolderShape>(in.next(folderShapes));
        if (folder.shape == DedupeTree::FolderShape::link) {
            // f + 1 choices keep the index between 0 and f, within the folder list. A link has no
            // entries, so no entry count is read for it.
            folder.other = in.next(f + 1);
            continue;
        }
        if (folder.shape == DedupeTree::FolderShape::transcriptsWithExtraLink)
            folder.other = in.next(fileNames);
        folder.entries.resize(in.next(maxEntries + 1));
        for (DedupeTree::Entry& entry : folder.entries) {
            entry.name = in.next(fileNames);
            // One byte holds both kind and size. With 8 sizes, 35 splits into size index 35 % 8 =
            // 3 (5 bytes) and kind choice 35 / 8 = 4 (a folder).
            const std::size_t choice = in.next(sizes * kindChoices);
            entry.size = choice % sizes;
            entry.kind = kindOf(choice / sizes);
        }
    }
    tree.recorded.resize(in.next(maxRecorded + 1));
    for (DedupeTree::Recorded& recorded : tree.recorded) {
        recorded.folder = in.next(folderNames);
        recorded.jid = in.next(jids);
    }
    tree.chats.resize(in.next(maxChats + 1));
    for (DedupeTree::Chat& chat : tree.chats) {
        // The one extra choice, just past the last folder name, leaves chat.folder absent.
        const std::size_t folder = in.next(folderNames + 1);
        if (folder < folderNames)
            chat.folder = folder;
        chat.jid = in.next(jids);
        chat.links.resize(in.next(maxLinks + 1));
        for (DedupeTree::Link& link : chat.links) {
            link.folder = in.next(folderNames);
            link.file = in.next(2 * fileNames + 1);
        }
    }
    tree.interrupted.resize(in.next(maxMerges + 1));
    for (DedupeTree::Merge& merge : tree.interrupted) {
        merge.duplicate = in.next(maxFolders);
        merge.canonical = in.next(maxFolders);
        merge.finished = in.next(2) == 1;
        // Always reads maxEntries states, however many entries the duplicate folder will have, as
        // the folder is only picked when the tree is written.
        merge.states.resize(maxEntries);
        for (std::size_t& state : merge.states)
            state = in.next(mergeStates);
    }
    return tree;
}

// Lists longer than the limits are cut: the count is clamped by put and the loop stops at the same
// limit, so count and items agree.
std::string encodeDedupeTree(const DedupeTree& tree) {
    Writer out;
    out.put((tree.fromExportRoot ? 0 : fromContentRoot) | (tree.viewer ? 0 : withoutViewer) |
                (tree.manifest ? 0 : withoutManifest) | (tree.chatList ? 0 : withoutChatList) |
                (tree.archiveLine ? 0 : withoutArchiveLine),
            flagChoices);
    const std::size_t folderNames = DedupeTree::folderNames().size();
    const std::size_t fileNames = DedupeTree::fileNames().size();
    const std::size_t sizes = DedupeTree::sizes().size();
    const std::size_t jids = DedupeTree::jids().size();
    out.put(tree.folders.size(), maxFolders + 1);
    for (std::size_t f = 0; f < std::min(tree.folders.size(), maxFolders); ++f) {
        const DedupeTree::Folder& folder = tree.folders[f];
        out.put(folder.name, folderNames);
        out.put(static_cast<std::size_t>(folder.shape), folderShapes);
        if (folder.shape == DedupeTree::FolderShape::link) {
            out.put(folder.other, f + 1);
            continue;
        }
        if (folder.shape == DedupeTree::FolderShape::transcriptsWithExtraLink)
            out.put(folder.other, fileNames);
        out.put(folder.entries.size(), maxEntries + 1);
        for (std::size_t e = 0; e < std::min(folder.entries.size(), maxEntries); ++e) {
            const DedupeTree::Entry& entry = folder.entries[e];
            out.put(entry.name, fileNames);
            // entry.size has to be a valid index, because a larger one runs into the kind: a file
            // with size 8 gives 8, which decodes as kind choice 1 (still a file) with size index
            // 0.
            out.put(choiceOf(entry.kind) * sizes + entry.size, sizes * kindChoices);
        }
    }
    out.put(tree.recorded.size(), maxRecorded + 1);
    for (std::size_t r = 0; r < std::min(tree.recorded.size(), maxRecorded); ++r) {
        out.put(tree.recorded[r].folder, folderNames);
        out.put(tree.recorded[r].jid, jids);
    }
    out.put(tree.chats.size(), maxChats + 1);
    for (std::size_t c = 0; c < std::min(tree.chats.size(), maxChats); ++c) {
        const DedupeTree::Chat& chat = tree.chats[c];
        out.put(chat.folder.value_or(folderNames), folderNames + 1);
        out.put(chat.jid, jids);
        out.put(chat.links.size(), maxLinks + 1);
        for (std::size_t l = 0; l < std::min(chat.links.size(), maxLinks); ++l) {
            out.put(chat.links[l].folder, folderNames);
            out.put(chat.links[l].file, 2 * fileNames + 1);
        }
    }
    out.put(tree.interrupted.size(), maxMerges + 1);
    for (std::size_t m = 0; m < std::min(tree.interrupted.size(), maxMerges); ++m) {
        const DedupeTree::Merge& merge = tree.interrupted[m];
        out.put(merge.duplicate, maxFolders);
        out.put(merge.canonical, maxFolders);
        out.put(merge.finished ? 1 : 0, 2);
        // Pads short lists with 0 (still there), matching the fixed number of states the decoder
        // reads.
        for (std::size_t s = 0; s < maxEntries; ++s)
            out.put(s < merge.states.size() ? merge.states[s] : 0, mergeStates);
    }
    return out.bytes();
}

// Indices into the name, size and identifier tables are used unchecked, so a hand-built tree has
// to keep them in range.
WrittenDedupeTree writeDedupeTree(const fs::path& root, const DedupeTree& tree) {
    WrittenDedupeTree written;
    const fs::path exportRoot = root / "export";
    written.contentRoot = exportRoot / "messages";
    written.destination = tree.fromExportRoot ? exportRoot : written.contentRoot;
    fs::create_directories(written.contentRoot);
    writeFile(exportRoot / "index.html", "<html>");
    if (tree.viewer)
        fs::create_directories(written.contentRoot / "_viewer");

    const auto& folderNames = DedupeTree::folderNames();
    std::set<std::string> made;
    for (std::size_t f = 0; f < tree.folders.size(); ++f) {
        const DedupeTree::Folder& folder = tree.folders[f];
        const std::string& name = folderNames[folder.name];
        // A repeated name is skipped and the first folder stands. f still advances, so the chat
        // titles keep the position in the list.
        if (!made.insert(name).second)
            continue;
        const fs::path path = written.contentRoot / name;
        if (folder.shape == DedupeTree::FolderShape::link) {
            // The target is a bare name, so the link resolves inside the content root.
            fs::create_directory_symlink(folderNames[tree.folders[folder.other].name], path);
            continue;
        }
        fs::create_directory(path);
        std::vector<std::string> linked = writeEntries(path, folder.entries);
        // The extra name may belong to no entry of the folder, which gives a transcript that links
        // a missing attachment.
        if (folder.shape == DedupeTree::FolderShape::transcriptsWithExtraLink &&
            Text::isValidUTF8(DedupeTree::fileNames()[folder.other]))
            linked.push_back(DedupeTree::fileNames()[folder.other]);
        if (folder.shape != DedupeTree::FolderShape::plain)
            writeTranscripts(path, "Chat " + std::to_string(f), linked);
    }

    // The records hold texts only: a name that is not UTF-8 is never written into them.
    const auto textName = [&](std::size_t index) -> std::optional<std::string> {
        const std::string& name = folderNames[index];
        return Text::isValidUTF8(name) ? std::optional<std::string>(name) : std::nullopt;
    };
    // Name keys of the folders that the chat list or the manifest names. The scan below uses them
    // to tell the export's folders from the user's.
    std::unordered_set<std::string> recordedKeys;
    std::vector<ArchiveDataChat> chats;
    for (std::size_t c = 0; c < tree.chats.size(); ++c) {
        const DedupeTree::Chat& chat = tree.chats[c];
        ArchiveDataChat data{DedupeTree::jids()[chat.jid],
                             chat.folder ? textName(*chat.folder) : std::nullopt,
                             "chat-" + std::to_string(c) + ".js"};
        for (const DedupeTree::Link& link : chat.links) {
            const std::optional<std::string> folder = textName(link.folder);
            const std::size_t files = DedupeTree::fileNames().size();
            std::string path = folder.value_or("");
            // For folder "Anna" and ten file names, 3 gives "Anna/c.jpg", 13 gives
            // "Anna/c.jpg/inner.txt" and 20 gives "Anna" alone.
            if (link.file < files)
                path += "/" + DedupeTree::fileNames()[link.file];
            else if (link.file < 2 * files)
                path += "/" + DedupeTree::fileNames()[link.file - files] + "/inner.txt";
            // Checks the whole path, since the file part can be invalid UTF-8 even when the folder
            // name is valid.
            if (folder && Text::isValidUTF8(path))
                data.mediaPaths.push_back(path);
        }
        if (data.folder)
            recordedKeys.insert(FileNaming::normalizedKey(*data.folder));
        written.payloadFiles.push_back(data.file);
        chats.push_back(std::move(data));
    }
    // With no chat list on disk, the folders its chats would name do not count as recorded. The
    // clear has to stay before the manifest block, or it would drop the manifest's keys too.
    if (tree.chatList)
        writeArchiveData(written.contentRoot, chats, tree.archiveLine);
    else
        recordedKeys.clear();
    if (tree.manifest) {
        FolderManifest::Folders folders;
        for (const DedupeTree::Recorded& recorded : tree.recorded)
            if (const std::optional<std::string> folder = textName(recorded.folder)) {
                folders[DedupeTree::jids()[recorded.jid]] = *folder;
                // An entry with an empty identifier, or a folder name that isSafeFolderName
                // rejects, still goes into the manifest but does not make its folder one of the
                // export's.
                if (!DedupeTree::jids()[recorded.jid].empty() && FolderAllocator::isSafeFolderName(*folder))
                    recordedKeys.insert(FileNaming::normalizedKey(*folder));
            }
        FolderManifest::save(written.contentRoot, folders);
    }
    if (!tree.chatList)
        written.payloadFiles.clear();

    std::error_code ec;
    // Has to run after all folders exist and before the merges, which choose from this list.
    // exportFolders therefore still names a folder that a finished merge then removes.
    for (fs::directory_iterator it(written.contentRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isRealDirectory(it->path()) && FolderAllocator::isSafeFolderName(name) &&
            (recordedKeys.count(FileNaming::normalizedKey(name)) || isIdentifierName(name)))
            written.exportFolders.push_back(name);
    }

    // One run merges each folder once, so its record never names a folder twice.
    nlohmann::json merges = nlohmann::json::array();
    std::vector<std::string> merged;
    // Compares by name key and covers both sides of earlier merges, so a folder cannot be the
    // duplicate in one merge and the canonical folder in another.
    const auto mergedBefore = [&](const std::string& folder) {
        return std::any_of(merged.begin(), merged.end(),
                           [&](const std::string& other) { return FileNaming::namesMatch(folder, other); });
    };
    // The stopped run found each merged folder named in the chat list or the manifest (which it rewrites
    // only once every merge is done).
    std::vector<std::string> recordedFolders;
    for (const std::string& folder : written.exportFolders)
        if (recordedKeys.count(FileNaming::normalizedKey(folder)))
            recordedFolders.push_back(folder);
    for (const DedupeTree::Merge& merge : tree.interrupted) {
        // Guards the modulo below against zero. The recorded folders are a subset of
        // exportFolders, so that list is not empty either.
        if (recordedFolders.empty())
            break;
        // The index wraps around the folders that really exist: 5 with three recorded folders
        // picks the last, 5 % 3 = 2.
        const std::string& duplicate = recordedFolders[merge.duplicate % recordedFolders.size()];
        const std::string& canonical = written.exportFolders[merge.canonical % written.exportFolders.size()];
        if (FileNaming::namesMatch(duplicate, canonical) || mergedBefore(duplicate) ||
            mergedBefore(canonical))
            continue;
        merged.push_back(duplicate);
        merged.push_back(canonical);
        std::optional<std::string> jid;
        // `chats` is filled even when no chat list was written, hence the check of tree.chatList.
        // When several chats name the folder, the last one's identifier is kept.
        for (const ArchiveDataChat& chat : chats)
            if (tree.chatList && chat.folder && FileNaming::namesMatch(*chat.folder, duplicate))
                jid = chat.jid;
        merges.push_back(stopMerge(written.contentRoot, duplicate, canonical, merge, jid));
    }
    // If every merge was skipped there is no record file at all, rather than one with an empty
    // list.
    if (!merges.empty())
        writeFile(written.contentRoot / ".corvale-dedupe.json",
                  nlohmann::json{{"version", 1}, {"merges", merges}}.dump());
    return written;
}

} // namespace corvale::testing
