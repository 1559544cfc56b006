/*
 * Answers the folder questions from the user's home folder, the platform and the environment, with
 * the backup root taken from the core library.
 */
#include "Controller/AppPaths.hpp"

#include <cstdlib>

#include <QDir>

#include "Backup/DefaultPaths.hpp"

namespace pellmoor {

std::filesystem::path SystemPaths::home() { return std::filesystem::path(QDir::homePath().toStdString()); }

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
