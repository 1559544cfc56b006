#include "Export/ExportLayout.hpp"

#include <stdexcept>

namespace corvale::ExportLayout {

namespace fs = std::filesystem;

void checkOutsideBackup(const fs::path&, const fs::path&) { throw std::logic_error("not built yet"); }
fs::path prepare(const fs::path&, const std::optional<fs::path>&) { throw std::logic_error("not built yet"); }
fs::path resolveContentRoot(const fs::path&) { throw std::logic_error("not built yet"); }
bool looksLikeContentRoot(const fs::path&) { throw std::logic_error("not built yet"); }
fs::path viewerDataDirectory(const fs::path&) { throw std::logic_error("not built yet"); }
void mergeMove(const fs::path&, const fs::path&) { throw std::logic_error("not built yet"); }

} // namespace corvale::ExportLayout
