#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QPalette>
#include <QTemporaryDir>

#include "Controller/ExportViewModel.hpp"
#include "Views/ContentView.hpp"

namespace viewtests {

/// The core's operations as scripted by a test; every call is counted.
class FakeCore : public pellmoor::CoreOperations {
public:
    corvale::BackupLibrarySnapshot listing;
    std::function<corvale::BackupInfo(const std::filesystem::path&)> inspectWith;
    std::function<corvale::ScanResult(const std::optional<std::string>&, const std::function<bool()>&)>
        scanWith;
    std::int64_t free = 50'000'000'000;
    std::atomic<int> diagnoseCalls{0};
    std::atomic<int> inspectCalls{0};

    corvale::BackupLibrarySnapshot diagnose(const std::filesystem::path&) override;
    std::int64_t folderByteCount(const std::filesystem::path&) override { return 1'234'000'000; }
    corvale::BackupInfo inspect(const std::filesystem::path& backupAt) override;
    corvale::ScanResult scan(const std::filesystem::path&, const std::optional<std::string>& password,
                             const std::function<bool()>& isCancelled) override;
    std::int64_t freeSpace(const std::filesystem::path&) override { return free; }
    corvale::ExportSummary export_(const std::filesystem::path&, const std::filesystem::path& destination,
                                   const corvale::ExportOptions&, const corvale::TranscriptStyle&,
                                   const std::optional<std::string>&,
                                   const std::function<void(const corvale::ExportProgress&)>&,
                                   const std::function<bool()>&) override;
};

class FakePasswords : public pellmoor::PasswordStore {
public:
    void load(const QString&, std::function<void(std::optional<QString>)> done) override;
    void save(const QString&, const QString&, std::function<void(bool)> done) override;
    void delete_(const QString&, std::function<void(bool)> done) override;
};

/// Records the requests and answers each later with `answer`.
class FakePicker : public pellmoor::FolderPicker {
public:
    std::vector<pellmoor::FolderPickerRequest> requests;
    std::optional<std::filesystem::path> answer;
    void chooseFolder(const pellmoor::FolderPickerRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;
};

class FakeWorkspace : public pellmoor::Workspace {
public:
    std::vector<std::filesystem::path> opened, revealed;
    std::vector<QString> links;
    void openFile(const std::filesystem::path& file) override { opened.push_back(file); }
    void revealInFileManager(const std::filesystem::path& folder) override { revealed.push_back(folder); }
    void openLink(const QString& link, std::function<void(bool)> done) override;
};

class FixedClock : public pellmoor::Clock {
public:
    corvale::Date now() override { return corvale::Date{1'766'100'000}; }
    double monotonicSeconds() override { return 100.0; }
};

class TempPaths : public pellmoor::AppPaths {
public:
    explicit TempPaths(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path home() override { return root_ / "home"; }
    std::filesystem::path applicationSupport() override { return root_ / "support"; }
    std::filesystem::path backupRoot() override { return root_ / "Backup"; }

private:
    std::filesystem::path root_;
};

/// One window over fakes, in a temporary folder of its own.
struct Harness {
    Harness();
    ~Harness();
    QTemporaryDir temp;
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::unique_ptr<ContentView> window;

    pellmoor::ExportViewModel& model() { return window->model(); }
    std::filesystem::path root() const { return std::filesystem::path(temp.path().toStdString()); }
    /// Builds the window (not yet shown), so a test can script the fakes first.
    ContentView& make();
    /// Builds and shows the window at its default size, and lets the start-up run.
    ContentView& show();
};

/// Runs the event loop until `condition` holds (at most a few seconds); answers whether it held.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000);
/// Lets queued work run.
void settle();

/// The palettes the screenshots are taken in.
QPalette lightPalette();
QPalette darkPalette();
void usePalette(const QPalette& palette);

/// Saves the widget's rendering as screenshots/<name>@<scale>x.png (with any sheet or alert of the window
/// drawn over it) and returns the file.
QString saveScreenshot(QWidget* widget, const QString& name);

// Sample records.
corvale::BackupInfo plainBackup(const std::filesystem::path& folder,
                                const std::string& name = "Ana’s iPhone");
corvale::BackupInfo encryptedBackup(const std::filesystem::path& folder,
                                    const std::string& name = "Work iPhone");
corvale::ScanResult sampleScan();
corvale::ExportSummary sampleSummary(const std::filesystem::path& destination, bool archive);

/// Every visible text under a widget, in widget order (for tests that look for a text anywhere).
QStringList visibleTexts(QWidget* root);
bool showsText(QWidget* root, const QString& text);

} // namespace viewtests
