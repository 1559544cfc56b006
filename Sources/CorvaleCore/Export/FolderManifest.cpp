#include "Export/FolderManifest.hpp"

#include <stdexcept>

namespace corvale::FolderManifest {

namespace fs = std::filesystem;

Folders load(const fs::path&) { throw std::logic_error("not built yet"); }
std::optional<Folders> loadFile(const fs::path&) { throw std::logic_error("not built yet"); }
std::string serialize(const Folders&) { throw std::logic_error("not built yet"); }
void save(const fs::path&, const Folders&) { throw std::logic_error("not built yet"); }

} // namespace corvale::FolderManifest
