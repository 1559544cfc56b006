#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// One row of Manifest.db's Files table as WhatsApp's part of the index reads it.
struct ManifestFile {
    /// The file's identifier in the backup; it names the stored file.
    std::string fileID;
    /// The backup domain of the file.
    std::string domain;
    /// The file's path inside its domain, exactly as Manifest.db holds it.
    std::string relativePath;
    /// The row's flags value, 0 when it cannot be read.
    std::int64_t flags = 0;
    /// The persistent key: a 4-byte little-endian protection class, then the wrapped file key.
    std::optional<std::vector<std::uint8_t>> encryptionKey;
    /// The file's size before encryption, as the row's `file` blob states it.
    std::optional<std::int64_t> plaintextSize;

    friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

} // namespace corvale
