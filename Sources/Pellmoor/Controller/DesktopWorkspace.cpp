#include "Controller/DesktopWorkspace.hpp"

namespace pellmoor {

void DesktopWorkspace::openFile(const std::filesystem::path&) {}
void DesktopWorkspace::revealInFileManager(const std::filesystem::path&) {}
void DesktopWorkspace::openLink(const QString&, std::function<void(bool)> done) { done(false); }

} // namespace pellmoor
