#include "Export/DestinationIndex.hpp"

#include <stdexcept>

namespace corvale {

namespace fs = std::filesystem;

DestinationIndex DestinationIndex::load(const fs::path&) { throw std::logic_error("not built yet"); }
std::map<std::string, std::set<std::string>> DestinationIndex::mediaNameSets() const {
    throw std::logic_error("not built yet");
}
std::optional<std::string> DestinationIndex::diskFolder(std::string_view) const {
    throw std::logic_error("not built yet");
}
std::optional<std::string> DestinationIndex::resolvedFolder(std::string_view) const {
    throw std::logic_error("not built yet");
}
std::unordered_set<std::string> DestinationIndex::existingNameKeys(std::string_view) const {
    throw std::logic_error("not built yet");
}
std::optional<std::string>
DestinationIndex::existingSameSizeVariant(std::string_view, std::string_view, std::int64_t,
                                          const std::unordered_set<std::string>&) const {
    throw std::logic_error("not built yet");
}
std::optional<DestinationIndex::FileEntry> DestinationIndex::file(std::string_view, std::string_view) const {
    throw std::logic_error("not built yet");
}
std::optional<fs::path> DestinationIndex::url(std::string_view, std::string_view) const {
    throw std::logic_error("not built yet");
}
bool DestinationIndex::contains(std::string_view) const { throw std::logic_error("not built yet"); }
void DestinationIndex::addFile(std::string_view, std::string_view, std::int64_t) {
    throw std::logic_error("not built yet");
}
void DestinationIndex::removeFile(std::string_view, std::string_view) {
    throw std::logic_error("not built yet");
}

} // namespace corvale
