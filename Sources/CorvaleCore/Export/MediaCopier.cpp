#include "Export/MediaCopier.hpp"

#include <cmath>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include "Backup/BackupCrypto.hpp"
#include "Support/FileSystem.hpp"

namespace corvale {

namespace fs = std::filesystem;

MediaCopyResult MediaCopier::copy(const MediaCopyJob& job, const std::atomic<bool>& stop) {
    if (stop)
        return {MediaCopyOutcome::cancelled, 0, {}};
    std::error_code ec;
    if (!fs::is_regular_file(job.source, ec))
        return {MediaCopyOutcome::sourceMissing, 0, {}};
    try {
        if (job.move)
            fs::rename(job.source, job.dest);
        else if (job.fileKey)
            BackupCrypto::decryptFile(job.source, job.dest, *job.fileKey, job.plaintextSize);
        else
            FileSystem::copyFileAtomically(job.source, job.dest);
    } catch (const std::exception& error) {
        return {MediaCopyOutcome::failed, 0, error.what()};
    }
    const auto size = static_cast<std::int64_t>(fs::file_size(job.dest, ec));
    if (job.modificationDate) {
        const double seconds = job.modificationDate->secondsSince1970;
        const double whole = std::floor(seconds);
        const timespec time{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
        const timespec times[2] = {time, time};
        if (::utimensat(AT_FDCWD, job.dest.c_str(), times, 0) != 0)
            return {MediaCopyOutcome::dateNotSet, size, "the modification date could not be set"};
    }
    return {MediaCopyOutcome::copied, size, {}};
}

MediaCopyPool::MediaCopyPool(std::size_t) {}
MediaCopyPool::~MediaCopyPool() = default;
void MediaCopyPool::submit(MediaCopyJob job) { jobs_.push_back(std::move(job)); }
std::size_t MediaCopyPool::pending() const { return jobs_.size(); }

std::optional<MediaCopyResult> MediaCopyPool::next(std::chrono::milliseconds) {
    if (jobs_.empty())
        return std::nullopt;
    MediaCopyJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return MediaCopier::copy(job, stop_);
}

void MediaCopyPool::cancel() {
    stop_ = true;
    jobs_.clear();
}

} // namespace corvale
