#include "Export/FolderAllocator.hpp"

#include <stdexcept>
#include <system_error>

#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Support/Text.hpp"

namespace corvale::FolderAllocator {

namespace fs = std::filesystem;

const std::set<std::string>& reservedFolderNames() {
    static const std::set<std::string> names = {"_viewer", "avatars", "messages"};
    return names;
}

bool isReservedFolderName(std::string_view name) {
    // By name key, so that any spelling the file system could show as one of them counts.
    return reservedFolderNames().count(FileNaming::normalizedKey(name)) != 0;
}

bool isSafeFolderName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > FileNaming::maxNameBytes)
        return false;
    if (name.front() == '.' || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    return Text::isValidUTF8(name) && !isReservedFolderName(name);
}

std::vector<std::string> existingChatFolders(const fs::path& at) {
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !Text::isValidUTF8(name) || isReservedFolderName(name))
            continue;
        std::error_code statusError;
        if (it->is_directory(statusError) && !statusError)
            folders.push_back(name);
    }
    return folders;
}

FolderManifest::Folders allocate(const fs::path&, const std::vector<std::string>&, const ChatStorageSnapshot&,
                                 const ExportFileNames&, const FolderManifest::Folders&,
                                 const DestinationIndex&) {
    throw std::logic_error("not built yet");
}
FolderManifest::Folders assign(const std::vector<std::string>&, const FolderManifest::Folders&,
                               const ExistingFolders&, const ExportFileNames&, const DesiredNameFunction&,
                               const HistoricalNamesFunction&, const AdoptionTest&,
                               const std::vector<std::string>&) {
    throw std::logic_error("not built yet");
}
FolderManifest::Folders expandPersisted(const FolderManifest::Folders&, const std::vector<std::string>&,
                                        const ChatStorageSnapshot&) {
    throw std::logic_error("not built yet");
}
std::vector<std::string> historicalNames(std::string_view, const ChatStorageSnapshot&) {
    throw std::logic_error("not built yet");
}
bool isAdoptableFolder(std::string_view, std::string_view) { throw std::logic_error("not built yet"); }
bool isLegacyFolderName(std::string_view) { throw std::logic_error("not built yet"); }

} // namespace corvale::FolderAllocator
