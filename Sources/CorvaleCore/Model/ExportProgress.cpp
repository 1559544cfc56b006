/*
 * Maps progress phases to their texts and back through one table, so both directions agree as long
 * as each phase and each text has a single row.
 */
#include "Model/ExportProgress.hpp"

#include <array>

namespace corvale {

namespace {
constexpr std::array<std::pair<ExportProgress::Phase, std::string_view>, 6> kPhases = {{
    {ExportProgress::Phase::preparing, "preparing"},
    {ExportProgress::Phase::unlocking, "unlocking"},
    {ExportProgress::Phase::readingChats, "readingChats"},
    {ExportProgress::Phase::copyingMedia, "copyingMedia"},
    {ExportProgress::Phase::writingTranscripts, "writingTranscripts"},
    {ExportProgress::Phase::finished, "finished"},
}};
} // namespace

std::string_view toString(ExportProgress::Phase phase) {
    for (const auto& [p, text] : kPhases)
        if (p == phase)
            return text;
    // Reached only by a value without a row, such as a newly added phase.
    return {};
}

std::optional<ExportProgress::Phase> phaseFromString(std::string_view text) {
    // The match is exact: "readingChats" is found, "readingchats" is not.
    for (const auto& [p, raw] : kPhases)
        if (raw == text)
            return p;
    return std::nullopt;
}

} // namespace corvale
