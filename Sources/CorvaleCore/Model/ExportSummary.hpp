#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvale {

/// The outcome of one export.
struct ExportSummary {
    std::int64_t copiedCount = 0;
    std::int64_t skippedExistingCount = 0;
    std::int64_t transcriptCount = 0;
    std::int64_t failedCount = 0;
    std::int64_t totalBytesCopied = 0;
    std::filesystem::path destination; ///< as the caller gave it
    std::int64_t chatFolderCount = 0;
    std::optional<std::filesystem::path> archiveIndexURL;
    std::int64_t unresolvedArchiveLinkCount = 0;

    friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};

} // namespace corvale
