/*
 * Plain value types that carry the outcome of one pass: a list of folder pairs with their own
 * counts, and run-wide totals beside it. The totals are stored separately and nothing here derives
 * them from the pairs, so whoever fills the summary keeps both in step.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Support/TextEquality.hpp"

namespace corvale {

/// One pair of chat folders found by the duplicate-folder maintenance pass.
struct DedupePair {
    std::string canonicalFolder;
    std::string duplicateFolder;
    std::optional<std::string> jid;
    std::int64_t duplicateFileCount = 0;
    std::int64_t uniqueFileCount = 0;
    std::int64_t bytes = 0;

    friend bool operator==(const DedupePair& a, const DedupePair& b) {
        // The three texts go through Text::same instead of std::string's bytewise ==, which is why
        // this comparison is not defaulted.
        return Text::same(a.canonicalFolder, b.canonicalFolder) &&
               Text::same(a.duplicateFolder, b.duplicateFolder) && Text::same(a.jid, b.jid) &&
               a.duplicateFileCount == b.duplicateFileCount && a.uniqueFileCount == b.uniqueFileCount &&
               a.bytes == b.bytes;
    }
};

/// The outcome of the duplicate-folder maintenance pass.
struct DedupeSummary {
    bool dryRun = true;
    std::vector<DedupePair> pairs;
    std::int64_t skippedAmbiguousCount = 0;
    std::int64_t deletedDuplicateCount = 0;
    std::int64_t movedUniqueCount = 0;
    std::int64_t removedFolderCount = 0;
    std::int64_t bytesReclaimed = 0;
    bool archiveUpdated = false;

    // Derived from the list, so it counts pairs whether or not dryRun is set.
    std::int64_t mergedFolderCount() const { return static_cast<std::int64_t>(pairs.size()); }
    // Pairs compare element by element, so the same pairs in another order make two summaries
    // unequal.
    friend bool operator==(const DedupeSummary&, const DedupeSummary&) = default;
};

} // namespace corvale
