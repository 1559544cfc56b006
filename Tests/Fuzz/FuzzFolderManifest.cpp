// The folder manifest and the archive's chat list on arbitrary bytes, read back the ways an export reads
// them: the bytes go in as ".corvale-manifest.json" or "_viewer/folders.json" at one of the places the
// reader looks, or as "chats.js", and into an older flat export that `ExportLayout::prepare` moves into
// its content root. Only entries with an identifier and a safe folder survive; the file reads the same
// from the export root, from the content root and as its text; what was read is saved and read back
// unchanged, byte for byte, every time; and the layout moves exactly the folders the records name,
// losing nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/ChatArchiveJSON.hpp"
#include "Chats/FileNaming.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/FolderAllocator.hpp"
#include "Export/FolderManifest.hpp"
#include "FuzzCheck.hpp"
#include "FuzzScratch.hpp"
#include "Model/CorvaleError.hpp"

using namespace corvale;
namespace fs = std::filesystem;
using Folders = FolderManifest::Folders;

namespace {

// Manifests are a few hundred bytes; the real writer's "chats.js" with a handful of chats stays under this.
constexpr std::size_t kMaximumInput = 16 * 1024;

// Folders of an older export's root, which the records may name in any spelling of the same name key,
// beside a file of the user's that always stays.
constexpr std::string_view kRootFolders[] = {"Alice", "Bob Silva", "Caf\xC3\xA9", "Taxes 2025"};
constexpr std::string_view kUserFile = "notes.txt";

void reset(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
}

void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_REQUIRE(out.good());
}

void removeFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

void requireSafe(const Folders& folders) {
    for (const auto& [jid, folder] : folders)
        FUZZ_REQUIRE(!jid.empty() && FolderAllocator::isSafeFolderName(folder));
}

// What the archive's chat list says through the text reader: the map (the first usable "jid" and
// "folder" of each identifier) and every safe "folder", with or without an identifier, as the layout
// counts them; absent when the list cannot be read or is not an array.
struct ChatList {
    Folders folders;
    std::vector<std::string> namedFolders;
};

std::optional<ChatList> readChatList(std::string_view text) {
    nlohmann::json chats;
    try {
        chats = ChatArchiveJSON::parseAssignment(text, "CHATS");
    } catch (const CorvaleError& error) {
        FUZZ_REQUIRE(error.errorCase() == CorvaleError::Case::ioFailure);
        return std::nullopt;
    }
    if (!chats.is_array())
        return std::nullopt;
    ChatList list;
    for (const nlohmann::json& chat : chats) {
        if (!chat.is_object())
            continue;
        const auto folder = chat.find("folder");
        if (folder == chat.end() || !folder->is_string() ||
            !FolderAllocator::isSafeFolderName(folder->get_ref<const std::string&>()))
            continue;
        const auto& name = folder->get_ref<const std::string&>();
        list.namedFolders.push_back(name);
        const auto jid = chat.find("jid");
        if (jid != chat.end() && jid->is_string() && !jid->get_ref<const std::string&>().empty())
            list.folders.emplace(jid->get_ref<const std::string&>(), name);
    }
    return list;
}

std::vector<std::string> folderNames(const Folders& folders) {
    std::vector<std::string> names;
    for (const auto& [jid, folder] : folders)
        names.push_back(folder);
    return names;
}

// The whole file, read here without the core's reader (whose large block would dominate the run).
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    FUZZ_REQUIRE(in.good());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes as a manifest at one of the four places `load` looks from an export root and from its
// content root, chosen by `place`; answers what the file reader made of them.
std::optional<Folders> checkManifest(const fs::path& root, std::string_view bytes, std::size_t place) {
    const fs::path content = root / ExportLayout::contentRootName;
    const fs::path places[] = {
        root / ExportLayout::manifestFileName,
        root / ExportLayout::viewerFolderName / ExportLayout::manifestCopyName,
        content / ExportLayout::manifestFileName,
        content / ExportLayout::viewerFolderName / ExportLayout::manifestCopyName,
    };
    const fs::path& file = places[place % std::size(places)];
    write(file, bytes);
    const std::optional<Folders> read = FolderManifest::loadFile(file);
    if (read)
        requireSafe(*read);
    const Folders expected = read.value_or(Folders{});
    FUZZ_REQUIRE(FolderManifest::load(root) == expected);
    FUZZ_REQUIRE(FolderManifest::load(content) == expected);
    removeFile(file);
    return read;
}

// The bytes as the archive's "chats.js" where no manifest is: the file reader agrees with the text, in
// the content root or, as an older flat export kept it, in the export root (chosen by `place`).
void checkChatList(const fs::path& root, std::string_view bytes, const std::optional<ChatList>& list,
                   std::size_t place) {
    const Folders expected = list ? list->folders : Folders{};
    requireSafe(expected);
    const fs::path content = root / ExportLayout::contentRootName;
    const fs::path data = fs::path(ExportLayout::viewerFolderName) / "data" / "chats.js";
    if (place % 2 == 0) {
        write(content / data, bytes);
        FUZZ_REQUIRE(FolderManifest::load(root) == expected);
        FUZZ_REQUIRE(FolderManifest::load(content) == expected);
        removeFile(content / data);
    } else {
        write(root / data, bytes);
        FUZZ_REQUIRE(FolderManifest::load(root) == expected);
        removeFile(root / data);
    }
}

// Saved into a content root with a viewer, twice: both files hold the serialised bytes each time, they
// read back as the map, and what is read back serialises to the same bytes again.
void checkRoundTrip(const fs::path& content, const Folders& folders) {
    const fs::path main = content / ExportLayout::manifestFileName;
    const fs::path copy = content / ExportLayout::viewerFolderName / ExportLayout::manifestCopyName;
    fs::create_directories(copy.parent_path());
    const std::string text = FolderManifest::serialize(folders);
    for (int round = 0; round < 2; ++round) {
        FolderManifest::save(content, folders);
        FUZZ_REQUIRE(contents(main) == text);
        FUZZ_REQUIRE(contents(copy) == text);
    }
    const std::optional<Folders> read = FolderManifest::loadFile(copy);
    FUZZ_REQUIRE(read == folders);
    FUZZ_REQUIRE(FolderManifest::serialize(*read) == text);
    removeFile(main);
    removeFile(copy);
}

// An older flat export whose record (`record`, relative to its root) holds the bytes, which name the
// folders `named`: preparing it moves those into the content root, leaves the others where they are,
// and the export then reads the record from the content root as it read it from the root.
void checkLayout(const fs::path& root, const fs::path& record, std::string_view bytes,
                 const std::vector<std::string>& named) {
    reset(root);
    write(root / record, bytes);
    write(root / kUserFile, kUserFile);
    for (std::string_view name : kRootFolders)
        write(root / name / "a.jpg", name);
    const Folders before = FolderManifest::load(root);

    const fs::path content = ExportLayout::prepare(root);
    FUZZ_REQUIRE(content == root / ExportLayout::contentRootName);

    std::error_code ec;
    for (std::string_view name : kRootFolders) {
        bool isNamed = false;
        for (const std::string& folder : named)
            isNamed = isNamed || FileNaming::namesMatch(folder, name);
        const bool moved = !fs::exists(root / name, ec);
        FUZZ_REQUIRE(moved == isNamed);
        FUZZ_REQUIRE(contents((moved ? content : root) / name / "a.jpg") == name);
    }
    FUZZ_REQUIRE(contents(root / kUserFile) == kUserFile);
    FUZZ_REQUIRE(!fs::exists(root / *record.begin(), ec));
    FUZZ_REQUIRE(contents(content / record) == bytes);
    FUZZ_REQUIRE(FolderManifest::load(content) == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaximumInput)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path root = fuzzing::scratchFolder() / "export";
    reset(root);
    fs::create_directory(root / ExportLayout::contentRootName);

    // Script data goes in as the chat list, anything else as a manifest; the size picks the place, so
    // the corpus covers every place while each run reads only a few files.
    const fs::path older = fuzzing::scratchFolder() / "older";
    if (bytes.find("window.") == std::string_view::npos) {
        const std::optional<Folders> folders = checkManifest(root, bytes, size);
        if (folders)
            checkRoundTrip(root / ExportLayout::contentRootName, *folders);
        checkLayout(older, ExportLayout::manifestFileName, bytes, folderNames(folders.value_or(Folders{})));
    } else {
        const std::optional<ChatList> list = readChatList(bytes);
        checkChatList(root, bytes, list, size);
        if (list)
            checkRoundTrip(root / ExportLayout::contentRootName, list->folders);
        checkLayout(older, fs::path(ExportLayout::viewerFolderName) / "data" / "chats.js", bytes,
                    list ? list->namedFolders : std::vector<std::string>{});
    }
    return 0;
}
