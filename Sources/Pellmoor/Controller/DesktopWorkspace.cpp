/*
 * Hands files, folders and links to the desktop without blocking the caller. Showing a folder is a
 * D-Bus call whose failure falls back to opening the folder; opening a link starts a process whose
 * exit gives the answer. Both finish later through signals, so the thread that calls needs a
 * running event loop.
 */
#include "Controller/DesktopWorkspace.hpp"

#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace pellmoor {

namespace {

QUrl fileUrl(const std::filesystem::path& path) {
    // Built as a local file, so a "#" or "?" in a name stays part of the path and does not start a
    // fragment or query.
    return QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
}

} // namespace

void DesktopWorkspace::openFile(const std::filesystem::path& file) {
    QDesktopServices::openUrl(fileUrl(file));
}

void DesktopWorkspace::revealInFileManager(const std::filesystem::path& folder) {
    const QUrl url = fileUrl(folder);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(url);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The file manager expects URIs, so the path goes fully percent-encoded.
    call << QStringList{QString::fromLatin1(url.toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [url](QDBusPendingCallWatcher* finished) {
        // Without a file manager that offers the call, the folder itself is opened.
        if (finished->isError())
            QDesktopServices::openUrl(url);
        // The watcher has no parent, so it must delete itself once answered.
        finished->deleteLater();
    });
}

void DesktopWorkspace::openLink(const QString& link, std::function<void(bool)> done) {
    auto* process = new QProcess();
    // Shared by the copies of `answer` in both signal handlers, so `done` runs at most once
    // whichever signal comes first.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [process, answered, done](bool opened) {
        if (*answered)
            return;
        *answered = true;
        process->deleteLater();
        done(opened);
    };
    // xdg-open waits for the handler's launch and reports whether there was one.
    QObject::connect(process, &QProcess::finished, [answer](int exitCode, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && exitCode == 0);
    });
    // Only a failed start is answered here, because no `finished` signal follows it; a crash still
    // ends in `finished`.
    QObject::connect(process, &QProcess::errorOccurred, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(false);
    });
    process->start(QStringLiteral("xdg-open"), {link});
}

} // namespace pellmoor
