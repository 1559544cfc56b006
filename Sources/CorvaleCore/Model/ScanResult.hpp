#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Model/MediaKind.hpp"
#include "Support/TextEquality.hpp"

namespace corvale {

/// The totals of one media kind.
struct MediaTypeStats {
    std::int64_t count = 0;
    std::int64_t byteCount = 0;

    /// One more file of the given size.
    void add(std::int64_t bytes) {
        count += 1;
        byteCount += bytes;
    }
    friend bool operator==(const MediaTypeStats&, const MediaTypeStats&) = default;
};

/// One chat as found by a scan; identified in lists by `jid`.
struct ScanChat {
    std::string jid;
    std::string name;
    std::int64_t messageCount = 0;
    std::int64_t mediaFileCount = 0;
    std::int64_t mediaBytes = 0;

    const std::string& id() const { return jid; }
    friend bool operator==(const ScanChat& a, const ScanChat& b) {
        return Text::same(a.jid, b.jid) && Text::same(a.name, b.name) && a.messageCount == b.messageCount &&
               a.mediaFileCount == b.mediaFileCount && a.mediaBytes == b.mediaBytes;
    }
};

/// The result of a scan.
struct ScanResult {
    std::int64_t chatCount = 0;
    std::int64_t mediaFileCount = 0;
    std::int64_t totalBytes = 0;
    std::map<MediaKind, MediaTypeStats> statsByKind; ///< a kind without files may be missing
    std::int64_t skippedThumbnailCount = 0;
    bool hasChatStorage = false;
    std::optional<std::string> whatsAppDomain;
    std::vector<ScanChat> chats;

    /// Sum of `byteCount` of the given kinds (missing kinds add 0).
    std::int64_t bytes(const std::set<MediaKind>& kinds) const {
        std::int64_t total = 0;
        for (MediaKind kind : kinds)
            if (auto it = statsByKind.find(kind); it != statsByKind.end())
                total += it->second.byteCount;
        return total;
    }
    /// Sum of `count` of the given kinds (missing kinds add 0).
    std::int64_t count(const std::set<MediaKind>& kinds) const {
        std::int64_t total = 0;
        for (MediaKind kind : kinds)
            if (auto it = statsByKind.find(kind); it != statsByKind.end())
                total += it->second.count;
        return total;
    }

    friend bool operator==(const ScanResult& a, const ScanResult& b) {
        return a.chatCount == b.chatCount && a.mediaFileCount == b.mediaFileCount &&
               a.totalBytes == b.totalBytes && a.statsByKind == b.statsByKind &&
               a.skippedThumbnailCount == b.skippedThumbnailCount && a.hasChatStorage == b.hasChatStorage &&
               Text::same(a.whatsAppDomain, b.whatsAppDomain) && a.chats == b.chats;
    }
};

} // namespace corvale
