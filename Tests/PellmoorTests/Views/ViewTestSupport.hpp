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
#include "Fakes.hpp"
#include "Views/ContentView.hpp"

namespace viewtests {

/// One window over the controller tests' fakes (Tests/PellmoorTests/Fakes.hpp), in their private folder.
struct Harness {
    Harness();
    ~Harness();
    pellmoor::testing::Harness fakes;
    std::unique_ptr<ContentView> window;

    pellmoor::ExportViewModel& model() { return window->model(); }
    pellmoor::testing::FakeCore& core() { return *fakes.core; }
    std::filesystem::path root() const { return fakes.dir.path(); }
    /// Builds the window (not yet shown), so a test can script the fakes first.
    ContentView& make();
    /// Builds (when needed) and shows the window at its default size, and lets the start-up run.
    ContentView& show();
    /// Runs an asynchronous action of the view model and waits until its `done` ran.
    bool run(const std::function<void(pellmoor::ExportViewModel::Done)>& action);
    /// Adopts a known backup folder and waits for its inspection.
    void adopt(const std::filesystem::path& folder);
    /// Adopts a plain backup, scans it to `result` and waits for the options step.
    void scanTo(const std::filesystem::path& folder, const corvale::ScanResult& result);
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
