#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Backup/BackupUnlockReport.hpp"
#include "Model/BackupInfo.hpp"
#include "Model/DedupeSummary.hpp"
#include "Model/ExportOptions.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/ExportSummary.hpp"
#include "Model/ManifestFile.hpp"
#include "Model/ScanResult.hpp"
#include "Model/TranscriptStyle.hpp"

namespace corvale {

class OpenedBackup;
struct ManifestStore;
struct ChatStorageSnapshot;

/// The door to the core's long operations. A plain value: it keeps no state between calls, and every
/// operation runs synchronously on the caller's thread.
struct Exporter {
    /// IANA time zone of file-name stamps and transcript times (export only).
    std::string timeZone;
    /// ICU locale identifier of those stamps and of transcript dates (export only).
    std::string locale;
    /// Labels and language of transcripts and of the Chat Archive (export only).
    TranscriptStyle transcriptStyle;

    /// Without a style, the style matching the locale.
    Exporter(std::string timeZone, std::string locale, std::optional<TranscriptStyle> transcriptStyle = {});

    /// The system's current time zone (IANA identifier) and locale (ICU identifier).
    static std::string defaultTimeZone();
    static std::string defaultLocale();

    /// The backup folder's identity; the errors of backup inspection pass through, and a file that cannot be
    /// read comes out as a CorvaleError naming it (see ExportFailures::describe).
    BackupInfo inspect(const std::filesystem::path& backupAt) const;

    /// Counts a backup's WhatsApp media by kind and lists its chats with names and counts, without reading
    /// any media content. Throws CorvaleError::cancelled when `isCancelled` answers true before opening or
    /// during the unlock, and the errors of opening the backup and of its Manifest.db; a chat database that
    /// cannot be copied or read only leaves the chats without message counts. Leaves no temporary folder,
    /// and first removes those that killed runs left. File-system failures come out as the CorvaleError of
    /// ExportFailures::describe.
    ScanResult scan(const std::filesystem::path& backupAt, const std::optional<std::string>& password,
                    const UnlockReportCallback& unlockReport = {},
                    const CancellationCheck& isCancelled = {}) const;

    /// One whole export of the backup into `destination` (the export root, created when missing; a content
    /// root chosen by itself stands for its parent's export): the selected kinds of media copied or
    /// decrypted into one folder per chat, and with transcripts on the transcripts, profile pictures and
    /// Chat Archive. `progress` and `isCancelled` are called on the caller's thread. Throws
    /// CorvaleError::cancelled at a poll that answers true, CorvaleError::destinationNotWritable,
    /// CorvaleError::ioFailure for a destination whose content lies in the backup or holds it and for one
    /// that another export is writing into, and the errors of opening the backup, its Manifest.db and chat
    /// database, of preparing the destination and of saving the folder manifest, file-system failures as
    /// the CorvaleError of ExportFailures::describe; failures of single files, transcripts or the archive
    /// are counted in the summary. Leaves no temporary folder, whatever way it ends.
    ExportSummary export_(const std::filesystem::path& backupAt, const std::filesystem::path& destination,
                          const ExportOptions& options, const std::optional<std::string>& password,
                          const ProgressCallback& progress = {},
                          const CancellationCheck& isCancelled = {}) const;

    /// Bytes available on the volume that holds (or will hold) the folder; see DiskSpace::availableBytes.
    std::int64_t freeSpace(const std::filesystem::path& at) const;

    /// The duplicate-folder maintenance pass over an earlier export; see ExportDeduper::run.
    DedupeSummary dedupe(const std::filesystem::path& destination, bool apply) const;

private:
    friend class ExportRun;

    ScanResult scanBackup(const std::filesystem::path& backupAt, const std::optional<std::string>& password,
                          const UnlockReportCallback& unlockReport,
                          const CancellationCheck& isCancelled) const;

    /// Copies the chat database and its listed side files into `folder` (a new private folder that the
    /// caller made and removes) and reads the copy; the copy's and the reader's errors pass through.
    static ChatStorageSnapshot loadChatStorage(const std::filesystem::path& folder,
                                               const std::filesystem::path& backup,
                                               const ManifestStore& manifest, const ManifestFile& chatFile,
                                               const OpenedBackup* opened);
    /// `sizes` holds the source size of each file of the manifest's media, in list order.
    std::vector<ScanChat> scanChats(const ChatStorageSnapshot& snapshot, const ManifestStore& manifest,
                                    const std::vector<std::int64_t>& sizes) const;
};

} // namespace corvale
