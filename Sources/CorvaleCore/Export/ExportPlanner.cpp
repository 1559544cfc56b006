#include "Export/ExportPlanner.hpp"

#include <stdexcept>

namespace corvale::ExportPlanner {

LeftoversByOwner leftoverFoldersByOwner(const std::vector<std::string>&, const PathJIDsByOwner&,
                                        const FolderManifest::Folders&, const FolderManifest::Folders&,
                                        const ChatStorageSnapshot&, const FolderNameFunction&,
                                        const DestinationIndex&) {
    throw std::logic_error("not built yet");
}

std::vector<PlannedCopy> plan(const std::vector<Request>&, const std::filesystem::path&,
                              const FolderNameFunction&, const LeftoversByOwner&, DestinationIndex&) {
    throw std::logic_error("not built yet");
}

} // namespace corvale::ExportPlanner
