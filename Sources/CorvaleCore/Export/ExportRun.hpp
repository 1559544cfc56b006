#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Archive/ArchiveChat.hpp"
#include "Archive/TranscriptWriter.hpp"
#include "Backup/ManifestStore.hpp"
#include "Chats/ChatStorageSnapshot.hpp"
#include "Chats/FileNaming.hpp"
#include "Export/DestinationIndex.hpp"
#include "Export/ExportPlanner.hpp"
#include "Export/Exporter.hpp"
#include "Export/FolderAllocator.hpp"
#include "Export/FolderManifest.hpp"
#include "Model/ExportOptions.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/ExportSummary.hpp"
#include "Support/FileSystem.hpp"
#include "Support/TextMap.hpp"

namespace corvale {

class OpenedBackup;

/// One chat whose transcripts an export writes.
struct TranscriptJob {
    /// The chat's display name: title of its transcripts and name of its archive chat.
    std::string name;
    /// The chat's canonical identifier.
    std::string jid;
    /// Its chat folder, relative to the content root.
    std::string folder;
    /// The chat record with the lowest primary key among those of this canonical identifier.
    std::optional<std::int64_t> chatPK;
    /// Every chat record with messages under this canonical identifier, in ascending primary key (the
    /// first is `chatPK`): a person's chat stored once under a phone identifier and once under a linked
    /// identity is one transcript.
    std::vector<std::int64_t> chatPKs;

    friend bool operator==(const TranscriptJob& a, const TranscriptJob& b) {
        return Text::same(a.name, b.name) && Text::same(a.jid, b.jid) && Text::same(a.folder, b.folder) &&
               a.chatPK == b.chatPK && a.chatPKs == b.chatPKs;
    }
};

/// Seconds on a clock that never goes back; the report throttle of an export reads it.
using ExportClock = std::function<double()>;

/// What an export may be given beyond the arguments of `Exporter::export_` (tests and benchmarks).
struct ExportRunSettings {
    /// Empty: the steady clock.
    ExportClock clock;
    /// Threads that copy media files (1 to 4).
    std::size_t copyWorkers = 4;
    /// Planned copies handed to the copy threads ahead of the one whose result is awaited: enough that
    /// the threads never wait for the run's thread when files are small.
    std::size_t lookAhead = 256;
};

/// Wall-clock seconds spent in each phase of one run, for measurements.
struct ExportPhaseTimes {
    double open = 0;
    double readChats = 0;
    double plan = 0;
    double copy = 0;
    double transcripts = 0;
    double archive = 0;
};

/// One export of a backup into a destination (what `Exporter::export_` does), with its working state.
/// Built for one call of `run`; whatever way the run ends, its temporary folders are removed and the
/// opened backup is cleaned up when the object goes.
class ExportRun {
public:
    ExportRun(const Exporter& exporter, std::filesystem::path backupAt, std::filesystem::path destination,
              ExportOptions options, std::optional<std::string> password, ProgressCallback progress,
              CancellationCheck isCancelled, ExportRunSettings settings = {});
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    /// Runs the whole export once and returns its summary. Throws CorvaleError::cancelled at a poll that
    /// answers true, CorvaleError::destinationNotWritable, CorvaleError::ioFailure where what it writes
    /// would be, hold or lie in the backup and while another export holds the content root, and the errors
    /// of opening the backup, of its Manifest.db and chat database, of preparing the destination and of
    /// the folder manifest's saves that end a run (the file system's unchanged: Exporter::export_ words
    /// them); single files, transcripts and the archive step only count as failed.
    ExportSummary run();

    const ExportPhaseTimes& phaseTimes() const { return times_; }

private:
    // Steps up to the plan.
    void poll() const;
    void open();
    void readChats();
    void readContacts();
    void prepareDestination();
    void buildRequests();
    void addTranscriptOwners();
    void allocateFolders();
    void planCopies();
    void buildTranscriptJobs();
    std::string folderName(const std::string& jid) const;
    std::filesystem::path makeTemporaryFolder();

    // The copies and the rest.
    void copyMedia();
    void removeEmptiedLeftovers();
    void writeTranscripts();
    void writeArchive();
    ExportSummary summary();

    class CopyStep;
    struct JobMessages;
    /// What the copy of a media file writes, and the size it is told to cut a decryption to (none: strip
    /// the padding).
    struct CopySize {
        std::int64_t written = 0;
        std::optional<std::int64_t> recorded;
    };
    CopySize sizeOnceCopied(const ManifestFile& file) const;
    std::vector<const MessageRecord*> messagesOf(const TranscriptJob& job) const;
    std::optional<ChatRecord> chatRecord(const TranscriptJob& job) const;
    std::unique_ptr<JobMessages> jobMessages(const TranscriptJob& job) const;
    std::unordered_set<std::string> presentFiles(const TranscriptJob& job) const;

    void report(ExportProgress::Phase phase, std::string fileName, bool force);
    void reportDirectly(ExportProgress::Phase phase, std::string fileName, std::int64_t completed,
                        std::int64_t total) const;
    std::int64_t shownTotal() const { return total_ > 0 ? total_ : 1; }
    double now() const;

    // Inputs.
    std::string timeZone_;
    std::string locale_;
    TranscriptStyle style_;
    std::filesystem::path backupAt_;
    std::filesystem::path destination_;
    ExportOptions options_;
    std::optional<std::string> password_;
    ProgressCallback progress_;
    CancellationCheck isCancelled_;
    ExportRunSettings settings_;

    // What the run built, in the order it builds it.
    std::unique_ptr<OpenedBackup> opened_;
    std::vector<FileSystem::TemporaryFolder> temporaryFolders_;
    ManifestStore manifest_;
    ChatStorageSnapshot snapshot_;
    std::filesystem::path contentRoot_;
    FileNaming::NameForm nameForm_ = FileNaming::NameForm::asGiven;
    FileSystem::Descriptor contentRootLock_;
    std::vector<ExportPlanner::Request> requests_;
    std::vector<std::string> ownerJIDs_;
    std::unordered_set<std::string> ownerSet_;
    FolderAllocator::ExportFileNames exportFileNames_;
    ExportPlanner::PathJIDsByOwner pathJIDsByOwner_;
    DestinationIndex index_;
    FolderManifest::Folders persisted_;
    FolderManifest::Folders folderMap_;
    std::vector<ExportPlanner::PlannedCopy> plan_;
    std::size_t copyCount_ = 0;
    TextMap<std::string> exportedPaths_;
    std::unordered_map<std::string, std::vector<std::string>> plannedPathsByFolderKey_;
    std::vector<TranscriptJob> jobs_;
    std::vector<std::string> leftoversMovedFrom_;

    // Counters.
    std::int64_t total_ = 0;
    std::int64_t completed_ = 0;
    double lastReport_;
    std::int64_t copied_ = 0;
    std::int64_t skipped_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t bytes_ = 0;
    std::int64_t transcripts_ = 0;
    std::int64_t unresolvedLinks_ = 0;
    std::vector<ArchiveChat> archiveChats_;
    // Each job's messages as its transcripts and its archive chat both read them: built once, in the
    // transcript step, and parallel to `archiveChats_`.
    std::vector<std::unique_ptr<JobMessages>> jobMessages_;
    std::optional<std::filesystem::path> archiveIndex_;
    ExportPhaseTimes times_;
};

} // namespace corvale
