#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvale {

/// Decoding of the `file` blob of a Manifest.db row: an MBFile keyed archive stored as a property list.
namespace MBFileArchive {

/// What one `file` blob yields.
struct Metadata {
    /// The persistent key: a 4-byte little-endian protection class, then the wrapped file key.
    std::optional<std::vector<std::uint8_t>> encryptionKey;
    /// The file's size before encryption.
    std::optional<std::int64_t> size;

    friend bool operator==(const Metadata&, const Metadata&) = default;
};

/// The key and size the archive states; a blob that is no keyed archive, or whose key cannot be read,
/// gets its key from a scan of its bytes for a persistent key. Never throws (beyond running out of memory).
Metadata metadata(std::span<const std::uint8_t> from);

} // namespace MBFileArchive

} // namespace corvale
