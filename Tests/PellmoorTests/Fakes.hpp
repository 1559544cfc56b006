#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSemaphore>
#include <QString>

#include "Controller/ExportViewModel.hpp"
#include "TempDir.hpp"

namespace pellmoor::testing {

/// Processes events until the condition holds (bounded); true when it did.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000);

/// Holds a worker inside a fake operation until the test lets it go, so that the states in between can be
/// seen. `entered` counts the workers that arrived.
class Gate {
public:
    /// Called on the worker: announces the arrival and waits for `open()`.
    void pass() {
        entered.release();
        released.acquire();
    }
    /// Processes events until `count` workers have arrived (bounded); results of earlier steps reach the view
    /// model meanwhile.
    bool waitEntered(int count = 1);
    void open(int count = 1) { released.release(count); }

private:
    QSemaphore entered;
    QSemaphore released;
};

/// The core's long operations, each answered by a replaceable handler; calls are counted.
class FakeCore final : public CoreOperations {
public:
    std::function<corvale::BackupLibrarySnapshot(const std::filesystem::path&)> onDiagnose = [](const auto&) {
        return corvale::BackupLibrarySnapshot{};
    };
    std::function<std::int64_t(const std::filesystem::path&)> onFolderByteCount = [](const auto&) {
        return std::int64_t{0};
    };
    std::function<corvale::BackupInfo(const std::filesystem::path&)> onInspect;
    std::function<corvale::ScanResult(const std::filesystem::path&, const std::optional<std::string>&,
                                      const std::function<bool()>&)>
        onScan = [](const auto&, const auto&, const auto&) { return corvale::ScanResult{}; };
    std::function<std::int64_t(const std::filesystem::path&)> onFreeSpace = [](const auto&) {
        return std::int64_t{1} << 40;
    };
    std::function<corvale::ExportSummary(
        const std::filesystem::path&, const std::filesystem::path&, const corvale::ExportOptions&,
        const corvale::TranscriptStyle&, const std::optional<std::string>&,
        const std::function<void(const corvale::ExportProgress&)>&, const std::function<bool()>&)>
        onExport;

    corvale::BackupLibrarySnapshot diagnose(const std::filesystem::path& root) override {
        count(diagnoseCalls);
        return onDiagnose(root);
    }
    std::int64_t folderByteCount(const std::filesystem::path& at) override { return onFolderByteCount(at); }
    corvale::BackupInfo inspect(const std::filesystem::path& backupAt) override {
        count(inspectCalls);
        return onInspect(backupAt);
    }
    corvale::ScanResult scan(const std::filesystem::path& backupAt,
                             const std::optional<std::string>& password,
                             const std::function<bool()>& isCancelled) override {
        count(scanCalls);
        {
            std::lock_guard guard(lock);
            scanPasswords.push_back(password);
        }
        return onScan(backupAt, password, isCancelled);
    }
    std::int64_t freeSpace(const std::filesystem::path& at) override {
        count(freeSpaceCalls);
        return onFreeSpace(at);
    }
    corvale::ExportSummary export_(const std::filesystem::path& backupAt,
                                   const std::filesystem::path& destination,
                                   const corvale::ExportOptions& options,
                                   const corvale::TranscriptStyle& style,
                                   const std::optional<std::string>& password,
                                   const std::function<void(const corvale::ExportProgress&)>& progress,
                                   const std::function<bool()>& isCancelled) override {
        count(exportCalls);
        return onExport(backupAt, destination, options, style, password, progress, isCancelled);
    }

    int calls(const int& counter) const {
        std::lock_guard guard(lock);
        return counter;
    }
    std::vector<std::optional<std::string>> passwordsScanned() const {
        std::lock_guard guard(lock);
        return scanPasswords;
    }

    int diagnoseCalls = 0, inspectCalls = 0, scanCalls = 0, freeSpaceCalls = 0, exportCalls = 0;

private:
    void count(int& counter) {
        std::lock_guard guard(lock);
        ++counter;
    }
    mutable std::mutex lock;
    std::vector<std::optional<std::string>> scanPasswords;
};

/// A secret store in memory that answers later on the GUI thread, as the real one does.
class FakePasswordStore final : public PasswordStore {
public:
    struct Call {
        std::string operation; // "load", "save", "delete"
        QString account;
        QString password;
    };

    std::map<QString, QByteArray> items;
    bool acceptsWrites = true;
    std::vector<Call> log;

    void load(const QString& account, std::function<void(std::optional<QString>)> done) override;
    void save(const QString& password, const QString& account, std::function<void(bool)> done) override;
    void delete_(const QString& account, std::function<void(bool)> done) override;
};

/// Answers each picker request with the next queued folder (nothing when the queue is empty: cancelled).
class FakeFolderPicker final : public FolderPicker {
public:
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<FolderPickerRequest> requests;

    void chooseFolder(const FolderPickerRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;
};

class FakeWorkspace final : public Workspace {
public:
    std::vector<std::filesystem::path> openedFiles;
    std::vector<std::filesystem::path> revealedFolders;
    std::vector<QString> links;
    /// Which links open; any other fails.
    std::vector<QString> openingLinks;
    /// Whether a program takes the files and folders (false: a desktop with none for them).
    bool opensFiles = true;

    void openFile(const std::filesystem::path& file, std::function<void(bool)> done) override;
    void revealInFileManager(const std::filesystem::path& folder, std::function<void(bool)> done) override;
    void openLink(const QString& link, std::function<void(bool)> done) override;
};

/// Bookmarks as the path's bytes behind a "bm:" prefix; the access calls are recorded.
class FakeBookmarks final : public BookmarkService {
public:
    bool makesBookmarks = true;
    bool grantsAccess = true;
    std::map<std::vector<std::uint8_t>, std::filesystem::path> resolvable;
    std::vector<std::filesystem::path> started, stopped;

    static std::vector<std::uint8_t> bookmarkOf(const std::filesystem::path& folder) {
        const std::string text = "bm:" + folder.string();
        return {text.begin(), text.end()};
    }
    bool startAccess(const std::filesystem::path& folder) override {
        started.push_back(folder);
        return grantsAccess;
    }
    void stopAccess(const std::filesystem::path& folder) override { stopped.push_back(folder); }
    std::optional<std::vector<std::uint8_t>> makeBookmark(const std::filesystem::path& folder) override {
        if (!makesBookmarks)
            return std::nullopt;
        resolvable[bookmarkOf(folder)] = folder;
        return bookmarkOf(folder);
    }
    std::optional<std::filesystem::path> resolveBookmark(const std::vector<std::uint8_t>& bookmark) override {
        if (auto it = resolvable.find(bookmark); it != resolvable.end())
            return it->second;
        return std::nullopt;
    }
};

class FakeClock final : public Clock {
public:
    corvale::Date wall{1'700'000'000};
    double monotonic = 500;
    corvale::Date now() override { return wall; }
    double monotonicSeconds() override { return monotonic; }
};

class FakePaths final : public AppPaths {
public:
    std::filesystem::path homeFolder, supportFolder, root;
    std::filesystem::path home() override { return homeFolder; }
    std::filesystem::path applicationSupport() override { return supportFolder; }
    std::filesystem::path backupRoot() override { return root; }
};

/// A view model over fakes, in a private home folder with a Desktop.
struct Harness {
    corvale::testing::TempDir dir{"pellmoor-test-"};
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    std::shared_ptr<FakePasswordStore> passwords = std::make_shared<FakePasswordStore>();
    std::shared_ptr<FakeFolderPicker> pickers = std::make_shared<FakeFolderPicker>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePaths> paths = std::make_shared<FakePaths>();
    std::unique_ptr<ExportViewModel> model;

    Harness();
    /// A new view model (after the test has arranged the preferences file, say).
    ExportViewModel& make();
    ExportViewModel::Services services();

    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path desktop() const { return home() / "Desktop"; }
    std::filesystem::path preferencesFile() const;
    /// A folder under the test folder, created.
    std::filesystem::path folder(const std::string& name) const;
    /// Inspection gives a backup of the folder with these traits.
    void knowBackup(const std::filesystem::path& folder, bool encrypted,
                    std::optional<std::string> uniqueIdentifier = std::nullopt);
    std::map<std::filesystem::path, corvale::BackupInfo> infos;
    std::mutex infosLock;

    /// Runs an asynchronous action and processes events until its `done` ran.
    bool run(const std::function<void(ExportViewModel::Done)>& action);
    /// Adopts a backup and waits for its inspection.
    void adopt(const std::filesystem::path& folder);
    /// Adopts a backup, scans it and waits for the options step with the destination settled.
    void scanTo(const std::filesystem::path& folder, corvale::ScanResult result);
};

/// A scan result with the given bytes of photos and videos.
corvale::ScanResult scanWith(std::int64_t photoBytes, std::int64_t videoBytes = 0);

} // namespace pellmoor::testing
