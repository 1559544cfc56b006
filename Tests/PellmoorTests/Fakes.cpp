/*
 * Supplies the test harness and the fakes' answers, so that a view model can run without a real
 * secret store, folder picker or desktop. Each fake call records its arguments at once, works out
 * its answer, then posts the callback to the application's event loop. Callbacks therefore arrive
 * only while events are processed, which `waitUntil` does and `Harness::run` relies on. The
 * harness wires the fakes to a temporary folder and keeps the table of known backups that
 * inspection looks up.
 */
#include "Fakes.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include "Model/CorvaleError.hpp"

namespace pellmoor::testing {

namespace {
// A queued invocation never runs inside the caller, so code under test can't come to depend on a
// synchronous answer. It needs an existing application object, on whose thread the work runs.
void later(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
} // namespace

void FakePasswordStore::load(const QString& account, std::function<void(std::optional<QString>)> done) {
    log.push_back({"load", account, {}});
    std::optional<QString> answer;
    if (auto it = items.find(account); it != items.end())
        answer = QString::fromUtf8(it->second);
    later([done, answer] { done(answer); });
}

void FakePasswordStore::save(const QString& password, const QString& account,
                             std::function<void(bool)> done) {
    log.push_back({"save", account, password});
    // Erased before the flag is checked: a refused save leaves the account with no password, not
    // the old one.
    items.erase(account);
    if (acceptsWrites)
        items[account] = password.toUtf8();
    later([done, accepted = acceptsWrites] { done(accepted); });
}

void FakePasswordStore::delete_(const QString& account, std::function<void(bool)> done) {
    log.push_back({"delete", account, {}});
    // The item goes even when `acceptsWrites` is false; the flag changes only the reported result.
    items.erase(account);
    later([done, accepted = acceptsWrites] { done(accepted); });
}

void FakeFolderPicker::chooseFolder(const FolderPickerRequest& request,
                                    std::function<void(std::optional<std::filesystem::path>)> done) {
    requests.push_back(request);
    std::optional<std::filesystem::path> answer;
    // A queued empty answer is consumed and reported like an empty queue, so a cancellation can be
    // placed between two folders.
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    later([done, answer] { done(answer); });
}

void FakeWorkspace::openFile(const std::filesystem::path& file, std::function<void(bool)> done) {
    openedFiles.push_back(file);
    later([done, opens = opensFiles] { done(opens); });
}

void FakeWorkspace::revealInFileManager(const std::filesystem::path& folder, std::function<void(bool)> done) {
    revealedFolders.push_back(folder);
    later([done, opens = opensFiles] { done(opens); });
}

void FakeWorkspace::openLink(const QString& link, std::function<void(bool)> done) {
    links.push_back(link);
    const bool opens = std::find(openingLinks.begin(), openingLinks.end(), link) != openingLinks.end();
    later([done, opens] { done(opens); });
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any event is processed, so one that already holds returns
    // true at once, even with a zero limit.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

bool Gate::waitEntered(int count) {
    // Takes all `count` permits or none, so polling never uses up a partial arrival. Success
    // consumes them, and a later call counts only new arrivals.
    return waitUntil([&] { return entered.tryAcquire(count); });
}

Harness::Harness() {
    std::filesystem::create_directories(desktop());
    paths->homeFolder = home();
    paths->supportFolder = dir.path() / "config";
    paths->root = dir.path() / "root";
    core->onInspect = [this](const std::filesystem::path& folder) {
        // Inspection may run on a worker while the test adds a backup, hence the lock shared with
        // `knowBackup`.
        std::lock_guard guard(infosLock);
        if (auto it = infos.find(folder); it != infos.end())
            return it->second;
        throw corvale::CorvaleError::notABackup(folder.string());
    };
}

ExportViewModel::Services Harness::services() {
    return ExportViewModel::Services{core, passwords, pickers, workspace, bookmarks, clock, paths};
}

ExportViewModel& Harness::make() {
    model = std::make_unique<ExportViewModel>(services());
    return *model;
}

std::filesystem::path Harness::preferencesFile() const {
    return dir.path() / "config" / "Lorewick" / "preferences.json";
}

std::filesystem::path Harness::folder(const std::string& name) const {
    const auto path = dir.path() / name;
    std::filesystem::create_directories(path);
    // Canonical paths let tests compare for equality even if the temporary folder lies behind a
    // symbolic link. The folder must exist first, or `canonical` throws.
    return std::filesystem::canonical(path);
}

void Harness::knowBackup(const std::filesystem::path& folder, bool encrypted,
                         std::optional<std::string> uniqueIdentifier) {
    corvale::BackupInfo info;
    info.url = folder;
    info.deviceName = "iPhone " + folder.filename().string();
    info.isEncrypted = encrypted;
    info.uniqueIdentifier = std::move(uniqueIdentifier);
    std::lock_guard guard(infosLock);
    infos[folder] = info;
}

bool Harness::run(const std::function<void(ExportViewModel::Done)>& action) {
    bool finished = false;
    action([&finished] { finished = true; });
    // False means `done` did not run within the default ten seconds.
    return waitUntil([&] { return finished; });
}

void Harness::adopt(const std::filesystem::path& folder) {
    run([&](auto done) { model->setBackup(folder, std::nullopt, done); });
}

void Harness::scanTo(const std::filesystem::path& folder, corvale::ScanResult result) {
    knowBackup(folder, false);
    adopt(folder);
    core->onScan = [result](const auto&, const auto&, const auto&) { return result; };
    run([&](auto done) { model->continueToOptions(done); });
}

corvale::ScanResult scanWith(std::int64_t photoBytes, std::int64_t videoBytes) {
    corvale::ScanResult result;
    if (photoBytes > 0)
        result.statsByKind[corvale::MediaKind::photos] = {1, photoBytes};
    if (videoBytes > 0)
        result.statsByKind[corvale::MediaKind::videos] = {1, videoBytes};
    // Each positive size counts as one file: `scanWith(10)` gives 1 file and 10 bytes,
    // `scanWith(10, 5)` gives 2 files and 15 bytes.
    result.mediaFileCount = (photoBytes > 0) + (videoBytes > 0);
    result.totalBytes = photoBytes + videoBytes;
    return result;
}

} // namespace pellmoor::testing
