#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "Backup/SecretBytes.hpp"
#include "Support/Date.hpp"

namespace corvale {

/// One file for the copy step to write at `dest`.
struct MediaCopyJob {
    std::filesystem::path source;
    std::filesystem::path dest;
    std::optional<SecretBytes> fileKey;
    std::optional<std::int64_t> plaintextSize;
    std::optional<Date> modificationDate;
    bool move = false;
};

enum class MediaCopyOutcome { copied, sourceMissing, failed, dateNotSet, cancelled };

struct MediaCopyResult {
    MediaCopyOutcome outcome = MediaCopyOutcome::failed;
    std::int64_t bytesWritten = 0;
    std::string error;
};

// A sequential stand-in with the copy engine's interface, so the export run builds and runs until the
// engine itself is merged; it writes through the existing atomic helpers.
namespace MediaCopier {
MediaCopyResult copy(const MediaCopyJob& job, const std::atomic<bool>& stop);
}

class MediaCopyPool {
public:
    explicit MediaCopyPool(std::size_t workers);
    ~MediaCopyPool();
    MediaCopyPool(const MediaCopyPool&) = delete;
    MediaCopyPool& operator=(const MediaCopyPool&) = delete;
    void submit(MediaCopyJob job);
    std::size_t pending() const;
    std::optional<MediaCopyResult> next(std::chrono::milliseconds timeout);
    void cancel();

private:
    std::deque<MediaCopyJob> jobs_;
    std::atomic<bool> stop_{false};
};

} // namespace corvale
