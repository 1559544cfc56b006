#include "Controller/AppPaths.hpp"

#include <cstdlib>

#include <QDir>

#include "Backup/DefaultPaths.hpp"
#include "Controller/PathText.hpp"

namespace pellmoor {

std::filesystem::path SystemPaths::home() {
    // The variable's own bytes: a home folder whose name is not UTF-8 must not turn into another folder.
    if (const char* home = std::getenv("HOME"); home && *home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home);
    return PathText::fromShownText(QDir::homePath());
}

std::filesystem::path SystemPaths::applicationSupport() {
#ifdef __APPLE__
    return home() / "Library" / "Application Support";
#else
    // An empty or relative value is passed over: "config" leads to "~/.config".
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        std::filesystem::path path(config);
        if (path.is_absolute())
            return path;
    }
    return home() / ".config";
#endif
}

std::filesystem::path SystemPaths::backupRoot() { return corvale::DefaultPaths::mobileSyncBackup(); }

} // namespace pellmoor
