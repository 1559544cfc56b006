#include "Export/FolderAllocator.hpp"

#include <stdexcept>

namespace corvale::FolderAllocator {

namespace fs = std::filesystem;

const std::set<std::string>& reservedFolderNames() { throw std::logic_error("not built yet"); }
bool isReservedFolderName(std::string_view) { throw std::logic_error("not built yet"); }
bool isSafeFolderName(std::string_view) { throw std::logic_error("not built yet"); }
std::vector<std::string> existingChatFolders(const fs::path&) { throw std::logic_error("not built yet"); }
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
