#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backup/SecretBytes.hpp"
#include "Support/Date.hpp"

namespace corvale {

/// One file for the copy step to write at `dest`.
struct MediaCopyJob {
    std::filesystem::path source;              // inside the backup (or a leftover folder: a move)
    std::filesystem::path dest;                // final name; its folder exists
    std::optional<SecretBytes> fileKey;        // unwrapped file key: decrypt (AES-CBC, zero IV)
    std::optional<std::int64_t> plaintextSize; // the manifest's recorded size; absent: strip and
                                               // check PKCS#7 padding (wrong padding = failure)
    std::optional<Date> modificationDate;      // set on the final file
    bool move = false;                         // rename source to dest (same file system); no copy
};

enum class MediaCopyOutcome { copied, sourceMissing, failed, dateNotSet, cancelled };

struct MediaCopyResult {
    MediaCopyOutcome outcome = MediaCopyOutcome::failed;
    std::int64_t bytesWritten = 0; // size of the final file when it was written
    std::string error;             // plain message for failed / dateNotSet; never a key
};

/// How `MediaCopier::copy` goes about its work; the defaults are what the export uses.
struct MediaCopyTuning {
    /// The most bytes copied or decrypted between two reads of `stop` (rounded up to whole AES blocks).
    std::size_t blockSize = std::size_t{1} << 20;
    /// Whether the file may be written unnamed (O_TMPFILE); false always takes a short temporary name.
    bool allowUnnamed = true;
    /// Called after each block with the bytes written so far; may be empty.
    std::function<void(std::int64_t)> afterBlock;
};

namespace MediaCopier {

/// Writes one file: the content appears at `dest` only once complete (O_TMPFILE + linkat in dest's
/// folder, else a short ".corvale-tmp-..." name, mode 0600, renamed into place); any existing `dest`
/// is replaced only then. `stop` is read between blocks: when it turns true the partial file is
/// removed and the outcome is `cancelled`. Never throws.
///
/// The final file gets mode 0644 less the umask and, when the job has one, its modification date. The date
/// is set before the file gets its name; when that fails the complete file is put in place all the same
/// and the outcome is `dateNotSet` (with the reason in `error`). A source that is not there gives
/// `sourceMissing` and touches nothing. An encrypted source is cut to `plaintextSize` when that lies
/// between 0 and its decrypted length, else its PKCS#7 padding is checked and removed (invalid padding:
/// `failed`, nothing written).
///
/// A move renames `source` over `dest` and then sets the date (a failure there: `dateNotSet`, the file
/// moved); across file systems it copies (plain, whatever `fileKey` says, since a leftover file is already
/// exported) and then removes `source`. A cancelled move leaves `source` where it was.
MediaCopyResult copy(const MediaCopyJob& job, const std::atomic<bool>& stop);

/// As above, with the block size, file kind and block observer of `tuning`.
MediaCopyResult copy(const MediaCopyJob& job, const std::atomic<bool>& stop, const MediaCopyTuning& tuning);

} // namespace MediaCopier

/// Runs jobs on up to `workers` threads (1..4) and hands results back strictly in submission order.
/// Meant for one caller thread; every member may be called while the workers run.
class MediaCopyPool {
public:
    /// `workers` is clamped to 1..4. Throws std::system_error when not even one thread can be started.
    explicit MediaCopyPool(std::size_t workers);
    ~MediaCopyPool(); // cancels, waits, removes what was in flight
    MediaCopyPool(const MediaCopyPool&) = delete;
    MediaCopyPool& operator=(const MediaCopyPool&) = delete;

    void submit(MediaCopyJob job); // never blocks for long
    std::size_t pending() const;   // submitted and not yet taken by next()
    /// The result of the oldest job not yet returned, waiting at most `timeout`; absent on timeout (at once
    /// when nothing is pending).
    std::optional<MediaCopyResult> next(std::chrono::milliseconds timeout);
    /// Stops handing out work; jobs in flight end `cancelled` and leave nothing behind; jobs not started
    /// are dropped. Waits until every worker is idle. The results of jobs that ended before (or in flight)
    /// stay for next(); jobs submitted afterwards run as usual.
    void cancel();

private:
    struct Slot {
        MediaCopyJob job;
        std::optional<MediaCopyResult> result;
    };

    void work();

    mutable std::mutex mutex_;
    std::condition_variable workAvailable_; // a job to start, or shutting down
    std::condition_variable resultReady_;   // the oldest slot may have its result
    std::condition_variable idle_;          // a worker finished a job
    std::deque<Slot> slots_;                // from the oldest not yet returned, in submission order
    std::uint64_t firstSequence_ = 0;       // the sequence number of slots_.front()
    std::size_t started_ = 0;               // slots_[0, started_) have been handed to a worker
    std::size_t busy_ = 0;                  // workers running a job
    bool shuttingDown_ = false;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace corvale
