/*
 * Prepares the scratch folder of the end-to-end tests, redirects the process environment into it
 * and fills it with three sample backups by running an external tool. Call enter() before
 * writeBackups(), since it deletes everything below the work folder, backups included.
 */
#include "DemonstrationHome.hpp"

#include <cstdio>
#include <cstdlib>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace e2e {

namespace fs = std::filesystem;

void DemonstrationHome::enter() const {
    // Removes whatever the folder holds, so LOREWICK_E2E_WORK must name one that keeps nothing
    // else.
    fs::remove_all(work);
    for (const fs::path& folder : {home() / "Desktop", config(), temporary(), backupRoot(), exports()})
        fs::create_directories(folder);
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    // Temporary folders of the core land here, where the tests can see whether any was left behind.
    ::setenv("TMPDIR", temporary().c_str(), 1);
}

bool DemonstrationHome::writeBackups() const {
    const QString tool = QStringLiteral(LOREWICK_SAMPLE_BACKUP_TOOL);
    const auto folder = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    const QString size = QString::number(sampleFileSize);
    const QString chats = QString::number(sampleChats);
    const std::vector<QStringList> runs = {
        {folder(plainBackup()), "--files", "40", "--file-size", size, "--messages", "400", "--chats", chats},
        {folder(encryptedBackup()), "--encrypted", "--password", QString::fromStdString(samplePassword),
         "--iterations", "1000", "--files", "40", "--file-size", size, "--messages", "400", "--chats", chats},
        {folder(largeBackup()), "--files", QString::number(largeBackupFiles), "--file-size", size,
         "--messages", QString::number(largeBackupFiles), "--chats", "10"},
    };
    for (const QStringList& arguments : runs) {
        // Blocks until the tool ends. QProcess reports a failed start or a crash as a negative
        // status, so those stop the loop as well.
        const int status = QProcess::execute(tool, arguments);
        if (status != 0) {
            std::fprintf(stderr, "SampleBackup %s failed (%d)\n", arguments.join(' ').toUtf8().constData(),
                         status);
            return false;
        }
    }
    return true;
}

const DemonstrationHome& demonstrationHome() {
    // The environment is read once, at the first call; later changes have no effect. A variable
    // that is set but empty counts as unset.
    static const DemonstrationHome home{[] {
        const char* work = std::getenv("LOREWICK_E2E_WORK");
        return fs::path(work && *work ? work : LOREWICK_E2E_WORK);
    }()};
    return home;
}

} // namespace e2e
