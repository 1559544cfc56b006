#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Support/TextEquality.hpp"

namespace corvale {

/// One progress report.
struct ExportProgress {
    enum class Phase { preparing, unlocking, readingChats, copyingMedia, writingTranscripts, finished };

    Phase phase = Phase::preparing;
    std::string currentFileName;
    std::int64_t completed = 0;
    std::int64_t total = 0;

    /// completed / total; 0 when total is 0 or less; not clamped.
    double fraction() const {
        return total <= 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
    }
    /// True for preparing, unlocking and readingChats.
    bool isIndeterminate() const {
        return phase == Phase::preparing || phase == Phase::unlocking || phase == Phase::readingChats;
    }

    friend bool operator==(const ExportProgress& a, const ExportProgress& b) {
        return a.phase == b.phase && Text::same(a.currentFileName, b.currentFileName) &&
               a.completed == b.completed && a.total == b.total;
    }
};

std::string_view toString(ExportProgress::Phase phase);
std::optional<ExportProgress::Phase> phaseFromString(std::string_view text);

using ProgressCallback = std::function<void(const ExportProgress&)>;
/// Answers true once the caller wants the operation to stop; empty means never.
using CancellationCheck = std::function<bool()>;

} // namespace corvale
