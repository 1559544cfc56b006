#include "Controller/DesktopWorkspace.hpp"

#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace pellmoor {

namespace {

/// The file URI of a path, its bytes percent-encoded as they are (a name that is not UTF-8 stays itself).
QString fileUri(const std::filesystem::path& path) {
    const QByteArray bytes(path.native().data(), static_cast<qsizetype>(path.native().size()));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

void answerLater(const std::function<void(bool)>& done, bool answer) {
    if (!done)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, answer] { done(answer); }, Qt::QueuedConnection);
}

/// Hands the argument to `xdg-open`. It waits for the program it starts where the desktop gives it none to
/// wait for, so the answer may come when that program ends.
void runOpener(const QString& argument, std::function<void(bool)> done) {
    auto* process = new QProcess();
    // Nobody reads what the opener or its program print; a full pipe must not stall them.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto answered = std::make_shared<bool>(false);
    const auto answer = [process, answered, done](bool opened) {
        if (*answered)
            return;
        *answered = true;
        process->deleteLater();
        if (done)
            done(opened);
    };
    // Its exit status tells whether a program took the request.
    QObject::connect(process, &QProcess::finished, [answer](int exitCode, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && exitCode == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, [answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(false);
    });
    process->start(QStringLiteral("xdg-open"), {argument});
}

} // namespace

void DesktopWorkspace::openFile(const std::filesystem::path& file, std::function<void(bool)> done) {
    runOpener(fileUri(file), std::move(done));
}

void DesktopWorkspace::revealInFileManager(const std::filesystem::path& folder,
                                           std::function<void(bool)> done) {
    const QString uri = fileUri(folder);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return runOpener(uri, std::move(done));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [uri, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         // Without a file manager that offers the call, the folder itself is opened.
                         if (finished->isError())
                             runOpener(uri, done);
                         else
                             answerLater(done, true);
                         finished->deleteLater();
                     });
}

void DesktopWorkspace::openLink(const QString& link, std::function<void(bool)> done) {
    if (QUrl(link).scheme().compare(QLatin1String("x-apple.systempreferences"), Qt::CaseInsensitive) == 0)
        return answerLater(done, false);
    runOpener(link, std::move(done));
}

} // namespace pellmoor
