/*
 * Reads and writes the map that lets a later export find each chat's folder again. load walks the
 * possible places in order of preference through loadFile and falls back on the archive's chat
 * list; both readers pass entries through addIfUsable, so what they return has the same
 * guarantees. save writes the text that serialize builds by hand, which keeps the layout fixed to
 * the byte. Reading turns failures into an absent or empty result, whereas writing throws.
 */
#include "Export/FolderManifest.hpp"

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveJSON.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderAllocator.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/FileSystem.hpp"
#include "Support/Text.hpp"

namespace corvale::FolderManifest {

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

// Gives different spellings of a location one form, so that "out/./a" and "out/a" compare equal in
// load. This works on the text alone and does not resolve symbolic links.
fs::path standardized(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// True for an empty object, which is why a manifest without chats still counts as one.
bool allTexts(const json& object) {
    for (const auto& item : object.items())
        if (!item.value().is_string())
            return false;
    return true;
}

// A manifest is outside input: an entry survives only when its folder can name a chat folder, so no
// later step joins "..", a nested path or a reserved folder onto the content root.
void addIfUsable(Folders& folders, const std::string& jid, const std::string& folder) {
    // The first entry for an identifier stays. This matters for the chat list, an array in which
    // an identifier can occur twice.
    if (!jid.empty() && FolderAllocator::isSafeFolderName(folder))
        folders.emplace(jid, folder);
}

// The chats the Chat Archive lists, with their folders: what the manifest would have said.
std::optional<Folders> loadArchiveChatList(const fs::path& near) {
    // Reading and parsing may throw, and this is the last source load tries, so a failure here
    // just means that nothing is remembered.
    try {
        const fs::path file = ExportLayout::viewerDataDirectory(near) / "chats.js";
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            return std::nullopt;
        const json chats = ChatArchiveJSON::parseAssignment(FileSystem::readFile(file), "CHATS");
        if (!chats.is_array())
            return std::nullopt;
        Folders folders;
        for (const json& chat : chats) {
            // One unusable element costs only itself, while in loadFile a single value that is not
            // text rejects the whole object.
            if (!chat.is_object())
                continue;
            const auto jid = chat.find("jid");
            const auto folder = chat.find("folder");
            if (jid != chat.end() && jid->is_string() && folder != chat.end() && folder->is_string())
                addIfUsable(folders, jid->get_ref<const std::string&>(),
                            folder->get_ref<const std::string&>());
        }
        return folders;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void appendQuoted(std::string& out, const std::string& text) {
    // Checked before the first byte is appended, because the loop below copies multi-byte
    // characters through unchanged.
    if (!Text::isValidUTF8(text))
        throw FailureMessages::ioFailure(FailureMessages::Id::folderManifestNotUTF8);
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[static_cast<unsigned char>(c) >> 4];
                out += hex[static_cast<unsigned char>(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

std::optional<Folders> loadFile(const fs::path& from) {
    std::string text;
    try {
        text = FileSystem::readFile(from);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // With exceptions off, malformed text yields a discarded value; that is not an object, so the
    // next test covers it too.
    const json top = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!top.is_object())
        return std::nullopt;
    const json* map = nullptr;
    const auto nested = top.find("folders");
    // The version number beside "folders" is not text, so a manifest whose nested object fails
    // this test fails the flat form as well: {"folders": {"a": 1}, "version": 1} is absent, not
    // empty.
    if (nested != top.end() && nested->is_object() && allTexts(*nested))
        map = &*nested;
    else if (allTexts(top))
        map = &top;
    else
        return std::nullopt;
    Folders folders;
    // allTexts has vouched for the values of whichever object was chosen, so get_ref cannot meet
    // another type and throw.
    for (const auto& item : map->items())
        addIfUsable(folders, item.key(), item.value().get_ref<const std::string&>());
    return folders;
}

Folders load(const fs::path& destination) {
    std::vector<fs::path> candidates = {
        destination / ExportLayout::manifestFileName,
        destination / ExportLayout::viewerFolderName / ExportLayout::manifestCopyName,
        destination / ExportLayout::contentRootName / ExportLayout::manifestFileName,
        destination / ExportLayout::contentRootName / ExportLayout::viewerFolderName /
            ExportLayout::manifestCopyName,
    };
    const fs::path folder = standardized(destination);
    // The comparison is made in lower case, so a folder called "Messages" also leads to its
    // parent.
    if (Text::lower(folder.filename().string()) == ExportLayout::contentRootName) {
        candidates.push_back(folder.parent_path() / ExportLayout::manifestFileName);
        candidates.push_back(folder.parent_path() / ExportLayout::viewerFolderName /
                             ExportLayout::manifestCopyName);
    }
    std::vector<fs::path> seen;
    for (const fs::path& candidate : candidates) {
        const fs::path path = standardized(candidate);
        if (std::find(seen.begin(), seen.end(), path) != seen.end())
            continue;
        seen.push_back(path);
        // Tests whether a manifest was found, not whether it has entries: an empty one ends the
        // search, and manifests are not merged.
        if (auto folders = loadFile(path))
            return std::move(*folders);
    }
    if (auto folders = loadArchiveChatList(destination))
        return std::move(*folders);
    return {};
}

// The map is sorted, so equal maps give equal bytes, and save relies on that to leave unchanged
// files alone.
std::string serialize(const Folders& folders) {
    std::string out = "{\n  \"folders\" : {";
    if (folders.empty()) {
        // The platform writer's pretty form of an empty object.
        out += "\n\n  }";
    } else {
        bool first = true;
        for (const auto& [jid, folder] : folders) {
            // The separator goes before each entry, so no comma follows the last one.
            out += first ? "\n    " : ",\n    ";
            first = false;
            appendQuoted(out, jid);
            out += " : ";
            appendQuoted(out, folder);
        }
        out += "\n  }";
    }
    out += ",\n  \"version\" : 1\n}";
    return out;
}

void save(const fs::path& destination, const Folders& folders) {
    // The text is complete before a file is touched, so a name that is not valid UTF-8 throws
    // while both files are still as they were.
    const std::string bytes = serialize(folders);
    // An export that changes no folder leaves both files as they are.
    FileSystem::writeFileIfChanged(destination / ExportLayout::manifestFileName, bytes);
    // A failed lookup counts as no viewer folder, and the copy is skipped rather than the export
    // being stopped.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(destination / ExportLayout::viewerFolderName, ec)))
        FileSystem::writeFileIfChanged(
            destination / ExportLayout::viewerFolderName / ExportLayout::manifestCopyName, bytes);
}

} // namespace corvale::FolderManifest
