#include "Export/MediaCopier.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "Backup/BackupCrypto.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "Support/FileSystem.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t aesBlock = 16;
constexpr std::size_t maximumWorkers = 4;

bool stopped(const std::atomic<bool>& stop) { return stop.load(std::memory_order_relaxed); }

MediaCopyResult outcome(MediaCopyOutcome kind, std::int64_t bytes = 0, std::string error = {}) {
    return MediaCopyResult{kind, bytes, std::move(error)};
}

std::system_error changedWhileRead(const fs::path& source) {
    return std::system_error(EIO, std::generic_category(), "read " + source.string() + " (it changed size)");
}

std::string dateNotSetMessage(const fs::path& dest, const std::system_error& error) {
    return "Could not set the modification date of " + dest.string() + ": " + error.code().message();
}

// What is copied so far, for the observer and the result.
struct Progress {
    const std::atomic<bool>& stop;
    const MediaCopyTuning& tuning;
    std::int64_t written = 0;

    // Counts a written block; false when the copy is to stop.
    bool advance(std::size_t bytes) {
        written += static_cast<std::int64_t>(bytes);
        if (tuning.afterBlock)
            tuning.afterBlock(written);
        return !stopped(stop);
    }
};

// The source's bytes as they are. Its size when opened bounds the copy, which saves the call that would only
// find the end; a backup's files do not change while they are exported.
bool writePlain(const FileSystem::ReadableFile& source, const fs::path& sourcePath, int out,
                Progress& progress) {
    const std::size_t block = std::max<std::size_t>(progress.tuning.blockSize, 1);
    std::int64_t left = source.size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, block));
        const std::size_t got = FileSystem::copyBytes(source.descriptor.get(), out, want);
        if (got == 0)
            throw changedWhileRead(sourcePath);
        left -= static_cast<std::int64_t>(got);
        if (!progress.advance(got))
            return false;
    }
    return true;
}

// One buffer per worker thread, kept from file to file: most media files are small, and a fresh large
// allocation for each would cost more than decrypting it.
std::vector<std::uint8_t>& decryptBuffer(std::size_t size) {
    thread_local std::vector<std::uint8_t> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

// The decrypted payload: whole blocks only (a trailing partial block is ignored, as everywhere else), cut to
// the recorded size when that fits, else without its padding, which must be valid.
bool writeDecrypted(const FileSystem::ReadableFile& source, const fs::path& sourcePath, int out,
                    const SecretBytes& key, std::optional<std::int64_t> plaintextSize, Progress& progress) {
    const std::uint64_t decryptable = static_cast<std::uint64_t>(source.size) / aesBlock * aesBlock;
    std::optional<std::uint64_t> budget;
    if (plaintextSize && *plaintextSize >= 0 && static_cast<std::uint64_t>(*plaintextSize) <= decryptable)
        budget = static_cast<std::uint64_t>(*plaintextSize);
    if (decryptable == 0) {
        if (!budget)
            throw FailureMessages::ioFailure(FailureMessages::Id::fileDecryptFailed);
        return true;
    }
    const std::size_t block =
        std::max<std::size_t>((progress.tuning.blockSize + aesBlock - 1) / aesBlock, 1) * aesBlock;
    std::vector<std::uint8_t>& buffer =
        decryptBuffer(static_cast<std::size_t>(std::min<std::uint64_t>(block, decryptable)));
    std::array<std::uint8_t, aesBlock> chain = BackupCrypto::zeroIV;
    std::uint64_t consumed = 0;
    while (consumed < decryptable) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block, decryptable - consumed));
        if (FileSystem::readBytes(source.descriptor.get(), buffer.data(), want) != want)
            throw changedWhileRead(sourcePath);
        consumed += want;
        const std::span<std::uint8_t> plain(buffer.data(), want);
        BackupCrypto::cbcDecryptInPlace(key, chain, plain);
        std::size_t keep = want;
        if (budget) {
            keep = static_cast<std::size_t>(std::min<std::uint64_t>(keep, *budget));
            *budget -= keep;
        } else if (consumed == decryptable) {
            const std::optional<std::size_t> padding = BackupCrypto::pkcs7PaddingLength(plain);
            if (!padding)
                throw FailureMessages::ioFailure(FailureMessages::Id::fileDecryptFailed);
            keep -= *padding;
        }
        FileSystem::writeBytes(out, buffer.data(), keep);
        if (!progress.advance(keep))
            return false;
        if (budget && *budget == 0)
            break;
    }
    return true;
}

// Writes the file where no name shows it and names it `dest` only once it is complete. `decrypt` says
// whether the job's key applies (a move across file systems copies the exported file as it is).
MediaCopyResult writeCopy(const MediaCopyJob& job, bool decrypt, const std::atomic<bool>& stop,
                          const MediaCopyTuning& tuning) {
    std::optional<FileSystem::ReadableFile> source = FileSystem::openForReading(job.source);
    if (!source)
        return outcome(MediaCopyOutcome::sourceMissing);
    const fs::path folder = job.dest.has_parent_path() ? job.dest.parent_path() : fs::path(".");
    FileSystem::PendingFile file = FileSystem::PendingFile::create(folder, tuning.allowUnnamed);
    Progress progress{stop, tuning};
    const bool complete = decrypt && job.fileKey
                              ? writeDecrypted(*source, job.source, file.descriptor(), *job.fileKey,
                                               job.plaintextSize, progress)
                              : writePlain(*source, job.source, file.descriptor(), progress);
    source->descriptor.reset();
    if (!complete || stopped(stop))
        return outcome(MediaCopyOutcome::cancelled);
    FileSystem::applyPermissions(file.descriptor(), static_cast<fs::perms>(0644));
    // Set while the file has no name yet, so that no one sees it with today's date; after the last write,
    // which would move it again.
    std::string dateError;
    if (job.modificationDate) {
        try {
            FileSystem::setModificationDate(file.descriptor(), *job.modificationDate);
        } catch (const std::system_error& error) {
            dateError = dateNotSetMessage(job.dest, error);
        }
    }
    file.publish(job.dest);
    if (!dateError.empty())
        return outcome(MediaCopyOutcome::dateNotSet, progress.written, std::move(dateError));
    return outcome(MediaCopyOutcome::copied, progress.written);
}

MediaCopyResult move(const MediaCopyJob& job, const std::atomic<bool>& stop, const MediaCopyTuning& tuning) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(job.source, ec);
    if (status.type() == fs::file_type::not_found)
        return outcome(MediaCopyOutcome::sourceMissing);
    if (ec)
        return outcome(MediaCopyOutcome::failed, 0, "move " + job.source.string() + ": " + ec.message());
    if (!fs::is_regular_file(status))
        return outcome(MediaCopyOutcome::failed, 0, "move " + job.source.string() + ": not a regular file");
    const std::uintmax_t size = fs::file_size(job.source, ec);
    try {
        FileSystem::renameFile(job.source, job.dest);
    } catch (const std::system_error& error) {
        if (error.code().value() == ENOENT && !fs::exists(fs::symlink_status(job.source, ec)))
            return outcome(MediaCopyOutcome::sourceMissing);
        if (error.code().value() != EXDEV)
            throw;
        MediaCopyResult copied = writeCopy(job, false, stop, tuning);
        if (copied.outcome == MediaCopyOutcome::copied || copied.outcome == MediaCopyOutcome::dateNotSet)
            fs::remove(job.source, ec); // a copy left behind in a leftover folder is only a duplicate
        return copied;
    }
    const std::int64_t bytes = ec ? 0 : static_cast<std::int64_t>(size);
    if (job.modificationDate) {
        try {
            FileSystem::setModificationDate(job.dest, *job.modificationDate);
        } catch (const std::system_error& error) {
            return outcome(MediaCopyOutcome::dateNotSet, bytes, dateNotSetMessage(job.dest, error));
        }
    }
    return outcome(MediaCopyOutcome::copied, bytes);
}

} // namespace

namespace MediaCopier {

MediaCopyResult copy(const MediaCopyJob& job, const std::atomic<bool>& stop) {
    static const MediaCopyTuning defaults;
    return copy(job, stop, defaults);
}

MediaCopyResult copy(const MediaCopyJob& job, const std::atomic<bool>& stop, const MediaCopyTuning& tuning) {
    if (stopped(stop))
        return outcome(MediaCopyOutcome::cancelled);
    try {
        return job.move ? move(job, stop, tuning) : writeCopy(job, true, stop, tuning);
    } catch (const CorvaleError& error) {
        return outcome(MediaCopyOutcome::failed, 0, error.errorDescription());
    } catch (const std::exception& error) {
        return outcome(MediaCopyOutcome::failed, 0, error.what());
    } catch (...) {
        return outcome(MediaCopyOutcome::failed, 0, "The file could not be copied.");
    }
}

} // namespace MediaCopier

MediaCopyPool::MediaCopyPool(std::size_t workers) {
    const std::size_t count = std::clamp<std::size_t>(workers, 1, maximumWorkers);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (!threads_.empty())
                break; // fewer workers still do the work
            throw;
        }
    }
}

MediaCopyPool::~MediaCopyPool() {
    cancel();
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void MediaCopyPool::submit(MediaCopyJob job) {
    {
        std::lock_guard lock(mutex_);
        slots_.push_back(Slot{std::move(job), std::nullopt});
    }
    workAvailable_.notify_one();
}

std::size_t MediaCopyPool::pending() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::optional<MediaCopyResult> MediaCopyPool::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (slots_.empty())
        return std::nullopt;
    if (!resultReady_.wait_for(lock, timeout, [this] { return !slots_.empty() && slots_.front().result; }))
        return std::nullopt;
    MediaCopyResult result = std::move(*slots_.front().result);
    slots_.pop_front();
    ++firstSequence_;
    --started_;
    return result;
}

void MediaCopyPool::cancel() {
    std::unique_lock lock(mutex_);
    stop_.store(true);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(started_), slots_.end());
    idle_.wait(lock, [this] { return busy_ == 0; });
    stop_.store(false);
}

void MediaCopyPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return shuttingDown_ || started_ < slots_.size(); });
        if (shuttingDown_)
            return;
        const std::uint64_t sequence = firstSequence_ + started_;
        MediaCopyJob job = std::move(slots_[started_].job);
        ++started_;
        ++busy_;
        lock.unlock();
        MediaCopyResult result = MediaCopier::copy(job, stop_);
        job = MediaCopyJob{}; // the key goes (wiped) before the next job comes
        lock.lock();
        // A started job's slot stays until its result has been taken, so it is still there.
        slots_[static_cast<std::size_t>(sequence - firstSequence_)].result = std::move(result);
        --busy_;
        const bool oldest = sequence == firstSequence_, idle = busy_ == 0;
        // Woken while the lock is held, the caller would only go to sleep again on the lock.
        if (oldest || idle) {
            lock.unlock();
            if (oldest)
                resultReady_.notify_one();
            if (idle)
                idle_.notify_all();
            lock.lock();
        }
    }
}

} // namespace corvale
