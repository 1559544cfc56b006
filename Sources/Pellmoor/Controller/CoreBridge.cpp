#include "Controller/CoreBridge.hpp"

#include "Backup/BackupLibrary.hpp"
#include "Export/DiskSpace.hpp"
#include "Export/ExportDestination.hpp"
#include "Export/ExportTiming.hpp"
#include "Export/Exporter.hpp"
#include "Support/Text.hpp"

// Every call of the core library that the application makes goes through this file.

namespace pellmoor::CoreBridge {

namespace {

/// A fresh exporter of the current time zone and locale for every call, as the core expects.
corvale::Exporter defaultExporter(std::optional<corvale::TranscriptStyle> style = {}) {
    // Zone and locale are read at each call, so a change of the system settings takes effect with
    // the next operation and not only after a restart.
    return corvale::Exporter(corvale::Exporter::defaultTimeZone(), corvale::Exporter::defaultLocale(),
                             std::move(style));
}

// Has no data members, so calls from several threads at once share no state of this object; each
// one that needs an exporter builds its own.
class CorvaleCoreOperations final : public CoreOperations {
public:
    corvale::BackupLibrarySnapshot diagnose(const std::filesystem::path& root) override {
        return corvale::BackupLibrary::diagnose(root);
    }
    std::int64_t folderByteCount(const std::filesystem::path& at) override {
        return corvale::BackupLibrary::folderByteCount(at);
    }
    corvale::BackupInfo inspect(const std::filesystem::path& backupAt) override {
        return defaultExporter().inspect(backupAt);
    }
    corvale::ScanResult scan(const std::filesystem::path& backupAt,
                             const std::optional<std::string>& password,
                             const std::function<bool()>& isCancelled) override {
        // The core polls `isCancelled` while this call runs, so the callback must stay valid until
        // the call returns and be callable from the worker thread.
        return defaultExporter().scan(backupAt, password, {}, isCancelled);
    }
    std::int64_t freeSpace(const std::filesystem::path& at) override {
        return defaultExporter().freeSpace(at);
    }
    corvale::ExportSummary export_(const std::filesystem::path& backupAt,
                                   const std::filesystem::path& destination,
                                   const corvale::ExportOptions& options,
                                   const corvale::TranscriptStyle& style,
                                   const std::optional<std::string>& password,
                                   const std::function<void(const corvale::ExportProgress&)>& progress,
                                   const std::function<bool()>& isCancelled) override {
        // The transcript style enters through the exporter's constructor, not through the call;
        // the other operations leave it unset.
        return defaultExporter(style).export_(backupAt, destination, options, password, progress,
                                              isCancelled);
    }
};

} // namespace

std::shared_ptr<CoreOperations> realOperations() { return std::make_shared<CorvaleCoreOperations>(); }

std::filesystem::path preferencesFile(const std::filesystem::path& in) {
    return corvale::ExportPreferences::fileURL(in);
}

RememberedLocations loadPreferences(const std::filesystem::path& from) {
    return corvale::ExportPreferences::load(from);
}

void savePreferences(const RememberedLocations& preferences, const std::filesystem::path& to) {
    // The file holds UTF-8 text only; a location whose path is not is remembered for this session alone, and
    // the other one is still written.
    RememberedLocations written = preferences;
    for (auto* path : {&written.lastBackupPath, &written.lastDestinationPath})
        if (*path && !corvale::Text::isValidUTF8(**path))
            path->reset();
    written.save(to);
}

std::optional<std::filesystem::path> resolvedDefaultDestination(const std::optional<std::string>& lastPath,
                                                                const std::filesystem::path& home) {
    return corvale::ExportDestination::resolvedDefault(lastPath, home);
}

bool hasEnoughSpace(std::int64_t needed, std::int64_t available, double margin) {
    return corvale::DiskSpace::hasEnoughSpace(needed, available, margin);
}

std::optional<double> remaining(double elapsed, std::int64_t completed, std::int64_t total) {
    return corvale::ExportTiming::remaining(elapsed, completed, total);
}

std::string formatRemaining(double seconds) { return corvale::ExportTiming::formatRemaining(seconds); }

} // namespace pellmoor::CoreBridge
