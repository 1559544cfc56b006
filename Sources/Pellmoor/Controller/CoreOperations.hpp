#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Backup/BackupLibrarySnapshot.hpp"
#include "Model/BackupInfo.hpp"
#include "Model/ExportOptions.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/ExportSummary.hpp"
#include "Model/ScanResult.hpp"
#include "Model/TranscriptStyle.hpp"

namespace pellmoor {

/// The core library's long operations as the view model uses them. Every operation is synchronous, runs on
/// the worker thread that calls it (never on the GUI thread) and throws what the core throws; an
/// implementation must allow calls from several threads at once.
class CoreOperations {
public:
    virtual ~CoreOperations() = default;

    /// The listing of the backup root (never throws).
    virtual corvale::BackupLibrarySnapshot diagnose(const std::filesystem::path& root) = 0;
    /// The size of a backup folder; 0 when it cannot be enumerated (never throws).
    virtual std::int64_t folderByteCount(const std::filesystem::path& at) = 0;
    /// The identity of a backup folder.
    virtual corvale::BackupInfo inspect(const std::filesystem::path& backupAt) = 0;
    /// Scans (and for an encrypted backup unlocks) a backup; throws CorvaleError::cancelled once
    /// `isCancelled` answers true at one of the core's polls.
    virtual corvale::ScanResult scan(const std::filesystem::path& backupAt,
                                     const std::optional<std::string>& password,
                                     const std::function<bool()>& isCancelled) = 0;
    /// Free bytes of the volume that holds the folder.
    virtual std::int64_t freeSpace(const std::filesystem::path& at) = 0;
    /// One whole export with the given transcript labels; `progress` is called on the calling thread.
    virtual corvale::ExportSummary
    export_(const std::filesystem::path& backupAt, const std::filesystem::path& destination,
            const corvale::ExportOptions& options, const corvale::TranscriptStyle& style,
            const std::optional<std::string>& password,
            const std::function<void(const corvale::ExportProgress&)>& progress,
            const std::function<bool()>& isCancelled) = 0;
};

} // namespace pellmoor
