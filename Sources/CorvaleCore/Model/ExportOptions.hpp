#pragma once

#include <set>

#include "Model/MediaKind.hpp"

namespace corvale {

/// What one export writes.
struct ExportOptions {
    std::set<MediaKind> includedKinds;
    /// Transcripts; the export also writes profile pictures and the Chat Archive only when set.
    bool exportTranscripts = true;

    /// Every kind included, transcripts on.
    static ExportOptions default_() {
        return ExportOptions{{MediaKinds::allCases.begin(), MediaKinds::allCases.end()}, true};
    }
    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

} // namespace corvale
